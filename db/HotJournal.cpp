#include "db/HotJournal.h"

#include "db/DBSqlite3.h"
#include "platform/FileOps.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

namespace
{
// Every plain SQLite file starts with these 16 bytes; an encrypted one does
// not, as its first page is encrypted whole.
bool HasPlainHeader(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3\0", 16);
}
} // namespace

bool RollBackPlainHotJournal(const QString& path, QString& error)
{
    const QString journal = path + QStringLiteral("-journal");
    if (!FileExists(journal) || !HasPlainHeader(path))
        return true;
    // Rolling back rewrites the file and deletes the journal. Where that is
    // not allowed, a read-only connection lets SQLite tell whether the
    // journal is hot at all without touching either.
    const bool writable =
        IsWritableFile(QFileInfo(path).absolutePath()) && IsWritableFile(path) && IsWritableFile(journal);
    const int flags = writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    sqlite3* db = nullptr;
    int code = sqlite3_open_v2(ToUtf8(path).constData(), &db, flags, nullptr);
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
