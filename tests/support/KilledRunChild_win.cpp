// The run that is killed, on Windows, where the tests cannot fork.
// Usage: carrowick_killed_run SOURCE TARGET FILE COMMIT before|after CONFIG_INI LOG_DIR BACKUP
// migrates SOURCE into TARGET with CONFIG_INI, the run log in LOG_DIR and a
// backup into BACKUP (empty: none) and, at the kill point that FILE, COMMIT
// and before|after name (see RunKilledMigration), ends itself with
// TerminateProcess and exit status 9, which runs nothing of the process any
// more: no destructor, no flush, no atexit. Exit status 0 when the run ended
// first, 2 for a wrong command line.
#include "migration/MigrationRun.h"
#include "platform/AppDir.h"
#include "platform/Log.h"
#include "support/KilledRun.h"

#include <QCoreApplication>
#include <QStringList>

#include <windows.h>

int main(int argc, char** argv)
{
    // The arguments as the system's wide command line has them.
    const QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 9)
        return 2;
    SetConfigIniPath(args[6]);
    SetRunLogFolder(args[7]);
    SetKillPoint(args[2], args[3], args[4].toInt(), args[5] == QLatin1String("after"), [] {
        ::TerminateProcess(::GetCurrentProcess(), kKilledExitCode);
    });
    MigrationRun run;
    run.m_strSource = args[1];
    run.m_strTarget = args[2];
    run.m_strBackupDir = args[8];
    run.m_bBusy = 1;
    RunMigration(run);
    return 0;
}
