#include "support/HotJournal.h"

#include "db/DBSqlite3.h"
#include "db/Utf8.h"
#include "platform/FileOps.h"

#include <sqlite3.h>

#include <QFileInfo>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Runs `write` in a child process that ends with _exit, as a killed writer
// does; true when it reported success.
template <typename Write> bool RunDyingWriter(Write write)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
        ::_exit(write() ? 0 : 1);
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

bool LeaveHotJournal(const QString& path, bool keyed, const QString& sql)
{
    const bool written = RunDyingWriter([&] {
        // Never destroyed: no commit, no rollback, the process just ends.
        auto* writer = new CDBSqlite3(nullptr, path);
        writer->m_bUseKey = keyed ? 1 : 0;
        writer->m_nReportMode = -1;
        return writer->Execute(QStringLiteral("PRAGMA journal_mode=DELETE;")) != -1 &&
               writer->Execute(QStringLiteral("PRAGMA cache_size=1; begin;") + sql +
                               QStringLiteral("update filler set v = v || 'x';")) != -1;
    });
    return written && FileExists(path + QStringLiteral("-journal"));
}

bool LeaveCommittedWal(const QString& path, const QString& sql)
{
    const bool written = RunDyingWriter([&] {
        // Never closed: closing would checkpoint the log into the file.
        sqlite3* db = nullptr;
        const QString text = QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; begin;") + sql +
                             QStringLiteral("commit;");
        return sqlite3_open_v2(ToUtf8(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
               sqlite3_exec(db, ToUtf8(text).constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    });
    return written && QFileInfo(path + QStringLiteral("-wal")).size() > 0;
}
