#pragma once

#include <QString>

// A writer killed inside a transaction leaves a hot rollback journal beside
// the file, and the file holds its committed state only once the journal has
// been rolled back. A connection with the key would read a plain file's
// journal as encrypted pages, find it invalid and throw it away, tearing the
// file for good; so a plain file's journal is rolled back here, by a
// connection without the key, before anything keys the file. An encrypted
// file's journal holds encrypted pages and is left to its first keyed read.
//
// Returns true when there is nothing to roll back or the rollback succeeded.
// Returns false, with `error` saying why, when the journal cannot be rolled
// back (a read-only folder, file or journal; a damaged file); the file and
// its journal are then left as they were. The calling thread.
bool RollBackPlainHotJournal(const QString& path, QString& error);

// A writer that ended (or was killed, or copied away) with committed
// changes still in its write-ahead log leaves them in `<path>-wal`. A
// connection with the key would read a plain file's log as encrypted pages
// and, closing, write page 1 back mangled; so a plain file's log is brought
// into the file here, by a checkpoint without the key, before anything keys
// the file. An encrypted file's log is left to its keyed connections.
//
// Returns true when there is nothing to bring in, the checkpoint succeeded,
// or another connection is using the file (the usual busy handling applies).
// Returns false, with `error` saying why, when the log cannot be brought in
// (a read-only folder, file or log; a damaged file); the file and its log are
// then left as they were. The calling thread.
bool CheckpointPlainWal(const QString& path, QString& error);
