#include "support/HotJournal.h"

#include "platform/FileOps.h"

#include <QCoreApplication>
#include <QProcess>

// Windows has no fork: a helper program of its own does the writer's part
// and ends without committing.
bool LeaveHotJournal(const QString& path, bool keyed, const QString& sql)
{
    QProcess writer;
    writer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/carrowick_dying_writer.exe"),
                 {path, keyed ? QStringLiteral("1") : QStringLiteral("0"), sql});
    return writer.waitForFinished(120000) && writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0 &&
           FileExists(path + QStringLiteral("-journal"));
}
