/*
 * Picks the folder of the run log and appends entries to a dated file in it. UpdateLogFile fixes
 * the path from RunLogFolder and the current date, and Write uses that path until UpdateLogFile
 * runs again. The folder override is shared by the whole process, so a CLog already made follows a
 * change only after that call.
 */
#include "platform/Log.h"

#include "platform/AppDir.h"
#include "platform/Clock.h"
#include "platform/NativePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace
{
QString g_strLogFolderOverride;

bool IsWritableFolder(const QString& folder)
{
    // Creates the folder when it is missing, so merely asking for the log folder can make one
    // beside the program.
    if (!QDir().mkpath(folder))
        return false;
    return QFileInfo(folder).isWritable();
}
} // namespace

QString RunLogFolder()
{
    if (!g_strLogFolderOverride.isEmpty())
        return g_strLogFolderOverride;
    // An installed program's folder is the system's, even when it could be
    // written (a run as root).
    if (IsInstalledCopy())
        return JoinPath(UserDataFolder(), QStringLiteral("log"));
    const QString besideProgram = JoinPath(g_strAppDir, QStringLiteral("log"));
    if (!g_strAppDir.isEmpty() && IsWritableFolder(besideProgram))
        return besideProgram;
    return JoinPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), QStringLiteral("log"));
}

void SetRunLogFolder(const QString& folder)
{
    g_strLogFolderOverride = folder;
}

QString GivenRunLogFolder()
{
    return g_strLogFolderOverride;
}

CLog::CLog(const QString& sourceName) : m_strSourceName(sourceName)
{
    // Called from the constructor, this runs CLog's own version even when a derived class
    // overrides it.
    UpdateLogFile();
}

void CLog::UpdateLogFile()
{
    const QString date = CurrentLocalTime().toString(QStringLiteral("yyyyMMdd"));
    m_strFilePath = JoinPath(RunLogFolder(), m_strSourceName + QLatin1Char('_') + date + QStringLiteral(".log"));
}

void CLog::Write(const QString& tag, const QString& text)
{
    QDir().mkpath(QFileInfo(m_strFilePath).absolutePath());
    QFile file(m_strFilePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QString stamp = CurrentLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    const QString entry = stamp + QStringLiteral(" [") + tag + QStringLiteral("] ") + text + QLatin1Char('\n');
    file.write(entry.toUtf8());
}
