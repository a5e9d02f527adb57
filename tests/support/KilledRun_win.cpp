#include "support/KilledRun.h"

#include "platform/AppDir.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QProcess>

// Windows has no fork: a helper program runs the migration and ends itself
// with TerminateProcess at the kill point.
bool RunKilledMigration(
    const QString& source, const QString& target, const QString& backup, const QString& file, int commit, bool after)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/carrowick_killed_run.exe"),
                {source,
                 target,
                 file,
                 QString::number(commit),
                 after ? QStringLiteral("after") : QStringLiteral("before"),
                 ConfigIniPath(),
                 RunLogFolder(),
                 backup});
    return child.waitForFinished(300000) && child.exitStatus() == QProcess::NormalExit &&
           child.exitCode() == int(kKilledExitCode);
}
