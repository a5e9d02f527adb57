#include "db/HotJournal.h"

#include "db/CipherProbe.h"
#include "db/DatabaseFiles.h"
#include "db/Utf8.h"
#include "platform/FileOps.h"
#include "platform/NativePath.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

bool RollBackPlainHotJournal(const QString& path, QString& error)
{
    const QString journal = FilesOfDatabase(path).journal;
    if (!FileExists(journal) || !HasPlainSqliteHeader(path))
        return true;
    // Rolling back rewrites the file and deletes the journal. Where that is
    // not allowed, a read-only connection lets SQLite tell whether the
    // journal is hot at all without touching either.
    const bool writable =
        IsWritableFile(QFileInfo(path).absolutePath()) && IsWritableFile(path) && IsWritableFile(journal);
    const int flags = writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    sqlite3* db = nullptr;
    int code = sqlite3_open_v2(ToUtf8(SystemFilePath(path)).constData(), &db, flags, nullptr);
    // The first read of the schema rolls a hot journal back.
    if (code == SQLITE_OK)
        code = sqlite3_exec(db, "select count(*) from sqlite_master;", nullptr, nullptr, nullptr);
    const QString engineText = FromUtf8(sqlite3_errmsg(db));
    sqlite3_close_v2(db);
    // Another connection in the middle of its own transaction: the journal
    // is that writer's, not hot, and the usual busy handling applies.
    if (code == SQLITE_OK || code == SQLITE_BUSY)
        return true;
    error = QStringLiteral("the journal of an interrupted transaction cannot be rolled back: ") + journal +
            QStringLiteral(" (") + engineText + QLatin1Char(')');
    return false;
}

bool CheckpointPlainWal(const QString& path, QString& error)
{
    const DatabaseFiles files = FilesOfDatabase(path);
    const QString& wal = files.wal;
    // An empty log holds no committed change.
    if (!FileExists(wal) || QFileInfo(wal).size() == 0 || !HasPlainSqliteHeader(path))
        return true;
    const QString& shm = files.walIndex;
    const QString prefix =
        QStringLiteral("the committed changes in the write-ahead log cannot be brought into the file: ");
    // The checkpoint writes the file, the log and its index, and deletes the
    // log: where that is not allowed nothing is opened at all.
    if (!IsWritableFile(QFileInfo(path).absolutePath()) || !IsWritableFile(path) || !IsWritableFile(wal) ||
        (FileExists(shm) && !IsWritableFile(shm))) {
        error =
            prefix + wal + QStringLiteral(" (") + QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY)) + QLatin1Char(')');
        return false;
    }
    sqlite3* db = nullptr;
    int code = sqlite3_open_v2(ToUtf8(SystemFilePath(path)).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // A checkpoint that another connection keeps from finishing leaves the
    // log to that connection and to the usual busy handling.
    if (code == SQLITE_OK)
        code = sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
    const QString engineText = FromUtf8(sqlite3_errmsg(db));
    sqlite3_close_v2(db);
    if (code == SQLITE_OK || code == SQLITE_BUSY)
        return true;
    error = prefix + wal + QStringLiteral(" (") + engineText + QLatin1Char(')');
    return false;
}
