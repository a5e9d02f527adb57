/*
 * Forks, lets the child migrate until its hook kills it, and judges from the wait status whether
 * the kill point was reached.
 */
#include "support/KilledRun.h"

#include "migration/MigrationRun.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// The child is a fork of the test program that SIGKILLs itself.
bool RunKilledMigration(
    const QString& source, const QString& target, const QString& backup, const QString& file, int commit, bool after)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        SetKillPoint(target, file, commit, after, [] { std::raise(SIGKILL); });
        MigrationRun run;
        run.m_strSource = source;
        run.m_strTarget = target;
        run.m_strBackupDir = backup;
        run.m_bBusy = 1;
        RunMigration(run);
        ::_exit(0);
    }
    int status = 0;
    // A run that ends first leaves through _exit(0), so WIFSIGNALED is false and the caller gets
    // false.
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
