// The install tree as a user gets it from `cmake --install build --prefix DIR`
// (and, through the same rules, from the Debian package): the files land where
// the desktop looks for them, and the installed carrowick-migrate migrates the
// bundled sample with the shipped settings, writing only into per-user folders.
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Long enough for a loaded machine; nothing waits for it to pass.
constexpr int kProcessTimeoutMs = 300000;

// The defaults stand for a run that never ended properly: an exit code of -1 and no output, so a
// check for exit code 0 fails without a separate flag.
struct Outcome
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Outcome RunProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = {})
{
    QProcess process;
    // An empty environment counts as "none given": the setter is skipped and the child inherits
    // this process's variables, as the cmake, cpack and dpkg-deb runs do.
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Outcome outcome;
    // A program that cannot start, runs past the timeout or crashes returns the default outcome
    // here, and whatever it had printed is dropped.
    if (!process.waitForFinished(kProcessTimeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return outcome;
    // QProcess collects both channels while it waits, so a child that prints a lot does not block
    // on a full pipe before it is read here.
    outcome.exitCode = process.exitCode();
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

// A file that cannot be opened gives the same empty bytes as an empty one, so a caller comparing
// two files must know by other means that there is content.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// GoogleTest builds a new fixture for each test, so each one installs into its own prefix, and
// settings written into one test's home do not reach another.
class InstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const Outcome install = RunProgram(QStringLiteral(CARROWICK_CMAKE),
                                           {QStringLiteral("--install"),
                                            QStringLiteral(CARROWICK_BUILD_DIR),
                                            QStringLiteral("--prefix"),
                                            m_prefix.Path()});
        // A fatal failure in SetUp keeps the test body from running, so no test looks into a
        // half-installed tree.
        ASSERT_EQ(install.exitCode, 0) << install.err.toStdString();
    }

    // A user's environment whose home is the test's own folder.
    QProcessEnvironment UserEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.Path());
        // These variables take precedence over the folders derived from HOME. Left in place, they
        // could point the program at the real settings and data of whoever runs the tests.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
            environment.remove(QString::fromLatin1(name));
        return environment;
    }

    // A fresh sample installation, without the settings file that its maker
    // writes: the installed program must bring its own.
    void MakeSample()
    {
        // ASSERT needs a function returning void, and it leaves only this helper: the calling test
        // continues, though it is already marked as failed.
        ASSERT_EQ(RunProgram(QStringLiteral(CARROWICK_MAKE_SAMPLE), {m_sample.Path()}).exitCode, 0);
        // The removal is asserted, so the test also fails if the sample maker stops writing this
        // file or names it otherwise.
        ASSERT_TRUE(QFile::remove(m_sample.File(QStringLiteral("config.ini"))));
    }

    Outcome Migrate()
    {
        // No --config is passed: the program has to find its settings by itself, in the user's
        // home or in the install tree.
        return RunProgram(m_prefix.File(QStringLiteral("bin/carrowick-migrate")),
                          {QStringLiteral("--source"),
                           m_sample.File(QStringLiteral("gsp_export.gdb")),
                           QStringLiteral("--target"),
                           m_sample.File(QStringLiteral("database"))},
                          UserEnvironment());
    }

    CTempDir m_prefix;
    CTempDir m_home;
    CTempDir m_sample;
};
} // namespace

TEST_F(InstallTest, PutsProgramsSettingsDesktopEntryIconsAndManualInPlace)
{
    std::vector<const char*> files = {"bin/carrowick-migrate",
                                      "share/carrowick/config.ini",
                                      "share/man/man1/carrowick-migrate.1.gz",
                                      "share/man/zh_CN/man1/carrowick-migrate.1.gz",
                                      "share/doc/carrowick/copyright",
                                      "share/doc/carrowick/changelog.gz"};
#ifdef CARROWICK_WITH_GUI
    files.insert(files.end(),
                 {"bin/carrowick",
                  "share/applications/carrowick.desktop",
                  "share/man/man1/carrowick.1.gz",
                  "share/metainfo/invalid.carrowick.Carrowick.metainfo.xml",
                  "share/icons/hicolor/16x16/apps/carrowick.png",
                  "share/icons/hicolor/32x32/apps/carrowick.png",
                  "share/icons/hicolor/48x48/apps/carrowick.png",
                  "share/icons/hicolor/64x64/apps/carrowick.png",
                  "share/icons/hicolor/128x128/apps/carrowick.png",
                  "share/icons/hicolor/256x256/apps/carrowick.png"});
#endif
    for (const char* file : files) {
        // Names the file in each failure message; with EXPECT below, one run reports every missing
        // file instead of stopping at the first.
        SCOPED_TRACE(file);
        const QFileInfo info(m_prefix.File(QString::fromLatin1(file)));
        EXPECT_TRUE(info.isFile());
        EXPECT_GT(info.size(), 0);
        if (QString::fromLatin1(file).startsWith(QStringLiteral("bin/")))
            EXPECT_TRUE(info.isExecutable());
        // The eight-byte PNG signature. The hex escape ends at "P", which is no hex digit, so the
        // literal starts with the single byte 0x89.
        if (QString::fromLatin1(file).endsWith(QStringLiteral(".png")))
            EXPECT_TRUE(ReadFile(info.filePath()).startsWith("\x89PNG\r\n\x1a\n"));
    }
    // Two unreadable files would compare equal here; the size check in the loop above is what
    // proves that the installed one has content.
    EXPECT_EQ(ReadFile(m_prefix.File(QStringLiteral("share/carrowick/config.ini"))),
              ReadFile(QStringLiteral(CARROWICK_SOURCE_DIR "/data/config.ini")));
#ifdef CARROWICK_WITH_GUI
    const QString entry =
        QString::fromUtf8(ReadFile(m_prefix.File(QStringLiteral("share/applications/carrowick.desktop"))));
    // These are substring matches, so "Exec=carrowick" also accepts a line that goes on with
    // arguments.
    for (const char* line :
         {"Name=Carrowick Data Migration", "Name[zh_CN]=数据迁移工具", "Exec=carrowick", "Icon=carrowick"})
        EXPECT_TRUE(entry.contains(QString::fromUtf8(line))) << line;
#endif
}

TEST_F(InstallTest, InstalledCommandLineMigratesTheSampleWithTheShippedSettings)
{
    MakeSample();
    const Outcome run = Migrate();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Compared byte for byte: each message line ends in CR LF, and a single LF follows the whole
    // result, hence the "\r\n\n" at the end.
    EXPECT_EQ(run.out,
              QByteArray("设备类型不符合的设备：老式记录仪, 监听网关, 无线中继\r\n"
                         "通道类型不符合的设备：压力监测\r\n"
                         "已经存在设备：收货区\r\n"
                         "设备03-01, 03-02, 192.168.1.20:502-02, GS86012345, WL-000731的历史数据导入成功\r\n\n"));
    // The run log goes to the user's data folder; the install tree stays as installed.
    const QDir log(m_home.File(QStringLiteral(".local/share/carrowick/log")));
    // With XDG_DATA_HOME removed, the data folder is .local/share under the test's home.
    EXPECT_FALSE(log.entryList({QStringLiteral("Carrowick_*.log")}, QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_prefix.File(QStringLiteral("bin/log"))));
}

TEST_F(InstallTest, UsersOwnSettingsReplaceTheShippedOnes)
{
    // A map without the humidity kind: the humidity channels stay unmatched.
    const QString userIni = m_home.File(QStringLiteral(".config/carrowick/config.ini"));
    // The home folder starts out empty, and QFile does not create missing parent folders.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(userIni).absolutePath()));
    QFile file(userIni);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[chan]\nT=TEMP\nD=DOOR\nC=CO2\n");
    // Closing flushes the text to disk before the migration, a separate process, reads it.
    file.close();
    MakeSample();
    const Outcome withUsers = Migrate();
    // Two checks are needed. The first finds the heading of the unmatched-channel line; the second
    // rules out that the pressure monitor stands alone after it, as it does with the shipped
    // settings. The second by itself would also pass on empty output.
    EXPECT_NE(withUsers.out.indexOf(QByteArray("通道类型不符合的设备：")), -1) << withUsers.out.toStdString();
    EXPECT_EQ(withUsers.out.indexOf(QByteArray("通道类型不符合的设备：压力监测\r\n")), -1)
        << "more devices than the pressure monitor lack a channel kind: " << withUsers.out.toStdString();
}

// The Debian package carries the same tree under /usr and names what it needs
// beyond the shared libraries it links: a font with Chinese glyphs.
TEST_F(InstallTest, DebianPackageCarriesTheTreeAndDeclaresItsDependencies)
{
    const QString dpkgDeb = QStandardPaths::findExecutable(QStringLiteral("dpkg-deb"));
    if (dpkgDeb.isEmpty())
        GTEST_SKIP() << "dpkg-deb is Debian's; there is no package to look into here";
    // A fresh output folder, so that the search below finds only the package made by this run.
    const CTempDir packages;
    const Outcome pack = RunProgram(QStringLiteral(CARROWICK_CPACK),
                                    {QStringLiteral("-G"),
                                     QStringLiteral("DEB"),
                                     QStringLiteral("--config"),
                                     QStringLiteral(CARROWICK_BUILD_DIR "/CPackConfig.cmake"),
                                     QStringLiteral("-B"),
                                     packages.Path()});
    ASSERT_EQ(pack.exitCode, 0) << pack.out.toStdString() << pack.err.toStdString();
    const QStringList debs = QDir(packages.Path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    // Fatal, because first() on an empty list is invalid; more than one package would leave open
    // which to inspect.
    ASSERT_EQ(debs.size(), 1);
    const QString deb = packages.File(debs.first());

    const Outcome depends = RunProgram(dpkgDeb, {QStringLiteral("--field"), deb, QStringLiteral("Depends")});
    ASSERT_EQ(depends.exitCode, 0);
    // A substring match allows for version constraints and for longer package names such as
    // libqt6core6t64.
    for (const char* needed : {"fonts-wqy-zenhei", "libqt6core6"})
        EXPECT_TRUE(depends.out.contains(needed)) << needed << " in " << depends.out.toStdString();
#ifdef CARROWICK_WITH_GUI
    EXPECT_TRUE(depends.out.contains("libqt6widgets6")) << depends.out.toStdString();
#endif

    const Outcome contents = RunProgram(dpkgDeb, {QStringLiteral("--contents"), deb});
    ASSERT_EQ(contents.exitCode, 0);
    // The listing gives paths relative to the root with a leading "./", so the prefix /usr shows
    // up as "./usr/".
    for (const char* file : {"./usr/bin/carrowick-migrate", "./usr/share/carrowick/config.ini"})
        EXPECT_TRUE(contents.out.contains(file)) << file;
}
