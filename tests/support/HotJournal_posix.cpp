#include "support/HotJournal.h"

#include "db/DBSqlite3.h"
#include "platform/FileOps.h"

#include <sys/wait.h>
#include <unistd.h>

bool LeaveHotJournal(const QString& path, bool keyed, const QString& sql)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        CDBSqlite3 writer(nullptr, path);
        writer.m_bUseKey = keyed ? 1 : 0;
        writer.m_nReportMode = -1;
        const bool ok = writer.Execute(QStringLiteral("PRAGMA journal_mode=DELETE;")) != -1 &&
                        writer.Execute(QStringLiteral("PRAGMA cache_size=1; begin;") + sql +
                                       QStringLiteral("update filler set v = v || 'x';")) != -1;
        // No destructor, no commit, no rollback: the process just ends.
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           FileExists(path + QStringLiteral("-journal"));
}
