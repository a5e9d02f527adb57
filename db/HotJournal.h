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
