#include "db/DatabaseKey.h"

#include "platform/AppDir.h"
#include "platform/IniReader.h"

#include <QMutex>

namespace
{
QMutex g_mutex;
bool g_loaded = false;
DatabaseKeySettings g_settings;

void LoadLocked()
{
    const CIniReader ini(ConfigIniPath());
    const QString section = QStringLiteral("database");
    // An empty setting counts as unset: an empty key would leave files plain.
    const auto setting = [&](const char* key, const char* fallback) {
        const QString value = ini.GetValue(section, QString::fromLatin1(key), QString());
        return (value.isEmpty() ? QString::fromLatin1(fallback) : value).toUtf8();
    };
    g_settings.key = setting("DatabaseKey", "Tq7+wLm3Rb9");
    g_settings.cipher = setting("Cipher", "aes128cbc");
    g_loaded = true;
}
} // namespace

const DatabaseKeySettings& CurrentDatabaseKey()
{
    QMutexLocker lock(&g_mutex);
    if (!g_loaded)
        LoadLocked();
    return g_settings;
}

void ReloadDatabaseKey()
{
    QMutexLocker lock(&g_mutex);
    LoadLocked();
}
