/*
 * Works out where the program's folder, its configuration file and its per-user folders are.
 * SetAppDirFromProgramPath has to run first, because the installed-copy test and the paths beside
 * the program are built from g_strAppDir. ConfigIniPath looks at the disk on each call unless an
 * override is set, so its answer changes when a config.ini appears or goes.
 */
#include "platform/AppDir.h"

#include "platform/NativePath.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>

QString g_strAppDir;

namespace
{
QString g_strConfigIniOverride;
std::atomic<int> g_nConfigIniChanges{0};
} // namespace

void SetAppDirFromProgramPath(const QString& programPath)
{
    const QString path = QDir::fromNativeSeparators(programPath);
    // "/opt/x/bin/prog" gives "/opt/x/bin"; "prog" gives an empty folder, and so does "/prog",
    // whose only separator is at 0.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    g_strAppDir = slash < 0 ? QString() : QDir::toNativeSeparators(path.left(slash));
}

bool IsInstalledCopy()
{
    // A config.ini beside the program decides first, even when the data folder has one too.
    if (g_strAppDir.isEmpty() || QFileInfo::exists(JoinPath(g_strAppDir, QStringLiteral("config.ini"))))
        return false;
    return QFileInfo::exists(JoinPath(InstalledDataFolder(), QStringLiteral("config.ini")));
}

QString InstalledDataFolder()
{
    // The build names the data folder relative to the programs' folder, so an
    // install tree can be moved as a whole.
    return QDir::toNativeSeparators(
        QDir::cleanPath(QDir::fromNativeSeparators(g_strAppDir) + QStringLiteral("/" CARROWICK_DATA_FROM_BIN)));
}

QString UserConfigFolder()
{
    return JoinPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                    QStringLiteral("carrowick"));
}

QString UserDataFolder()
{
    return JoinPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), QStringLiteral("carrowick"));
}

QString ConfigIniPath()
{
    if (!g_strConfigIniOverride.isEmpty())
        return g_strConfigIniOverride;
    const QString beside = JoinPath(g_strAppDir, QStringLiteral("config.ini"));
    if (!IsInstalledCopy())
        return beside;
    const QString user = JoinPath(UserConfigFolder(), QStringLiteral("config.ini"));
    if (QFileInfo::exists(user))
        return user;
    return JoinPath(InstalledDataFolder(), QStringLiteral("config.ini"));
}

void SetConfigIniPath(const QString& path)
{
    g_strConfigIniOverride = path;
    // Counted even when the path is unchanged, so kept settings are read again.
    ++g_nConfigIniChanges;
}

QString GivenConfigIniPath()
{
    return g_strConfigIniOverride;
}

int ConfigIniPathChanges()
{
    return g_nConfigIniChanges;
}
