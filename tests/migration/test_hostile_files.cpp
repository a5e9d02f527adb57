#include "MigrationFixture.h"
#include "support/OpenFailure.h"

#include "support/HotJournal.h"
#include "support/RecordingRunLog.h"
#include "support/TestText.h"

#include "db/CipherSettings.h"
#include "db/DBSqlite3.h"
#include "migration/MigrationRun.h"
#include "platform/FileOps.h"
#include "support/RecordingNotices.h"
#include "support/ScopedProcessSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{
// Runs on files that a user's installation may really hold: torn by a killed
// writer, at the edge of SQLite's ranges, oddly named.
class HostileFilesTest : public ::testing::Test
{
protected:
    HostileFilesTest() { m_settings.SetConfigIniPath(m_fixture.ConfigIniPath()); }

    // Writes another fixture than the test's own and makes its settings the
    // ones in use.
    bool UseFixture(const CMigrationFixture& fixture)
    {
        const bool written = fixture.Write();
        m_settings.SetConfigIniPath(fixture.ConfigIniPath());
        return written;
    }

    // One migration on the fixture's files as they are now.
    const MigrationRun& RunOn(const QString& sourcePath)
    {
        m_run.m_strSource = sourcePath;
        m_run.m_strTarget = m_fixture.TargetDir();
        m_run.m_bBusy = 1;
        RunMigration(m_run);
        return m_run;
    }
    const MigrationRun& Run()
    {
        EXPECT_TRUE(m_fixture.Write());
        return RunOn(m_fixture.SourcePath());
    }

    // The rows of a query on a file, opened as the run opens it.
    QStringList Query(const QString& path, const QString& sql)
    {
        std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kNoMessage);
        EXPECT_TRUE(db) << path.toStdString();
        return db ? QueryTexts(*db, sql) : QStringList();
    }

    CScopedProcessSettings m_settings;
    CMigrationFixture m_fixture;
    CScopedRecordingNotices m_notices;
    CRecordingRunLog m_log;
    MigrationRun m_run;
};

// One migration on `fixture`'s files as they are now, as the window starts it.
void RunOnFixture(const CMigrationFixture& fixture, MigrationRun& run)
{
    run.m_strSource = fixture.SourcePath();
    run.m_strTarget = fixture.TargetDir();
    run.m_bBusy = 1;
    RunMigration(run);
}

// Adds a copy of the source device 1 under `id`, with `assignments` (an
// update's set list) applied.
void CopyDevice(CSampleDatabase& source, int id, const QString& assignments)
{
    source.Sql(QStringLiteral("create table copied as select * from machinfo where id = 1;"
                              "update copied set id = %1, %2;"
                              "insert into machinfo select * from copied; drop table copied;")
                   .arg(id)
                   .arg(assignments));
}

// What the run left out is said in the result text, not only in the log: the
// device whose channel lists do not fit (126, after the other device notes)
// and the rows whose time cannot be a key (127, in device order, in front of
// the last line).
TEST_F(HostileFilesTest, SkippedDevicesAndRowsAreInTheResultText)
{
    CopyDevice(m_fixture.m_source, 3, S("mach_addr = 3, mach_title = '坏探头', mach_ColFloor = '20;10;5'"));
    CopyDevice(m_fixture.m_source, 4, S("mach_addr = 4, mach_title = '二号探头'"));
    m_fixture.m_source.Sql(S("insert into h03i01 (his_time, his_data, his_chan) values ('2019年13月5日8时7分', '1;2', "
                             "'1;2');"));
    m_fixture.m_source.Table(OldEditionHistoryTableSql(QStringLiteral("h03i04")));
    m_fixture.m_source.Sql(S("insert into h03i04 (his_time, his_data, his_chan) values ('bad', '1;2', '1;2'), "
                             "('2019年3月5日8时7分', '1;2', '1;2'), (NULL, '1;2', '1;2');"));

    const MigrationRun& run = Run();

    EXPECT_EQ(run.m_strResult,
              S("设备类型不符合的设备：旧记录仪\r\n通道参数不完整的设备：坏探头\r\n"
                "时间无效未导入的记录：03-01(1), 03-04(2)\r\n设备03-01, 03-04的历史数据导入成功\r\n"));
    EXPECT_TRUE(run.m_bSucceeded);
    EXPECT_EQ(Query(m_fixture.ConfigPath(), QStringLiteral("select tag from machinfo order by id;")),
              (QStringList{QStringLiteral("03-01"), QStringLiteral("03-04")}));
}

QString SetSequences(const QStringList& tables, const QString& seq)
{
    QString sql;
    for (const QString& table : tables)
        sql += QStringLiteral("insert into sqlite_sequence (name, seq) values ('%1', %2);").arg(table, seq);
    return sql;
}

// Ids past 2^31 are ids like any other: written whole, and what points to
// them points to the right row.
TEST_F(HostileFilesTest, IdsGoOnPastTheThirtyTwoBitRange)
{
    CopyDevice(m_fixture.m_source, 4, S("mach_addr = 4, mach_title = '二号探头'"));
    m_fixture.m_config.Sql(SetSequences(
        {QStringLiteral("channelInfo"), QStringLiteral("depart"), QStringLiteral("machinfo")}, S("2147483646")));

    const MigrationRun& run = Run();

    EXPECT_EQ(run.m_strResult, S("设备类型不符合的设备：旧记录仪\r\n设备03-01的历史数据导入成功\r\n"));
    EXPECT_TRUE(run.m_bSucceeded);
    const QString config = m_fixture.ConfigPath();
    EXPECT_EQ(Query(config, QStringLiteral("select id, mark from channelInfo order by id;")),
              (QStringList{QStringLiteral("2147483647|T1"), QStringLiteral("2147483648|H1")}));
    EXPECT_EQ(
        Query(config, QStringLiteral("select id, tag, depart_id from machinfo order by id;")),
        (QStringList{QStringLiteral("2147483647|03-01|2147483647"), QStringLiteral("2147483648|03-04|2147483647")}));
    EXPECT_EQ(Query(config, QStringLiteral("select machinfo_id, channelinfo_id from devicechannel order by id;")),
              (QStringList{QStringLiteral("2147483647|2147483647"),
                           QStringLiteral("2147483647|2147483648"),
                           QStringLiteral("2147483648|2147483647"),
                           QStringLiteral("2147483648|2147483648")}));
}

// Once SQLite's largest rowid is used, no id is left: the stage fails and
// says why in the run log, rather than wrap or give an id twice.
TEST_F(HostileFilesTest, NoIdLeftIsAStageFailure)
{
    struct Case
    {
        const char* table;
        const char* seq;
        CRecordingRunLog::Entry entry;
    };
    const Case cases[] = {
        {"channelInfo",
         "9223372036854775807",
         {QStringLiteral("CCarrowickDlg::ImportChan"), S("温度(T1):channelInfo的编号已用尽")}},
        {"depart",
         "9223372036854775807",
         {QStringLiteral("CCarrowickDlg::ImportDepart"), S("仓库(冷库):depart的编号已用尽")}},
        // The first device takes the largest id, the second finds none.
        {"machinfo",
         "9223372036854775806",
         {QStringLiteral("CCarrowickDlg::ImportDevice"), S("二号探头(03-04): machinfo的编号已用尽")}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.table);
        m_fixture.m_source = SmallExport();
        CopyDevice(m_fixture.m_source, 4, S("mach_addr = 4, mach_title = '二号探头'"));
        m_fixture.m_config = SmallTarget();
        m_fixture.m_config.Sql(SetSequences({S(testCase.table)}, S(testCase.seq)));
        m_log.Clear();

        const MigrationRun& run = Run();

        EXPECT_EQ(run.m_strResult, S("导入数据失败"));
        EXPECT_FALSE(run.m_bSucceeded);
        EXPECT_TRUE(m_log.Entries().contains(testCase.entry));
        EXPECT_EQ(Query(m_fixture.ConfigPath(), QStringLiteral("select count(*) from machinfo;")),
                  QStringList{QStringLiteral("0")});
    }
}

// A NUL inside a device's texts is data like any other character: the
// device arrives with it. History rows reach the transfer as C strings, cut
// at the NUL, and still make whole statements.
TEST_F(HostileFilesTest, NulInsideATextIsWrittenWhole)
{
    m_fixture.m_source.Sql(
        S("update machinfo set mach_title = '冷库' || char(0) || '探头''s' where id = 1;"
          "update h03i01 set his_reason = '定时' || char(0) || '记录' where his_reason = '定时记录';"));

    const MigrationRun& run = Run();

    EXPECT_EQ(run.m_strResult, FullImportResult());
    EXPECT_TRUE(run.m_bSucceeded);
    EXPECT_EQ(Query(m_fixture.ConfigPath(),
                    S("select count(*) from machinfo where name = '冷库' || char(0) || '探头''s' and tag = '03-01';")),
              QStringList{QStringLiteral("1")});
    EXPECT_EQ(Query(m_fixture.HistoryPath(), S("select reason, count(*) from h03i01 group by reason order by reason;")),
              (QStringList{S("定时|2"), S("温度超上限|1"), S("超限'记录'|1")}));
}

// A name near the file system's limit of 255 bytes: the encryption's copy
// must not need a longer one.
TEST_F(HostileFilesTest, SourceWithA250ByteNameIsMigrated)
{
    const QString name = QString(82, QChar(u'源')) + QStringLiteral(".gdb");
    ASSERT_EQ(name.toUtf8().size(), 250);
    const QString path = m_fixture.m_dir.File(name);
    ASSERT_TRUE(m_fixture.Write());
    ASSERT_TRUE(QFile::rename(m_fixture.SourcePath(), path));

    const MigrationRun& run = RunOn(path);

    EXPECT_EQ(run.m_strResult, FullImportResult());
    EXPECT_TRUE(run.m_bSucceeded);
    EXPECT_EQ(m_notices.Lines(), QStringList());
    EXPECT_FALSE(IsPlainSqliteFile(path));
    EXPECT_EQ(QDir(m_fixture.m_dir.Path()).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("config.ini"), name}));
}

// A history table whose name differs only in letter case is the device's
// table: the rows go into it, under its own name, and nothing complains.
TEST_F(HostileFilesTest, HistoryTableNamedInOtherCaseIsTheDevicesTable)
{
    ASSERT_TRUE(QDir().mkpath(m_fixture.TargetDir()));
    CSampleDatabase history;
    history.Table(QStringLiteral("create table [H03I01] ([time] char,[data] varchar,[reason] varchar,"
                                 "[status] int(1),[his_interval] int,[solve] varchar,[solve_time] char,"
                                 "[solve_user] char,[lnglat] char,[mars] char,  Primary Key(time))"));
    ASSERT_TRUE(history.WritePlain(m_fixture.HistoryPath()));

    const MigrationRun& run = Run();

    EXPECT_EQ(run.m_strResult, FullImportResult());
    EXPECT_TRUE(run.m_bSucceeded);
    EXPECT_EQ(m_notices.Lines(), QStringList());
    EXPECT_EQ(Query(m_fixture.HistoryPath(),
                    QStringLiteral("select name, (select count(*) from h03i01) from sqlite_master where type = "
                                   "'table' order by name;")),
              QStringList{QStringLiteral("H03I01|4")});
}

// A folder where one of the run's files belongs is no database: the run
// names the file and why, on screen, and ends before any file is written;
// the plain export stays plain.
TEST_F(HostileFilesTest, FolderInPlaceOfAFileIsNamedWithTheReason)
{
    enum class Folder
    {
        Source,
        Config,
        History,
    };
    for (const Folder folder : {Folder::Source, Folder::Config, Folder::History}) {
        SCOPED_TRACE(static_cast<int>(folder));
        CMigrationFixture fixture;
        m_settings.SetConfigIniPath(fixture.ConfigIniPath());
        ASSERT_TRUE(fixture.Write());
        const QString path = folder == Folder::Source   ? fixture.SourcePath()
                             : folder == Folder::Config ? fixture.ConfigPath()
                                                        : fixture.HistoryPath();
        ASSERT_TRUE(QFile::remove(path) || folder == Folder::History);
        ASSERT_TRUE(QDir().mkdir(path));
        m_notices.Clear();

        MigrationRun run;
        run.m_strSource = fixture.SourcePath();
        run.m_strTarget = fixture.TargetDir();
        run.m_bBusy = 1;
        RunMigration(run);

        EXPECT_EQ(run.m_strResult, S("数据库初始化失败！"));
        EXPECT_EQ(m_notices.Lines(),
                  QStringList{OpenFailure(S("数据库操作失败！\r\n错误信息:is a folder, not a database file"), path)});
        if (folder != Folder::Source)
            EXPECT_TRUE(IsPlainSqliteFile(fixture.SourcePath()));
        EXPECT_TRUE(QFileInfo(path).isDir());
    }
}

// An empty export or configuration file holds nothing to migrate: the run
// is refused before anything is written, and the file stays empty. An empty
// history file is the one the run would have created.
// A file shorter than SQLite's 100-byte header is no database, whatever
// SQLite would make of it (it takes such a file for an empty database): the
// run ends with 111 and the file stays as it was. Only an empty history file
// is taken as a new one.
TEST_F(HostileFilesTest, EmptyAndTooShortFilesThatMustExistAreRefused)
{
    enum class Which
    {
        Source,
        Config,
        History,
    };
    struct Case
    {
        Which which;
        int bytes; // 0: empty; else that many bytes of a real database's start, or "x" for 1
    };
    for (const Case& c : {Case{Which::Source, 0},
                          Case{Which::Config, 0},
                          Case{Which::History, 0},
                          Case{Which::Source, 1},
                          Case{Which::Config, 1},
                          Case{Which::History, 1},
                          Case{Which::Source, 99}}) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.which) << ", " << c.bytes << " bytes");
        CMigrationFixture fixture;
        ASSERT_TRUE(UseFixture(fixture));
        const QString path = c.which == Which::Source   ? fixture.SourcePath()
                             : c.which == Which::Config ? fixture.ConfigPath()
                                                        : fixture.HistoryPath();
        QFile real(fixture.SourcePath());
        ASSERT_TRUE(real.open(QIODevice::ReadOnly));
        const QByteArray start = real.read(c.bytes);
        real.close();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes == 1 ? QByteArray("x") : start);
        file.close();
        const QMap<QString, QByteArray> before = FolderHashes(fixture.m_dir.Path());
        m_notices.Clear();

        MigrationRun run;
        RunOnFixture(fixture, run);

        if (c.which == Which::History && c.bytes == 0) {
            EXPECT_EQ(run.m_strResult, FullImportResult());
            EXPECT_TRUE(run.m_bSucceeded);
            EXPECT_EQ(m_notices.Lines(), QStringList());
            continue;
        }
        EXPECT_EQ(run.m_strResult, S("数据库初始化失败！"));
        EXPECT_FALSE(run.m_bSucceeded);
        EXPECT_EQ(m_notices.Lines(),
                  QStringList({OpenFailure(S("数据库操作失败！\r\n错误信息:file is not a database"), path)}));
        EXPECT_EQ(FolderHashes(fixture.m_dir.Path()), before);
    }
}

// Settings under which an encrypted file could not be opened again (a plain
// header leaves the salt no place) are refused before any file is touched:
// message 102 naming the setting, 111, every file as it was. HMAC off is a
// setting that works: the plain files are told by their header, never by
// whether the key fails on them, and are encrypted.
TEST_F(HostileFilesTest, SettingsThatCannotReopenAFileTouchNothing)
{
    struct Case
    {
        const char* section;
        const char* problem; // empty: the run succeeds
    };
    const Case cases[] = {
        {"Cipher=sqlcipher\r\nplaintext_header_size=32\r\n",
         "Value 32 for parameter 'plaintext_header_size' of cipher 'sqlcipher' leaves the file no place for its "
         "salt: a file encrypted with it could not be opened again"},
        {"Cipher=chacha20\r\nplaintext_header_size=16\r\n",
         "Value 16 for parameter 'plaintext_header_size' of cipher 'chacha20' leaves the file no place for its "
         "salt: a file encrypted with it could not be opened again"},
        {"Cipher=sqlcipher\r\nhmac_use=0\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        CMigrationFixture fixture;
        fixture.m_strDatabaseSection = c.section;
        ASSERT_TRUE(UseFixture(fixture));
        const QMap<QString, QByteArray> before = FolderHashes(fixture.m_dir.Path());
        m_notices.Clear();

        MigrationRun run;
        RunOnFixture(fixture, run);

        if (*c.problem == 0) {
            EXPECT_EQ(run.m_strResult, FullImportResult());
            EXPECT_EQ(m_notices.Lines(), QStringList());
            for (const QString& path : {fixture.SourcePath(), fixture.ConfigPath(), fixture.HistoryPath()}) {
                EXPECT_FALSE(IsPlainSqliteFile(path)) << path.toStdString();
                std::unique_ptr<CDBOperator> db =
                    OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage);
                ASSERT_NE(db, nullptr);
                EXPECT_EQ(QueryTexts(*db, QStringLiteral("pragma integrity_check;")), QStringList{S("ok")});
            }
            continue;
        }
        EXPECT_EQ(run.m_strResult, S("数据库初始化失败！"));
        EXPECT_EQ(m_notices.Lines(), QStringList({S("数据库连接失败！\r\n错误信息:") + S(c.problem)}));
        EXPECT_EQ(FolderHashes(fixture.m_dir.Path()), before);
    }
}

// A plain file is encrypted in place only when a whole copy and a rollback
// journal of it fit beside it; otherwise the run ends with 111 before any
// file is written, and the message says how much is needed where.
TEST_F(HostileFilesTest, NoRoomBesideAPlainFileTouchesNothing)
{
    for (const bool source : {true, false}) {
        SCOPED_TRACE(source ? "source" : "target");
        CMigrationFixture fixture;
        ASSERT_TRUE(UseFixture(fixture));
        const QString path = source ? fixture.SourcePath() : fixture.ConfigPath();
        const QString folder = QFileInfo(path).absolutePath();
        const qint64 size = QFileInfo(path).size();
        const qint64 needed = 2 * size + size / 64 + 4096;
        const QMap<QString, QByteArray> before = FolderHashes(fixture.m_dir.Path());
        m_notices.Clear();

        MigrationRun run;
        {
            CScopedProcessSettings settings;
            settings.SetAvailableBytes([&](const QString& asked) {
                return QFileInfo(asked).absoluteFilePath() == folder ? needed - 1 : qint64(1) << 40;
            });
            RunOnFixture(fixture, run);
        }

        EXPECT_EQ(run.m_strResult, S("数据库初始化失败！"));
        EXPECT_EQ(m_notices.Lines(),
                  QStringList({S("数据库操作失败！\r\n错误信息:no room to encrypt %1 in place: %2 bytes needed "
                                 "in %3, %4 available")
                                   .arg(QDir::toNativeSeparators(path))
                                   .arg(needed)
                                   .arg(QDir::toNativeSeparators(folder))
                                   .arg(needed - 1)}));
        EXPECT_EQ(FolderHashes(fixture.m_dir.Path()), before);
    }
}

// With a cipher whose key derivation takes time (SQLCipher: 256000 rounds of
// PBKDF2), each file's key is derived from the passphrase about once per run;
// every later connection (the history import opens one per device) is
// handed the derived key. More devices cost no more derivations.
TEST_F(HostileFilesTest, KeyIsDerivedOncePerFileNotPerDevice)
{
    QList<int> keyings;
    for (const int devices : {1, 5}) {
        CMigrationFixture fixture;
        fixture.m_strDatabaseSection = "Cipher=sqlcipher\r\n";
        for (int addr = 3; addr < devices + 2; ++addr) {
            fixture.m_source.Row(QStringLiteral("machinfo"),
                                 OldEditionDevice(addr, 1, S("探头%1").arg(addr), S("探头%1").arg(addr), 3, addr));
            fixture.m_source.Sql(
                QStringLiteral("create table h03i%1 as select * from h03i01;").arg(addr, 2, 10, QLatin1Char('0')));
        }
        ASSERT_TRUE(UseFixture(fixture));
        const int before = PassphraseKeyingsForTests();

        MigrationRun run;
        RunOnFixture(fixture, run);

        ASSERT_TRUE(run.m_bSucceeded) << run.m_strResult.toStdString();
        keyings.append(PassphraseKeyingsForTests() - before);
    }
    EXPECT_EQ(keyings.value(0), keyings.value(1));
    // The check of each encrypted copy, and the new history file until its
    // salt is on disk.
    EXPECT_LE(keyings.value(0), 6);
}

// Settings that open one of the files but not another (a wrong key, here
// for the history file, which the installation keeps encrypted): the run
// fails on that file exactly as it would anyway, and the plain export and
// plain configuration file are not encrypted under the failing settings.
TEST_F(HostileFilesTest, WrongKeyLeavesEveryFileAsItWas)
{
    ASSERT_TRUE(m_fixture.Write());
    ASSERT_NE(OpenDatabase(nullptr, m_fixture.HistoryPath(), kCreateWhenMissing, kCheckExistence, kShowMessage),
              nullptr);
    m_fixture.m_strDatabaseSection = "DatabaseKey=S3cr3t-K3y\r\n";
    ASSERT_TRUE(m_fixture.Write());
    ReloadCipherSettings();
    const QStringList paths = {m_fixture.SourcePath(), m_fixture.ConfigPath(), m_fixture.HistoryPath()};
    const auto bytes = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QList<QByteArray> before;
    for (const QString& path : paths)
        before.append(bytes(path));

    const MigrationRun& run = RunOn(m_fixture.SourcePath());

    EXPECT_EQ(run.m_strResult, S("数据库初始化失败！"));
    EXPECT_FALSE(run.m_bSucceeded);
    EXPECT_EQ(
        m_notices.Lines(),
        QStringList({OpenFailure(S("数据库操作失败！\r\n错误信息:file is not a database"), m_fixture.HistoryPath()),
                     QStringLiteral("Invalid Database!\r\n") + m_fixture.HistoryPath()}));
    for (qsizetype i = 0; i < paths.size(); ++i)
        EXPECT_TRUE(bytes(paths[i]) == before[i]) << paths[i].toStdString();
    EXPECT_EQ(QDir(m_fixture.TargetDir()).entryList(QDir::Files, QDir::Name),
              QStringList({QStringLiteral("history.db3"), QStringLiteral("kvx2020_main.db3")}));
}

struct HotJournalCase
{
    const char* name;
    bool target;    // the journal is beside kvx2020_main.db3, else beside the source
    bool encrypted; // the file is keyed before the writer dies
};

void PrintTo(const HotJournalCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class HotJournalRun : public HostileFilesTest, public ::testing::WithParamInterface<HotJournalCase>
{};

// A writer killed in the middle of a transaction: the run takes the committed
// state of the file, whole, and nothing of the uncommitted changes.
TEST_P(HotJournalRun, TakesTheCommittedState)
{
    const HotJournalCase& testCase = GetParam();
    m_fixture.m_source.Sql(FillerTableSql());
    m_fixture.m_config.Sql(FillerTableSql());
    ASSERT_TRUE(m_fixture.Write());
    const QString path = testCase.target ? m_fixture.ConfigPath() : m_fixture.SourcePath();
    if (testCase.encrypted)
        ASSERT_NE(OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage), nullptr);
    const QString uncommitted = testCase.target
                                    ? QStringLiteral("insert into machinfo (id, name, tag) values (7, 'UNCOMMITTED', "
                                                     "'03-01'); delete from chanbase;")
                                    : QStringLiteral("update machinfo set mach_title = 'UNCOMMITTED' where id = 1; "
                                                     "delete from h03i01; delete from ChannelInfo;");
    ASSERT_TRUE(LeaveHotJournal(path, testCase.encrypted, uncommitted));

    const MigrationRun& run = RunOn(m_fixture.SourcePath());

    EXPECT_EQ(run.m_strResult, FullImportResult());
    EXPECT_TRUE(run.m_bSucceeded);
    EXPECT_EQ(m_notices.Lines(), QStringList());
    EXPECT_FALSE(FileExists(path + QStringLiteral("-journal")));
    const QString checks = QStringLiteral("select (select group_concat(integrity_check) from pragma_integrity_check), "
                                          "(select count(*) from filler where v like '%x');");
    EXPECT_EQ(Query(path, checks), QStringList{QStringLiteral("ok|0")});
    EXPECT_EQ(Query(m_fixture.ConfigPath(), QStringLiteral("select id, name, tag from machinfo;")),
              QStringList{S("1|冷库探头|03-01")});
    EXPECT_EQ(Query(m_fixture.HistoryPath(), QStringLiteral("select count(*) from h03i01;")),
              QStringList{QStringLiteral("4")});
}

INSTANTIATE_TEST_SUITE_P(Files,
                         HotJournalRun,
                         ::testing::Values(HotJournalCase{"PlainSource", false, false},
                                           HotJournalCase{"EncryptedSource", false, true},
                                           HotJournalCase{"PlainTarget", true, false},
                                           HotJournalCase{"EncryptedTarget", true, true}),
                         [](const ::testing::TestParamInfo<HotJournalCase>& info) { return info.param.name; });

class CommittedWalRun : public HostileFilesTest, public ::testing::WithParamInterface<bool>
{};

// A plain file whose writer ended with its committed changes still in the
// write-ahead log (beside kvx2020_main.db3 when the parameter is true, else
// beside the source): the run takes those changes, and the file stays one
// that opens, whole.
TEST_P(CommittedWalRun, TakesTheCommittedChanges)
{
    const bool target = GetParam();
    m_fixture.m_source.Sql(FillerTableSql());
    ASSERT_TRUE(m_fixture.Write());
    const QString path = target ? m_fixture.ConfigPath() : m_fixture.SourcePath();
    const QString committed = target ? QStringLiteral("create table zz_probe (x); insert into zz_probe values (1);")
                                     : S("insert into h03i01 (his_time, his_recordinterval, his_reason, his_data, "
                                         "his_chan) values ('2019年3月6日8时0分', 300, '定时记录', '4.7;60.0', '1;2'), "
                                         "('2019年3月6日8时5分', 300, '定时记录', '4.8;60.2', '1;2'); "
                                         "delete from filler where id > 100;");
    ASSERT_TRUE(LeaveCommittedWal(path, committed));

    const MigrationRun& run = RunOn(m_fixture.SourcePath());

    EXPECT_EQ(run.m_strResult, FullImportResult());
    EXPECT_TRUE(run.m_bSucceeded);
    EXPECT_EQ(m_notices.Lines(), QStringList());
    const QString checks = target ? QStringLiteral("select (select group_concat(integrity_check) from "
                                                   "pragma_integrity_check), (select count(*) from zz_probe);")
                                  : QStringLiteral("select (select group_concat(integrity_check) from "
                                                   "pragma_integrity_check), (select count(*) from filler), "
                                                   "(select count(*) from h03i01);");
    EXPECT_EQ(Query(path, checks), QStringList{target ? QStringLiteral("ok|1") : QStringLiteral("ok|100|5")});
    EXPECT_FALSE(FileExists(path + QStringLiteral("-wal")) && QFileInfo(path + QStringLiteral("-wal")).size() > 0);
    EXPECT_EQ(Query(m_fixture.HistoryPath(), QStringLiteral("select count(*) from h03i01;")),
              QStringList{target ? QStringLiteral("4") : QStringLiteral("6")});
}

INSTANTIATE_TEST_SUITE_P(Files, CommittedWalRun, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? std::string("PlainTarget") : std::string("PlainSource");
});
} // namespace
