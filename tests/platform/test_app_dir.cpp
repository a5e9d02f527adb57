/*
 * Checks how the folder of the program, cut from its path as text, decides where settings are read
 * and logs are written. The first tests need no files, since only the text of the paths counts.
 * The fixture builds an install tree in temporary folders and points the XDG variables at another,
 * then the tests add settings files and ask again after each one. The answers follow what is on
 * disk at the time of the call, so the order in which files are made is part of each test.
 */
#include "platform/AppDir.h"

#include "platform/Log.h"
#include "platform/NativePath.h"
#include "support/ScopedProcessSettings.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(AppDir, IsTheTextBeforeTheLastSeparator)
{
    const CScopedProcessSettings settings;
    struct Case
    {
        const char* programPath;
        const char* folder;
    };
    // In "/carrowick" the only separator is the first character, so the text before it is empty
    // and not "/". A bare name has no separator and gives the same empty folder.
    const std::vector<Case> cases = {
        {"/opt/carrowick/bin/carrowick", "/opt/carrowick/bin"},
        {"/carrowick", ""},
        {"carrowick", ""},
        {"", ""},
        {"/a b/温度/carrowick", "/a b/温度"},
#ifdef _WIN32
        // What the module path looks like there; a program in a drive's root
        // gives the drive alone.
        {"C:\\Program Files\\Carrowick\\carrowick.exe", "C:\\Program Files\\Carrowick"},
        {"C:\\carrowick.exe", "C:"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programPath);
        SetAppDirFromProgramPath(QString::fromUtf8(c.programPath));
        // With the system's separators: the run joins paths to it.
        EXPECT_EQ(g_strAppDir, QDir::toNativeSeparators(QString::fromUtf8(c.folder)));
    }
}

TEST(ConfigIniPath, LiesBesideTheProgramUnlessReplaced)
{
    CScopedProcessSettings settings;
    settings.SetAppDir(QStringLiteral("/opt/carrowick"));
    EXPECT_EQ(ConfigIniPath(), QDir::toNativeSeparators(QStringLiteral("/opt/carrowick/config.ini")));
    settings.SetConfigIniPath(QStringLiteral("/etc/carrowick.ini"));
    // A replaced path comes back exactly as given, while the derived one is expected with native
    // separators.
    EXPECT_EQ(ConfigIniPath(), QStringLiteral("/etc/carrowick.ini"));
    // A null string takes the replacement away, and the path is derived from the program's folder
    // again.
    settings.SetConfigIniPath(QString());
    EXPECT_EQ(ConfigIniPath(), QDir::toNativeSeparators(QStringLiteral("/opt/carrowick/config.ini")));
}

// An install tree: bin/ with the programs, share/carrowick/ with the shipped
// settings; the per-user folders are moved into the test's own folder.
class InstalledCopyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifdef _WIN32
        GTEST_SKIP() << "the per-user folders are the system's known folders, which no variable moves";
#endif
        // Both values are saved before the first qputenv, because TearDown has nothing else to
        // restore them from.
        m_strSavedConfigHome = qgetenv("XDG_CONFIG_HOME");
        m_strSavedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.File(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.File(QStringLiteral("data"))));
        ASSERT_TRUE(QDir().mkpath(m_prefix.File(QStringLiteral("bin"))));
        ASSERT_TRUE(QDir().mkpath(m_prefix.File(QStringLiteral("share/carrowick"))));
        // No program file is made at this path: the folder is cut from the text alone.
        SetAppDirFromProgramPath(m_prefix.File(QStringLiteral("bin/carrowick")));
    }
    void TearDown() override
    {
        RestoreVariable("XDG_CONFIG_HOME", m_strSavedConfigHome);
        RestoreVariable("XDG_DATA_HOME", m_strSavedDataHome);
    }

    static void RestoreVariable(const char* name, const QByteArray& value)
    {
        // qgetenv gives an empty array for an unset variable, so empty is restored as unset;
        // otherwise a variable that was never there would stay behind as an empty one.
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    static bool Touch(const QString& path)
    {
        // Opening a file for writing does not create its parent folders, so they are made first.
        // An existing file is emptied.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    }

    QString Native(const char* relative) const
    {
        return QDir::toNativeSeparators(m_prefix.File(QString::fromUtf8(relative)));
    }

    // Declared first and so destroyed last, after both temporary folders are gone.
    CScopedProcessSettings m_settings;
    CTempDir m_prefix;
    CTempDir m_home;
    QByteArray m_strSavedConfigHome;
    QByteArray m_strSavedDataHome;
};

TEST_F(InstalledCopyTest, ReadsTheUsersSettingsElseTheShippedOnesAndLogsPerUser)
{
    EXPECT_FALSE(IsInstalledCopy()) << "nothing shipped yet: a copy like the build folder";
    EXPECT_EQ(ConfigIniPath(), Native("bin/config.ini"));

    // This one file turns the same tree into an installed copy, so the answer cannot have been
    // kept from the call above.
    ASSERT_TRUE(Touch(m_prefix.File(QStringLiteral("share/carrowick/config.ini"))));
    EXPECT_TRUE(IsInstalledCopy());
    EXPECT_EQ(InstalledDataFolder(), Native("share/carrowick"));
    EXPECT_EQ(ConfigIniPath(), Native("share/carrowick/config.ini"));
    EXPECT_EQ(UserDataFolder(), m_home.File(QStringLiteral("data/carrowick")));
    EXPECT_EQ(RunLogFolder(), m_home.File(QStringLiteral("data/carrowick/log")))
        << "never beside an installed program, even where it could be written";

    const QString user = m_home.File(QStringLiteral("config/carrowick/config.ini"));
    ASSERT_TRUE(Touch(user));
    EXPECT_EQ(ConfigIniPath(), user);
    // A path given outright wins even over the user's own file, which still exists here.
    m_settings.SetConfigIniPath(QStringLiteral("/given.ini"));
    EXPECT_EQ(ConfigIniPath(), QStringLiteral("/given.ini"));
}

TEST_F(InstalledCopyTest, SettingsBesideTheProgramMakeItAPortableCopy)
{
    ASSERT_TRUE(Touch(m_prefix.File(QStringLiteral("share/carrowick/config.ini"))));
    ASSERT_TRUE(Touch(m_prefix.File(QStringLiteral("bin/config.ini"))));
    // All three candidates now exist, so the result shows precedence and not just the absence of
    // the others.
    ASSERT_TRUE(Touch(JoinPath(UserConfigFolder(), QStringLiteral("config.ini"))));
    EXPECT_FALSE(IsInstalledCopy());
    EXPECT_EQ(ConfigIniPath(), Native("bin/config.ini"));
    EXPECT_EQ(RunLogFolder(), Native("bin/log"));
}
} // namespace
