#pragma once

struct sqlite3;

// Registers on `db` the SQL functions with which a check of a migration
// computes, apart from the import's own code, what the import should have
// written (deterministic, UTF-8):
//   check_time(text)          a history time "2019年3月5日8时7分" as
//                             "2019-03-05 08:07:00", the day carried into the
//                             next month as the calendar does; NULL when the
//                             text holds no such time
//   check_pairs(chan, data)   the channel data text "1:25.1;2:60.2": piece j
//                             of both ";" lists (empty pieces dropped) joined
//                             by ":", as long as both have a piece
//   check_piece(list, i)      piece i (from 0) of a ";" list, NULL past its end
//   check_pieces(list)        the number of pieces of a ";" list
//   check_fixed(x, n)         x as printf's "%.nf" writes it, with a full stop
//   check_int32(x)            an integer x brought within 32 bits; NULL when x
//                             is not an integer
// Returns SQLite's code. The connection's thread.
int RegisterCheckFunctions(sqlite3* db);
