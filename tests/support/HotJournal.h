#pragma once

#include <QString>

// Statements that give a database a table `filler` of 200 rows over about 30
// pages, enough for an uncommitted change of it to spill into the file.
QString FillerTableSql();

// Leaves a hot rollback journal beside `path`, as a writer killed inside a
// transaction does: a child process (with the database key or without it)
// switches the file to a rollback journal, begins a transaction with a
// one-page cache, runs `sql` and "update filler set v = v || 'x';" so that
// changed pages reach the file, and ends without committing. Returns whether
// the child did so and the journal is there.
bool LeaveHotJournal(const QString& path, bool keyed, const QString& sql);

// Leaves committed changes in the write-ahead log beside the plain file
// `path`, as a writer that ended without a checkpoint does: a child process
// switches the file to WAL mode with automatic checkpoints off, runs `sql`
// in one committed transaction and ends without closing. Returns whether the
// child did so and a non-empty `-wal` is there.
bool LeaveCommittedWal(const QString& path, const QString& sql);
