#include "support/HotJournal.h"

#include "platform/FileOps.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

// Windows has no fork: a helper program of its own does the writer's part
// and ends without committing.
namespace
{
bool RunDyingWriter(const QStringList& arguments)
{
    QProcess writer;
    writer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/carrowick_dying_writer.exe"), arguments);
    return writer.waitForFinished(120000) && writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0;
}
} // namespace

bool LeaveHotJournal(const QString& path, bool keyed, const QString& sql)
{
    return RunDyingWriter({path, keyed ? QStringLiteral("1") : QStringLiteral("0"), sql}) &&
           FileExists(path + QStringLiteral("-journal"));
}

bool LeaveCommittedWal(const QString& path, const QString& sql)
{
    return RunDyingWriter({path, QStringLiteral("0"), sql, QStringLiteral("wal")}) &&
           QFileInfo(path + QStringLiteral("-wal")).size() > 0;
}
