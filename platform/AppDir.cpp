#include "platform/AppDir.h"

#include "platform/NativePath.h"

#include <QDir>

QString g_strAppDir;

namespace
{
QString g_configIniOverride;
} // namespace

void SetAppDirFromProgramPath(const QString& programPath)
{
    const QString path = QDir::fromNativeSeparators(programPath);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    g_strAppDir = slash < 0 ? QString() : QDir::toNativeSeparators(path.left(slash));
}

QString ConfigIniPath()
{
    if (!g_configIniOverride.isEmpty())
        return g_configIniOverride;
    return JoinPath(g_strAppDir, QStringLiteral("config.ini"));
}

void SetConfigIniPath(const QString& path)
{
    g_configIniOverride = path;
}
