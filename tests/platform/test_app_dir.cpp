#include "platform/AppDir.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(AppDir, IsTheTextBeforeTheLastSeparator)
{
    const QString saved = g_strAppDir;
    struct Case
    {
        const char* programPath;
        const char* folder;
    };
    const std::vector<Case> cases = {
        {"/opt/carrowick/bin/carrowick", "/opt/carrowick/bin"},
        {"/carrowick", ""},
        {"carrowick", ""},
        {"", ""},
        {"/a b/温度/carrowick", "/a b/温度"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programPath);
        SetAppDirFromProgramPath(QString::fromUtf8(c.programPath));
        EXPECT_EQ(g_strAppDir, QString::fromUtf8(c.folder));
    }
    g_strAppDir = saved;
}

TEST(ConfigIniPath, LiesBesideTheProgramUnlessReplaced)
{
    const QString saved = g_strAppDir;
    g_strAppDir = QStringLiteral("/opt/carrowick");
    EXPECT_EQ(ConfigIniPath(), QStringLiteral("/opt/carrowick/config.ini"));
    SetConfigIniPath(QStringLiteral("/etc/carrowick.ini"));
    EXPECT_EQ(ConfigIniPath(), QStringLiteral("/etc/carrowick.ini"));
    SetConfigIniPath(QString());
    EXPECT_EQ(ConfigIniPath(), QStringLiteral("/opt/carrowick/config.ini"));
    g_strAppDir = saved;
}

} // namespace
