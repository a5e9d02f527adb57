#pragma once

#include <QString>
#include <QStringList>

// A database file and the files SQLite keeps beside it, each the file's path
// with SQLite's suffix.
struct DatabaseFiles
{
    QString file;
    QString journal;  // the rollback journal of a transaction: a hot one holds changes to undo
    QString wal;      // the write-ahead log: committed changes not yet in the file
    QString walIndex; // the log's shared-memory index, rebuilt from the log when missing

    // Every one of them, the file first.
    QStringList All() const { return {file, journal, wal, walIndex}; }
};

DatabaseFiles FilesOfDatabase(const QString& path);
