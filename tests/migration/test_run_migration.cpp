#include "MigrationFixture.h"

#include "support/OpenFailure.h"
#include "support/RecordingRunLog.h"
#include "support/TestText.h"

#include "db/CipherSettings.h"
#include "db/DBSqlite3.h"
#include "migration/MigrationRun.h"
#include "migration/ReportFiles.h"
#include "platform/FileOps.h"
#include "platform/FolderLock.h"
#include "support/RecordingNotices.h"
#include "support/ScopedProcessSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{
class RunMigrationTest : public ::testing::Test
{
protected:
    RunMigrationTest() { m_settings.SetConfigIniPath(m_fixture.ConfigIniPath()); }

    // Writes the fixture and runs one migration as the window starts it.
    MigrationRun& Run(const QString& backupDir = QString())
    {
        // ASSERT_TRUE needs a function returning void, so a failed write is recorded here and the
        // run still goes ahead.
        EXPECT_TRUE(m_fixture.Write());
        return RunAgain(backupDir);
    }

    // Another run on the files as they are now.
    MigrationRun& RunAgain(const QString& backupDir = QString())
    {
        m_run.m_strSource = m_fixture.SourcePath();
        m_run.m_strTarget = m_fixture.TargetDir();
        m_run.m_strBackupDir = backupDir;
        // Stale text is planted because m_run is reused: a run that forgot to set its result would
        // otherwise show the previous one.
        m_run.m_strResult = QStringLiteral("left over from an earlier run");
        // The caller marks the run busy and the run must clear the mark itself; the check below
        // covers failing runs too.
        m_run.m_bBusy = 1;
        RunMigration(m_run);
        EXPECT_EQ(m_run.m_bBusy, 0);
        return m_run;
    }

    // The rows of a query on a database of the run's folder, opened as the
    // run opens it.
    QStringList Query(const QString& path, const QString& sql)
    {
        std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kNoMessage);
        EXPECT_TRUE(db) << path.toStdString();
        return db ? QueryTexts(*db, sql) : QStringList();
    }
    QStringList Config(const QString& sql) { return Query(m_fixture.ConfigPath(), sql); }
    QStringList History(const QString& sql) { return Query(m_fixture.HistoryPath(), sql); }

    CScopedProcessSettings m_settings;
    CMigrationFixture m_fixture;
    CScopedRecordingNotices m_notices;
    CRecordingRunLog m_log;
    // Run and RunAgain return references to this one object, so a later run changes what an
    // earlier reference shows.
    MigrationRun m_run;
};

// A second run on a target folder that a run holds is refused at once,
// touching nothing; once the first has ended, the same run goes ahead.
TEST_F(RunMigrationTest, SecondRunOnAHeldTargetIsRefusedAndTouchesNothing)
{
    ASSERT_TRUE(m_fixture.Write());
    const QMap<QString, QByteArray> before = FolderHashes(m_fixture.m_dir.Path());
    {
        const CFolderLock first(m_fixture.TargetDir());
        ASSERT_EQ(first.GetState(), CFolderLock::State::Held);
        RunAgain();
        EXPECT_FALSE(m_run.m_bSucceeded);
        EXPECT_EQ(m_run.m_strResult,
                  S("另一次迁移正在使用目标文件夹（%1），本次未做任何改动；请等那次迁移结束后再运行")
                      .arg(QDir::toNativeSeparators(m_fixture.TargetDir())));
        EXPECT_EQ(m_notices.Lines(), QStringList());
        EXPECT_EQ(FolderHashes(m_fixture.m_dir.Path()), before);
    }
    RunAgain();
    EXPECT_TRUE(m_run.m_bSucceeded);
    EXPECT_EQ(m_run.m_strResult, FullImportResult());
}

// Sorting by time places the alarm row among the others whatever the insertion order. Empty
// columns show as nothing between the bars: a row ending in 300||| has no solve, solve_time or
// solve_user.
const QString kHistoryRows = QStringLiteral("select time, data, reason, status, his_interval, solve, solve_time, "
                                            "solve_user from h03i01 order by time;");

TEST_F(RunMigrationTest, FullImportMovesConfigurationAndHistoryIntoAFreshTarget)
{
    const MigrationRun& run = Run();

    EXPECT_EQ(run.m_strResult, FullImportResult());
    EXPECT_TRUE(run.m_bSucceeded);
    EXPECT_TRUE(m_notices.Lines().isEmpty()) << m_notices.Lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Config(QStringLiteral("select id, name, mark, chanbase_id from channelInfo order by id;")),
              (QStringList{S("1|温度|T1|1"), S("2|湿度|H1|2")}));
    EXPECT_EQ(Config(QStringLiteral("select id, name, parent_id, level from depart;")), QStringList{S("1|冷库|0|1")});
    // The tag 03-01 goes with port 3 and address 1, and the device's history is found in table
    // h03i01.
    EXPECT_EQ(Config(QStringLiteral("select id, name, tag, port, addr, depart_id from machinfo;")),
              QStringList{S("1|冷库探头|03-01|3|1|1")});
    EXPECT_EQ(Config(QStringLiteral("select machinfo_id, channelinfo_id, [order], col_top, col_floor "
                                    "from devicechannel order by [order];")),
              (QStringList{QStringLiteral("1|1|0|8.0|2.0"), QStringLiteral("1|2|1|75.0|35.0")}));
    // History rows and the alarm row meet in the device history table.
    EXPECT_EQ(History(kHistoryRows),
              (QStringList{S("2019-03-05 08:07:00|1:4.5;2:60.1|定时记录|0|300|||"),
                           S("2019-03-05 08:09:00|1:8.2;2:71.0|温度超上限|1|60|已处理|2019-03-05 08:30:00|张三"),
                           S("2019-03-05 08:12:00|1:4.6;2:60.3|定时记录|0|300|||"),
                           S("2021-03-02 10:00:00|1:8.1;2:70.2|超限'记录'|0|300|||")}));
}

TEST_F(RunMigrationTest, PlainSourceStaysEncryptedAfterTheRun)
{
    Run();
    EXPECT_FALSE(IsPlainSqliteFile(m_fixture.SourcePath()));
    EXPECT_FALSE(IsPlainSqliteFile(m_fixture.ConfigPath()));
    // Without the key the file is no database at all.
    CDBSqlite3 unkeyed(nullptr, m_fixture.SourcePath());
    unkeyed.m_bUseKey = 0;
    unkeyed.m_nReportMode = -1;
    // SQLite reads the file lazily, so a missing key shows up at the first statement and not when
    // the file is opened.
    EXPECT_EQ(unkeyed.Execute(QStringLiteral("select * from sqlite_master;")), -1);
    // Read with the key, the source still has its three rows, so encrypting it lost nothing.
    EXPECT_EQ(Query(m_fixture.SourcePath(), QStringLiteral("select count(*) from h03i01;")),
              QStringList{QStringLiteral("3")});
}

TEST_F(RunMigrationTest, SourceOfHistoryTablesOnlyImportsTheDevicesTheTargetKnows)
{
    m_fixture.m_source = CSampleDatabase();
    AddDeviceHistory(m_fixture.m_source);
    m_fixture.m_config.Row(QStringLiteral("machinfo"),
                           {{QStringLiteral("id"), 4},
                            {QStringLiteral("tag"), QStringLiteral("03-01")},
                            {QStringLiteral("col_interval"), QStringLiteral("90")}});
    m_fixture.m_config.Row(QStringLiteral("machinfo"),
                           {{QStringLiteral("id"), 5},
                            {QStringLiteral("tag"), QStringLiteral("03-02")},
                            {QStringLiteral("col_interval"), QStringLiteral("60")}});

    const MigrationRun& run = Run();

    EXPECT_EQ(run.m_strResult, S("设备03-01的历史数据导入成功\r\n"));
    EXPECT_TRUE(run.m_bSucceeded);
    EXPECT_EQ(History(QStringLiteral("select count(*), sum(status), max(his_interval * status) from h03i01;")),
              QStringList{QStringLiteral("4|1|90")});
    EXPECT_EQ(Config(QStringLiteral("select count(*) from channelInfo;")), QStringList{QStringLiteral("0")});
}

// A source from which the run imports nothing (an unrelated database picked
// by mistake, or history tables of devices the target does not know) stays
// plain and byte for byte as it was. The result text is the history
// import's as ever; what the user is shown and the report say that nothing
// was imported. A source with one device table the target knows is encrypted
// and imported as before.
TEST_F(RunMigrationTest, SourceWithNothingToImportStaysPlain)
{
    struct Case
    {
        const char* name;
        const char* sourceTable; // the source's only table
        bool imports;
    };
    const Case cases[] = {
        {"unrelated", "create table notes (id integer primary key, text text);", false},
        {"unknown device", "create table h09i09 (time text, data text);", false},
        {"known device", "create table h03i01 (time text, data text);", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_fixture.m_source = CSampleDatabase();
        m_fixture.m_source.Table(QString::fromUtf8(c.sourceTable));
        m_fixture.m_config = SmallTarget();
        m_fixture.m_config.Row(QStringLiteral("machinfo"),
                               {{QStringLiteral("id"), 4},
                                {QStringLiteral("tag"), QStringLiteral("03-01")},
                                {QStringLiteral("col_interval"), QStringLiteral("90")}});
        ASSERT_TRUE(m_fixture.Write());
        ASSERT_TRUE(RemoveFileIfExists(m_fixture.HistoryPath()));
        QFile file(m_fixture.SourcePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        m_run.m_strReportPath = m_fixture.m_dir.File(QStringLiteral("report.json"));

        const MigrationRun& run = RunAgain();

        EXPECT_TRUE(run.m_bSucceeded);
        EXPECT_EQ(run.m_bNothingToImport, !c.imports);
        QFile report(run.m_strReportWritten);
        ASSERT_TRUE(report.open(QIODevice::ReadOnly));
        const QByteArray json = report.readAll();
        if (c.imports) {
            EXPECT_EQ(run.m_strResult, S("设备03-01的历史数据导入成功\r\n"));
            EXPECT_EQ(ShownRunResult(run), run.m_strResult);
            EXPECT_FALSE(IsPlainSqliteFile(m_fixture.SourcePath()));
            EXPECT_TRUE(json.contains("\"nothing_imported\": false"));
            continue;
        }
        EXPECT_EQ(run.m_strResult, S("没有设备历史数据导入\r\n"));
        EXPECT_EQ(ShownRunResult(run),
                  run.m_strResult + S("未导入任何数据：源数据库中既没有配置表，也没有目标中任何设备的历史或报警表；"
                                      "源数据库保持原样，未加密\r\n"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll() == before);
        EXPECT_TRUE(json.contains("\"nothing_imported\": true"));
        QFile page(ReportHtmlPath(run.m_strReportWritten));
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        EXPECT_TRUE(html.contains(S("<p class=\"none\">未导入任何数据")));
        EXPECT_FALSE(html.contains(S("迁移成功")));
    }
}

TEST_F(RunMigrationTest, PartialConfigurationNamesTheFirstMissingTable)
{
    struct Case
    {
        QStringList dropped;
        QString missing;
    };
    const QList<Case> cases = {
        {{QStringLiteral("machinfo"), QStringLiteral("warehouse")}, QStringLiteral("machinfo")},
        {{QStringLiteral("warehouse")}, QStringLiteral("warehouse")},
        {{QStringLiteral("ChannelInfo"), QStringLiteral("warehouse")}, QStringLiteral("ChannelInfo")},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.dropped.join(QLatin1Char(',')).toStdString());
        m_fixture.m_source = OldEditionSource();
        for (const QString& table : testCase.dropped)
            m_fixture.m_source.Sql(QStringLiteral("drop table %1").arg(table));

        const MigrationRun& run = Run();

        EXPECT_EQ(run.m_strResult, QStringLiteral("表[%1]不存在！").arg(testCase.missing));
        EXPECT_FALSE(run.m_bSucceeded);
        EXPECT_EQ(Config(QStringLiteral("select count(*) from channelInfo;")), QStringList{QStringLiteral("0")});
    }
}

// A run that is going to end with 111 writes nothing: the files that are
// there stay as they were (a plain export stays plain, as it does when the
// wrong folder is picked), a missing history file is not created, and no
// journal is left.
TEST_F(RunMigrationTest, MissingFilesAreAllReportedAndNothingIsWritten)
{
    struct Case
    {
        bool removeSource;
        bool removeConfig;
    };
    for (const Case& testCase : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "source " << testCase.removeSource << ", config " << testCase.removeConfig);
        m_notices.Clear();
        ASSERT_TRUE(m_fixture.Write());
        ASSERT_TRUE(RemoveFileIfExists(m_fixture.HistoryPath()));
        QStringList expected;
        if (testCase.removeSource) {
            ASSERT_TRUE(RemoveFileIfExists(m_fixture.SourcePath()));
            expected.append(S("请检查数据库文件是否存在：\n") + m_fixture.SourcePath());
        }
        if (testCase.removeConfig) {
            ASSERT_TRUE(RemoveFileIfExists(m_fixture.ConfigPath()));
            expected.append(S("请检查数据库文件是否存在：\n") + m_fixture.ConfigPath());
        }
        const QMap<QString, QByteArray> before = FolderHashes(m_fixture.m_dir.Path());

        const MigrationRun& run = RunAgain();

        EXPECT_EQ(run.m_strResult, S("数据库初始化失败！"));
        EXPECT_FALSE(run.m_bSucceeded);
        EXPECT_EQ(m_notices.Lines(), expected);
        EXPECT_EQ(FolderHashes(m_fixture.m_dir.Path()), before);
    }
}

// Settings that make each key derivation take minutes are said on screen
// before the run opens anything (here the run then ends at once: its source
// is missing, so nothing is derived at all).
TEST_F(RunMigrationTest, SlowKeySettingsAreSaidBeforeTheRun)
{
    m_fixture.m_strDatabaseSection = "Cipher=sqlcipher\r\nkdf_iter=2147483647\r\n";
    ASSERT_TRUE(m_fixture.Write());
    ReloadCipherSettings();
    ASSERT_TRUE(RemoveFileIfExists(m_fixture.SourcePath()));

    const MigrationRun& run = RunAgain();

    EXPECT_EQ(run.m_strResult, S("数据库初始化失败！"));
    ASSERT_EQ(m_notices.Lines().size(), 2);
    EXPECT_TRUE(m_notices.Lines()[0].startsWith(S("注意：按当前的加密设置（Cipher=sqlcipher, kdf_iter=2147483647）")));
    EXPECT_EQ(m_notices.Lines()[1], S("请检查数据库文件是否存在：\n") + m_fixture.SourcePath());
}

// A configuration file that refuses the key: the run ends with 111 before
// the plain export is encrypted or a history file is made, so the run with
// the right key later finds everything as it was.
TEST_F(RunMigrationTest, WrongKeyForTheTargetCreatesNoHistoryFile)
{
    m_fixture.m_strDatabaseSection = "DatabaseKey=S3cr3t-K3y\r\n";
    ASSERT_TRUE(m_fixture.Write());
    ReloadCipherSettings();
    ASSERT_NE(OpenDatabase(nullptr, m_fixture.ConfigPath(), kMustExist, kCheckExistence, kShowMessage), nullptr);
    // The settings file alone goes back to the default key.
    QFile ini(m_fixture.ConfigIniPath());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[chan]\r\nT=TEMP\r\nH=HUMI\r\n");
    ini.close();
    ReloadCipherSettings();
    const QMap<QString, QByteArray> before = FolderHashes(m_fixture.m_dir.Path());

    const MigrationRun& run = RunAgain();

    EXPECT_EQ(run.m_strResult, S("数据库初始化失败！"));
    EXPECT_EQ(
        m_notices.Lines(),
        QStringList({OpenFailure(S("数据库操作失败！\r\n错误信息:file is not a database"), m_fixture.ConfigPath()),
                     QStringLiteral("Invalid Database!\r\n") + m_fixture.ConfigPath()}));
    EXPECT_EQ(FolderHashes(m_fixture.m_dir.Path()), before);
    EXPECT_FALSE(FileExists(m_fixture.HistoryPath()));
}

TEST_F(RunMigrationTest, BackupHoldsTheTargetAsItWasBeforeTheRun)
{
    m_settings.SetClock([] { return QDateTime(QDate(2019, 3, 5), QTime(8, 7, 9)); });
    const QString backupDir = m_fixture.m_dir.File(QStringLiteral("backup"));
    ASSERT_TRUE(QDir().mkpath(backupDir));

    EXPECT_EQ(Run(backupDir).m_strResult, FullImportResult());

    const QString folder = backupDir + QStringLiteral("/KVX2020_20190305080709");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("history.db3"), QStringLiteral("kvx2020_main.db3")}));
    // Copies of the keyed files, taken before any stage wrote.
    EXPECT_EQ(Query(folder + QStringLiteral("/kvx2020_main.db3"), QStringLiteral("select count(*) from machinfo;")),
              QStringList{QStringLiteral("0")});
    EXPECT_TRUE(
        Query(folder + QStringLiteral("/history.db3"), QStringLiteral("select name from sqlite_master;")).isEmpty());

    // A second run within the same second cannot make its folder.
    EXPECT_EQ(RunAgain(backupDir).m_strResult, S("备份失败！"));
    EXPECT_FALSE(m_run.m_bSucceeded);
    EXPECT_EQ(Query(folder + QStringLiteral("/kvx2020_main.db3"), QStringLiteral("select count(*) from machinfo;")),
              QStringList{QStringLiteral("0")});
}

// Files that the front ends refuse are refused by the run too, before it
// opens anything: a plain source is not encrypted, no history file is made.
TEST_F(RunMigrationTest, RefusedFilesStopTheRunBeforeAnyOpen)
{
    struct Case
    {
        const char* what;
        bool sourceInTarget;
        QString backup;
        QString result;
    };
    const QString missing = m_fixture.m_dir.File(QStringLiteral("no/such/folder"));
    const std::vector<Case> cases = {
        {"backup folder missing",
         false,
         missing,
         S("备份失败！\r\n备份文件夹不存在：%1，请选择其他文件夹").arg(QDir::toNativeSeparators(missing))},
        {"source in the target folder",
         true,
         QString(),
         S("源文件不能是目标文件夹中的数据库文件：%1\r\n请选择GSP/GMP版本导出的数据库文件。")
             .arg(QDir::toNativeSeparators(m_fixture.ConfigPath()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(m_fixture.Write());
        QFile::remove(m_fixture.HistoryPath());
        m_run.m_strSource = c.sourceInTarget ? m_fixture.ConfigPath() : m_fixture.SourcePath();
        m_run.m_strTarget = m_fixture.TargetDir();
        m_run.m_strBackupDir = c.backup;
        m_run.m_bBusy = 1;
        RunMigration(m_run);

        EXPECT_EQ(m_run.m_strResult, c.result);
        EXPECT_FALSE(m_run.m_bSucceeded);
        EXPECT_EQ(m_run.m_bBusy, 0);
        EXPECT_TRUE(IsPlainSqliteFile(m_fixture.SourcePath()));
        EXPECT_TRUE(IsPlainSqliteFile(m_fixture.ConfigPath()));
        EXPECT_FALSE(QFileInfo::exists(m_fixture.HistoryPath()));
        EXPECT_TRUE(m_notices.Notices().isEmpty());
    }
}

TEST_F(RunMigrationTest, NoDeviceImportedEndsWithTheDeviceNotesAndNoHistory)
{
    m_fixture.m_config.Row(QStringLiteral("machinfo"),
                           {{QStringLiteral("id"), 1},
                            {QStringLiteral("name"), S("已有探头")},
                            {QStringLiteral("tag"), QStringLiteral("03-01")}});

    const MigrationRun& run = Run();

    EXPECT_EQ(run.m_strResult,
              S("没有设备导入成功，导入终止\r\n设备类型不符合的设备：旧记录仪\r\n已经存在设备：冷库探头\r\n"));
    EXPECT_FALSE(run.m_bSucceeded);
    // Channels and departments stay; the history import never ran.
    EXPECT_EQ(Config(QStringLiteral("select count(*) from depart;")), QStringList{QStringLiteral("1")});
    EXPECT_TRUE(History(QStringLiteral("select name from sqlite_master;")).isEmpty());
}

TEST_F(RunMigrationTest, FailingStageEndsWithMessage123)
{
    struct Case
    {
        const char* dropped; // the target table whose absence makes a stage fail
        const char* stage;
    };
    const Case cases[] = {
        {"chanbase", "channels"},
        {"depart", "departments"},
        {"devicechannel", "devices"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.stage);
        m_notices.Clear();
        m_fixture.m_config = SmallTarget();
        m_fixture.m_config.Sql(QStringLiteral("drop table %1").arg(QString::fromLatin1(testCase.dropped)));

        const MigrationRun& run = Run();

        EXPECT_EQ(run.m_strResult, S("导入数据失败"));
        EXPECT_FALSE(run.m_bSucceeded);
        ASSERT_FALSE(m_notices.Lines().isEmpty());
        EXPECT_TRUE(m_notices.Lines().first().startsWith(S("数据库操作失败！\r\n错误信息:")));
    }
}
} // namespace
