#include "MigrationFixture.h"

#include "support/KilledRun.h"
#include "support/RecordingRunLog.h"
#include "support/TestText.h"

#include "db/DBSqlite3.h"
#include "db/SqlText.h"
#include "messages/Messages.h"
#include "migration/DryRun.h"
#include "migration/MigrationRun.h"
#include "platform/FileChangeHook.h"
#include "platform/FileOps.h"
#include "support/RecordingNotices.h"
#include "support/ScopedProcessSettings.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#ifndef _WIN32
#include <sys/stat.h>
#endif

// The runs are killed in child processes (RunKilledMigration): a fork that
// SIGKILLs itself, on Windows a helper program ended with TerminateProcess.
namespace
{
constexpr int kDevices = 150; // three device batches
constexpr int kHistoryRows = 3000;
constexpr int kLongHistoryRows = 25000; // three batches

// `rows` history rows a minute apart, every 500th with a time that cannot be
// a key, and every 700th twice with other values (the later one stays).
void AddHistory(CSampleDatabase& source, const QString& table, int rows)
{
    source.Table(OldEditionHistoryTableSql(table));
    const QString insert =
        QStringLiteral("with recursive c(x) as (select 0 union all select x + 1 from c where x < %1) "
                       "insert into %2 (his_time, his_recordinterval, his_reason, his_data, his_chan) "
                       "select case when x %% 500 = 499 then '坏时间' else "
                       "printf('2020年1月%d日%d时%d分', 1 + x / 1440, (x / 60) %% 24, x %% 60) end, 60, '定时', "
                       "printf('%d.%d;%d', x %% 30, x %% 10, 50 + x %% 40), '1;2' from c where %3;");
    source.Sql(insert.arg(rows - 1)
                   .arg(SqlIdentifier(table), QStringLiteral("1"))
                   .replace(QStringLiteral("%%"), QStringLiteral("%")));
    source.Sql(insert.arg(rows - 1)
                   .arg(SqlIdentifier(table), QStringLiteral("x % 700 = 0"))
                   .replace(QStringLiteral("%%"), QStringLiteral("%"))
                   .replace(QStringLiteral("'定时'"), QStringLiteral("'重复'")));
}

// Alarm rows at every 7th minute of the history (they replace those history
// rows) and as many at minutes the history never reaches.
void AddAlarms(CSampleDatabase& source, const QString& table, int rows)
{
    source.Table(OldEditionAlarmTableSql(table));
    source.Sql(QStringLiteral("with recursive c(x) as (select 0 union all select x + 7 from c where x < %1) "
                              "insert into %2 (coll_time, coll_data, coll_chan, coll_reason, coll_solve, "
                              "coll_solve_time, coll_solve_user) select printf('2020-01-%02d %02d:%02d:00', "
                              "1 + x / 1440, (x / 60) % 24, x % 60), '9.9;99', '1;2', '超限', '已处理', "
                              "'2020-02-01 00:00:00', '张三' from c;")
                   .arg(rows * 2)
                   .arg(SqlIdentifier(table)));
}

// An export of 150 serial devices (one already in the target, the last two
// sharing a tag), four of them with thousands of history rows and alarms
// (01-07 with enough for several batches),
// one with alarms only; the target holds device 01-01 from before.
void BuildSite(CMigrationFixture& fixture)
{
    CSampleDatabase source = OldEditionSource();
    AddChannelsAndWarehouse(source);
    for (int i = 0; i < kDevices; ++i) {
        const int same = std::min(i, kDevices - 2);
        source.Row(
            QStringLiteral("machinfo"),
            OldEditionDevice(i + 1, 1, S("探头%1").arg(i + 1), S("库位%1").arg(i + 1), 1 + same / 50, 1 + same % 50));
    }
    // 01-01 is the target's own device: its tables must not be imported.
    for (const char* tag : {"01i01", "01i07", "02i20", "03i49"}) {
        const int rows = QLatin1String(tag) == QLatin1String("01i07") ? kLongHistoryRows : kHistoryRows;
        AddHistory(source, QStringLiteral("h") + QLatin1String(tag), rows);
        AddAlarms(source, QStringLiteral("w") + QLatin1String(tag), rows / 7);
    }
    AddAlarms(source, QStringLiteral("w02i01"), 300);
    fixture.m_source = source;
    fixture.m_config.Row(QStringLiteral("machinfo"),
                         {{QStringLiteral("id"), 1}, {QStringLiteral("tag"), QStringLiteral("01-01")}});
}

// Every row the run writes, as text: the configuration tables (machinfo
// without its creation time, which is the clock's) and every history table.
QStringList TargetRows(const QString& targetDir)
{
    QStringList rows;
    const std::unique_ptr<CDBOperator> config =
        OpenDatabase(nullptr, TargetConfigPath(targetDir), kMustExist, kCheckExistence, kNoMessage);
    const std::unique_ptr<CDBOperator> history =
        OpenDatabase(nullptr, TargetHistoryPath(targetDir), kMustExist, kCheckExistence, kNoMessage);
    if (!config || !history)
        return {QStringLiteral("<cannot open>")};
    for (const char* sql : {"select * from channelInfo order by id;",
                            "select * from depart order by id;",
                            "select id, upload_code, commu_mode, sn, addr, port, ip, name, location, depart_id, "
                            "his_interval, col_interval, kvx_type_id, authcode, concurrence, tag from machinfo "
                            "order by id;",
                            "select * from devicechannel order by id;",
                            "select * from sqlite_sequence order by name;"}) {
        rows.append(QString::fromUtf8(sql));
        rows += QueryTexts(*config, QString::fromUtf8(sql));
    }
    for (const QString& table :
         QueryTexts(*history, QStringLiteral("select name from sqlite_master where type = 'table' order by name;"))) {
        rows.append(table);
        rows += QueryTexts(*history, QStringLiteral("select * from %1 order by time;").arg(SqlIdentifier(table)));
    }
    return rows;
}

// The files of a run, copied from the site as written.
struct struct_trial
{
    CTempDir dir;
    QString Source() const { return dir.File(QStringLiteral("source.gdb")); }
    QString Target() const { return dir.File(QStringLiteral("database")); }
};

class ResumeTest : public ::testing::Test
{
protected:
    ResumeTest()
    {
        BuildSite(m_site);
        EXPECT_TRUE(m_site.Write());
        m_settings.SetConfigIniPath(m_site.ConfigIniPath());
        // The reports of the runs go where the test can forget them.
        m_settings.SetRunLogFolder(m_logs.Path());
    }

    void Copy(const struct_trial& trial) const
    {
        ASSERT_TRUE(QDir().mkpath(trial.Target()));
        ASSERT_TRUE(QFile::copy(m_site.SourcePath(), trial.Source()));
        ASSERT_TRUE(QFile::copy(m_site.ConfigPath(), TargetConfigPath(trial.Target())));
    }

    MigrationRun& Run(const struct_trial& trial)
    {
        m_run.m_strSource = trial.Source();
        m_run.m_strTarget = trial.Target();
        m_run.m_strResult.clear();
        m_run.m_bBusy = 1;
        RunMigration(m_run);
        return m_run;
    }

    bool RunKilled(const struct_trial& trial, const QString& file, int commit, bool after)
    {
        return RunKilledMigration(trial.Source(), trial.Target(), m_run.m_strBackupDir, file, commit, after);
    }

    // What an uninterrupted run on a fresh copy of the site says, and the rows
    // it writes: what every interrupted and resumed run must end with.
    struct struct_clean
    {
        QString result;
        QStringList rows;
    };
    struct_clean CleanRun()
    {
        struct_trial clean;
        Copy(clean);
        Run(clean);
        return {m_run.m_strResult, TargetRows(clean.Target())};
    }

    // The commits of an uninterrupted run, by file name, in order.
    QStringList CommitsOfARun()
    {
        struct_trial trial;
        Copy(trial);
        QStringList commits;
        CScopedProcessSettings settings;
        settings.SetCommitHook([&](const QString& path, bool committed) {
            if (!committed)
                commits.append(path.mid(trial.Target().size() + 1));
        });
        Run(trial);
        return commits;
    }

    // Runs the migration on `trial` and checks that it resumed the interrupted
    // run and ended as the uninterrupted one, its journal gone.
    void RunAndExpectResumed(const struct_trial& trial, const QString& result, const QStringList& expected)
    {
        Run(trial);
        EXPECT_TRUE(m_run.m_bSucceeded);
        EXPECT_TRUE(m_run.m_bResumed);
        EXPECT_EQ(m_run.m_strResult.toStdString(), result.toStdString());
        EXPECT_EQ(TargetRows(trial.Target()), expected);
        EXPECT_FALSE(FileExists(RunJournalPath(trial.Target())));
    }

    QStringList JournalEntries() const { return m_log.Texts(QStringLiteral("CCarrowickDlg::RunMigration")); }

    CScopedProcessSettings m_settings;
    CMigrationFixture m_site;
    CTempDir m_logs;
    CScopedRecordingNotices m_notices;
    CRecordingRunLog m_log;
    MigrationRun m_run;
};

TEST_F(ResumeTest, AKilledRunFinishesAsOneUninterruptedRun)
{
    struct_trial clean;
    Copy(clean);
    Run(clean);
    ASSERT_TRUE(m_run.m_bSucceeded) << m_run.m_strResult.toStdString();
    EXPECT_FALSE(m_run.m_bResumed);
    const QString result = m_run.m_strResult;
    EXPECT_EQ(result.toStdString(),
              S("已经存在设备：探头1\r\n时间无效未导入的记录：01-07(50), 02-20(6), 03-49(6), 03-49(6)\r\n"
                "设备01-07, 02-01, 02-20, 03-49, 03-49的历史数据导入成功\r\n")
                  .toStdString());
    const QStringList expected = TargetRows(clean.Target());
    EXPECT_FALSE(FileExists(RunJournalPath(clean.Target())));
    EXPECT_EQ(JournalEntries(), QStringList());
    EXPECT_EQ(m_notices.Lines(), QStringList());

    const QStringList commits = CommitsOfARun();
    const QString configFile = QStringLiteral("kvx2020_main.db3");
    const QString historyFile = QStringLiteral("history.db3");
    ASSERT_GE(commits.count(configFile), 5) << commits.join(QLatin1Char(' ')).toStdString();
    // Four tables made, nine tables filled, and 01-07's history in more than
    // one batch, so that some kills fall inside a table.
    ASSERT_GE(commits.count(historyFile), 14) << commits.join(QLatin1Char(' ')).toStdString();
    // Just before and just after every commit of the device import and of
    // every other one of the history import, the last included.
    struct struct_kill
    {
        QString file;
        int commit;
        bool after;
    };
    QList<struct_kill> kills;
    const int historyCommits = int(commits.count(historyFile));
    for (int k = 3; k <= commits.count(configFile); ++k)
        kills += {{configFile, k, false}, {configFile, k, true}};
    for (int k = 1; k <= historyCommits; k = k + 2 > historyCommits && k != historyCommits ? historyCommits : k + 2)
        kills += {{historyFile, k, false}, {historyFile, k, true}};

    int killedRuns = 0;

    for (const struct_kill& kill : kills) {
        SCOPED_TRACE(testing::Message() << "killed " << (kill.after ? "after" : "before") << " commit " << kill.commit
                                        << " of " << kill.file.toStdString());
        struct_trial trial;
        Copy(trial);
        if (!RunKilled(trial, kill.file, kill.commit, kill.after))
            continue;
        ++killedRuns;
        ASSERT_TRUE(FileExists(RunJournalPath(trial.Target())));
        m_log.Clear();

        RunAndExpectResumed(trial, result, expected);
        EXPECT_EQ(JournalEntries(),
                  QStringList{S("按续传记录%1继续上次中断的迁移").arg(RunJournalPath(trial.Target()))});
        EXPECT_EQ(m_notices.Lines(), QStringList());
    }
    EXPECT_GE(killedRuns, kills.size() * 3 / 4);
}
} // namespace

namespace
{
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The journal with `change` made to it and signed again, as a hand-made
// journal with a valid checksum would be.
QByteArray Resigned(const QByteArray& journal, const std::function<void(QJsonObject&)>& change)
{
    QJsonObject body = QJsonDocument::fromJson(journal).object();
    body.remove(QStringLiteral("check"));
    change(body);
    body.insert(QStringLiteral("check"),
                QString::fromLatin1(QCryptographicHash::hash(QJsonDocument(body).toJson(QJsonDocument::Compact),
                                                             QCryptographicHash::Sha256)
                                        .toHex()));
    return QJsonDocument(body).toJson();
}

// Runs `sql` on a target database of the trial, as a user's tool would.
void ChangeTarget(const QString& path, const QString& sql)
{
    std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kNoMessage);
    ASSERT_TRUE(db);
    ASSERT_NE(db->Execute(sql), -1) << sql.toStdString();
}

std::string Joined(const QStringList& texts)
{
    return texts.join(QLatin1Char('\n')).toStdString();
}

// A journal that cannot be trusted never stops a run: the run says why in the
// log, renames the journal aside (never deletes it) and goes on as a run
// without a predecessor. Only a regular file is ever read as a journal, and
// no more of it than a journal can be. The journal of another source's
// interrupted run is kept and stops a run with another source, so that the
// right one can still finish it.
TEST_F(ResumeTest, DamagedOrForeignJournalsAreIgnoredWithALogEntry)
{
    const auto [result, expected] = CleanRun();

    // The journal of a run killed half-way through the history import.
    struct_trial killed;
    Copy(killed);
    ASSERT_TRUE(RunKilled(killed, QStringLiteral("history.db3"), 8, false));
    const QByteArray journal = FileBytes(RunJournalPath(killed.Target()));
    ASSERT_TRUE(journal.contains("\"h01i07\"")) << journal.toStdString();
    QByteArray altered = journal;
    altered.replace("\"02-20\"", "\"02-21\"");
    ASSERT_NE(altered, journal);

    const auto bytes = [](const QByteArray& content) {
        return [content](const QString& path) { return WriteBytes(path, content); };
    };
    struct Case
    {
        const char* name;
        std::function<bool(const QString&)> make;
        QString entry;      // after the journal's path
        QByteArray content; // of a regular file, which is set aside as it was
    };
    QList<Case> cases = {
        {"half a journal",
         bytes(journal.left(journal.size() / 2)),
         S("已损坏，不续传：不是续传记录"),
         journal.left(journal.size() / 2)},
        {"one tag changed", bytes(altered), S("已损坏，不续传：校验和不符"), altered},
        // Each of these used to block the run or exhaust its memory.
        {"a folder",
         [](const QString& path) { return QDir().mkdir(path); },
         S("已损坏，不续传：不是可读的普通文件"),
         {}},
        {"a file larger than a journal can be",
         [](const QString& path) {
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.resize(64 * 1024 * 1024 + 1);
         },
         S("已损坏，不续传：大于67108864字节"),
         {}},
    };
#ifndef _WIN32
    // Windows has no FIFOs and no /dev/zero.
    cases.append({"a FIFO",
                  [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
                  S("已损坏，不续传：不是可读的普通文件"),
                  {}});
    cases.append({"a link to /dev/zero",
                  [](const QString& path) { return QFile::link(QStringLiteral("/dev/zero"), path); },
                  S("已损坏，不续传：不是可读的普通文件"),
                  {}});
#endif
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        struct_trial trial;
        Copy(trial);
        const QString path = RunJournalPath(trial.Target());
        ASSERT_TRUE(testCase.make(path));
        // A journal set aside before is never replaced.
        ASSERT_TRUE(WriteBytes(path + S(".set-aside"), "earlier"));
        m_log.Clear();
        Run(trial);
        EXPECT_FALSE(m_run.m_bResumed);
        EXPECT_EQ(m_run.m_strResult.toStdString(), result.toStdString());
        EXPECT_EQ(TargetRows(trial.Target()), expected);
        EXPECT_EQ(Joined(JournalEntries()),
                  Joined({S("续传记录") + path + testCase.entry + S("，已改名为") + path + S(".set-aside-2")}));
        EXPECT_FALSE(FileExists(path));
        EXPECT_EQ(FileBytes(path + S(".set-aside")), QByteArray("earlier"));
        if (!testCase.content.isEmpty())
            EXPECT_EQ(FileBytes(path + S(".set-aside-2")), testCase.content);
        else
            EXPECT_TRUE(QFileInfo(path + S(".set-aside-2")).isSymLink() || FileExists(path + S(".set-aside-2")));
        EXPECT_EQ(m_notices.Lines(), QStringList());
    }

    // The user picks another export for the killed run's target: the run
    // says so, naming the interrupted source, and changes nothing; the
    // journal stays as it was.
    const QString other = killed.dir.File(QStringLiteral("other.gdb"));
    ASSERT_TRUE(QFile::copy(m_site.SourcePath(), other));
    ChangeTarget(other, QStringLiteral("create table notes (x text);"));
    const QStringList killedRows = TargetRows(killed.Target());
    m_log.Clear();
    m_run.m_strSource = other;
    m_run.m_strTarget = killed.Target();
    m_run.m_bBusy = 1;
    RunMigration(m_run);
    EXPECT_FALSE(m_run.m_bResumed);
    EXPECT_FALSE(m_run.m_bSucceeded);
    // As the run shows paths: with the system's separators.
    const QString killedSource = QDir::toNativeSeparators(QFileInfo(killed.Source()).canonicalFilePath());
    EXPECT_EQ(m_run.m_strInterruptedSource, killedSource);
    EXPECT_EQ(m_run.m_strResult.toStdString(),
              FormatMessage(128, {killedSource, RunJournalPath(killed.Target())}).toStdString());
    EXPECT_EQ(
        JournalEntries(),
        QStringList{S("续传记录") + RunJournalPath(killed.Target()) + S("属于另一个源数据库，保留该记录，本次不导入")});
    EXPECT_EQ(FileBytes(RunJournalPath(killed.Target())), journal);
    EXPECT_EQ(TargetRows(killed.Target()), killedRows);

    // The right export then finishes the migration as one uninterrupted run.
    m_log.Clear();
    RunAndExpectResumed(killed, result, expected);
}

// Each entry of a journal is judged against the target on its own: a device
// that still stands under its id and tag is this migration's, whatever became
// of the rest, and a completed table that the target no longer holds whole is
// read again. The run then ends as an uninterrupted run would.
TEST_F(ResumeTest, EachJournalEntryIsJudgedOnItsOwn)
{
    const auto [result, expected] = CleanRun();
    // What a second run after the migration says.
    struct_trial twice;
    Copy(twice);
    Run(twice);
    Run(twice);
    const QString again = m_run.m_strResult;

    struct Case
    {
        const char* name;
        std::function<void(const struct_trial&)> change; // after the kill
        bool sameRows;                                   // the target ends as the uninterrupted run's
        QStringList entries;                             // the run-log entries that name what was dropped
    };
    const QList<Case> cases = {
        {"history.db3 restored from the run's own backup",
         [](const struct_trial& trial) {
             const QStringList backups =
                 QDir(trial.dir.File(QStringLiteral("backup"))).entryList({QStringLiteral("KVX2020_*")}, QDir::Dirs);
             ASSERT_EQ(backups.size(), 1);
             const QString history = TargetHistoryPath(trial.Target());
             for (const char* companion : {"", "-wal", "-shm"})
                 QFile::remove(history + QLatin1String(companion));
             ASSERT_TRUE(QFile::copy(
                 trial.dir.File(QStringLiteral("backup/") + backups.first() + QStringLiteral("/history.db3")),
                 history));
         },
         true,
         {S("中已完成的表h01i07在目标数据库的h01i07中不完整，重新导入"),
          S("中已完成的表w01i07在目标数据库的h01i07中不完整，重新导入"),
          S("中已完成的表w02i01在目标数据库的h02i01中不完整，重新导入")}},
        {"the rows of a completed table deleted",
         [](const struct_trial& trial) {
             ChangeTarget(TargetHistoryPath(trial.Target()), QStringLiteral("delete from h01i07;"));
         },
         true,
         {S("中已完成的表h01i07在目标数据库的h01i07中不完整，重新导入"),
          S("中已完成的表w01i07在目标数据库的h01i07中不完整，重新导入")}},
        // The source device of 02-20 is made anew; the other devices keep
        // their journal entries and get their history.
        {"a device re-tagged by hand",
         [](const struct_trial& trial) {
             ChangeTarget(TargetConfigPath(trial.Target()),
                          QStringLiteral("update machinfo set tag = '99-99' where tag = '02-20';"));
         },
         false,
         {S("中的设备70（02-20）在目标数据库中已是99-99，不再视为本次迁移的设备")}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        struct_trial trial;
        Copy(trial);
        ASSERT_TRUE(QDir().mkdir(trial.dir.File(QStringLiteral("backup"))));
        m_run.m_strBackupDir = trial.dir.File(QStringLiteral("backup"));
        ASSERT_TRUE(RunKilled(trial, QStringLiteral("history.db3"), 8, false));
        m_run.m_strBackupDir.clear();
        testCase.change(trial);
        m_log.Clear();

        Run(trial);
        EXPECT_TRUE(m_run.m_bSucceeded);
        EXPECT_TRUE(m_run.m_bResumed);
        EXPECT_EQ(m_run.m_strResult.toStdString(), result.toStdString());
        if (testCase.sameRows)
            EXPECT_EQ(TargetRows(trial.Target()), expected);
        QStringList entries{S("按续传记录%1继续上次中断的迁移").arg(RunJournalPath(trial.Target()))};
        for (const QString& entry : testCase.entries)
            entries.append(S("续传记录") + RunJournalPath(trial.Target()) + entry);
        EXPECT_EQ(Joined(JournalEntries()), Joined(entries));
        EXPECT_FALSE(FileExists(RunJournalPath(trial.Target())));
        EXPECT_EQ(QDir(trial.Target()).entryList({QStringLiteral("*.set-aside*")}), QStringList());

        Run(trial);
        EXPECT_EQ(m_run.m_strResult.toStdString(), again.toStdString());
    }
}

// A journal made by hand, with a valid checksum, can neither make a device a
// second time nor have a table skipped that the target does not hold.
TEST_F(ResumeTest, AHandMadeJournalNeitherDuplicatesADeviceNorSkipsATable)
{
    const auto [result, expected] = CleanRun();
    const QString duplicates =
        QStringLiteral("select tag, count(*) from machinfo group by tag having count(*) > 1 order by tag;");

    struct Case
    {
        const char* name;
        std::function<void(QJsonObject&)> change;
        QString targetChange; // SQL on the target history database
    };
    const QList<Case> cases = {
        // The target holds each tag under another id than the journal names.
        {"ids that name no device",
         [](QJsonObject& body) {
             QJsonArray devices;
             for (const QJsonValue& value : body.value(QStringLiteral("devices")).toArray()) {
                 QJsonObject device = value.toObject();
                 device.insert(QStringLiteral("id"), device.value(QStringLiteral("id")).toInteger() + 10000);
                 devices.append(device);
             }
             body.insert(QStringLiteral("devices"), devices);
         },
         QString()},
        {"a completed table whose rows are not there",
         [](QJsonObject& body) {
             QJsonArray tables;
             for (const QJsonValue& value : body.value(QStringLiteral("tables")).toArray()) {
                 QJsonObject table = value.toObject();
                 table.insert(QStringLiteral("rowid"), 0);
                 tables.append(table);
             }
             body.insert(QStringLiteral("tables"), tables);
         },
         QStringLiteral("delete from h01i07;")},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        struct_trial trial;
        Copy(trial);
        ASSERT_TRUE(RunKilled(trial, QStringLiteral("history.db3"), 8, false));
        const QString path = RunJournalPath(trial.Target());
        ASSERT_TRUE(WriteBytes(path, Resigned(FileBytes(path), testCase.change)));
        if (!testCase.targetChange.isEmpty())
            ChangeTarget(TargetHistoryPath(trial.Target()), testCase.targetChange);

        Run(trial);
        EXPECT_TRUE(m_run.m_bResumed);
        std::unique_ptr<CDBOperator> config =
            OpenDatabase(nullptr, TargetConfigPath(trial.Target()), kMustExist, kCheckExistence, kNoMessage);
        ASSERT_TRUE(config);
        // Only the export's own two devices of one tag.
        EXPECT_EQ(QueryTexts(*config, duplicates), QStringList{QStringLiteral("03-49|2")});
        config.reset();
        if (testCase.targetChange.isEmpty()) {
            // Every device stood in the target already: none is this run's.
            EXPECT_TRUE(m_run.m_strResult.startsWith(LoadMessageText(119))) << m_run.m_strResult.toStdString();
        } else {
            EXPECT_EQ(m_run.m_strResult.toStdString(), result.toStdString());
            EXPECT_EQ(TargetRows(trial.Target()), expected);
        }
    }
}

// An export made again after a kill (one history row more) is not the source
// the journal names. The run says what to do and changes nothing; asked to,
// it takes up the interrupted migration with the new export: the devices of
// the killed run stay the migration's and every table is read again.
TEST_F(ResumeTest, AnotherExportTakesUpTheInterruptedMigrationWhenAsked)
{
    struct_trial killed;
    Copy(killed);
    ASSERT_TRUE(RunKilled(killed, QStringLiteral("history.db3"), 8, false));
    const QString reexport = m_site.m_dir.File(QStringLiteral("again.gdb"));
    ASSERT_TRUE(QFile::copy(m_site.SourcePath(), reexport));
    ChangeTarget(reexport,
                 S("insert into h01i07 (his_time, his_recordinterval, his_reason, his_data, his_chan) values "
                   "('2021年1月1日0时0分', 60, '定时', '1.0;50', '1;2');"));
    ASSERT_TRUE(QFile::remove(killed.Source()));
    ASSERT_TRUE(QFile::copy(reexport, killed.Source()));

    // What the new export gives in one uninterrupted run.
    struct_trial clean;
    Copy(clean);
    ASSERT_TRUE(QFile::remove(clean.Source()));
    ASSERT_TRUE(QFile::copy(reexport, clean.Source()));
    Run(clean);
    ASSERT_TRUE(m_run.m_bSucceeded);
    const QString result = m_run.m_strResult;
    const QStringList expected = TargetRows(clean.Target());

    const QByteArray journal = FileBytes(RunJournalPath(killed.Target()));
    const QStringList killedRows = TargetRows(killed.Target());
    Run(killed);
    EXPECT_FALSE(m_run.m_bSucceeded);
    EXPECT_EQ(m_run.m_strInterruptedSource, QDir::toNativeSeparators(QFileInfo(killed.Source()).canonicalFilePath()));
    EXPECT_TRUE(m_run.m_strResult.contains(QStringLiteral("--resume-with-this-source")));
    EXPECT_EQ(FileBytes(RunJournalPath(killed.Target())), journal);
    EXPECT_EQ(TargetRows(killed.Target()), killedRows);

    m_log.Clear();
    m_run.m_bTakeOver = true;
    Run(killed);
    m_run.m_bTakeOver = false;
    EXPECT_TRUE(m_run.m_bSucceeded);
    EXPECT_TRUE(m_run.m_bResumed);
    EXPECT_TRUE(m_run.m_strInterruptedSource.isEmpty());
    EXPECT_EQ(m_run.m_strResult.toStdString(), result.toStdString());
    EXPECT_EQ(TargetRows(killed.Target()), expected);
    EXPECT_FALSE(FileExists(RunJournalPath(killed.Target())));
    EXPECT_EQ(Joined(JournalEntries()),
              Joined({S("用本次的源数据库接着完成续传记录%1中另一个源数据库（%2）的迁移")
                          .arg(RunJournalPath(killed.Target()),
                               QDir::toNativeSeparators(QFileInfo(killed.Source()).canonicalFilePath()))}));
}

// A journal of a version this program does not know is neither read nor
// set aside: the run names its version and touches nothing.
TEST_F(ResumeTest, AJournalOfAnUnknownVersionIsRefusedAndKept)
{
    struct_trial trial;
    Copy(trial);
    ASSERT_TRUE(RunKilled(trial, QStringLiteral("history.db3"), 8, false));
    const QString path = RunJournalPath(trial.Target());
    const QByteArray journal =
        Resigned(FileBytes(path), [](QJsonObject& body) { body.insert(QStringLiteral("version"), 7); });
    ASSERT_TRUE(WriteBytes(path, journal));
    const QStringList before = TargetRows(trial.Target());

    Run(trial);
    EXPECT_FALSE(m_run.m_bSucceeded);
    EXPECT_EQ(m_run.m_strResult.toStdString(), FormatMessage(141, {path, QStringLiteral("7")}).toStdString());
    EXPECT_EQ(FileBytes(path), journal);
    EXPECT_EQ(QDir(trial.Target()).entryList({QStringLiteral("*.set-aside*")}), QStringList());
    EXPECT_EQ(TargetRows(trial.Target()), before);
}
} // namespace

namespace
{
// A run that ends with 123 part-way keeps its journal, so that the run after
// the cause is mended finishes the migration.
TEST_F(ResumeTest, ARunThatFailedPartWayIsFinishedByTheNext)
{
    const auto [result, expected] = CleanRun();

    struct_trial trial;
    Copy(trial);
    ASSERT_TRUE(CSampleDatabase()
                    .Sql(QStringLiteral("create view h02i20 as select 1 as time"))
                    .WritePlain(TargetHistoryPath(trial.Target())));
    Run(trial);
    EXPECT_EQ(m_run.m_strResult, S("导入数据失败"));
    EXPECT_TRUE(FileExists(RunJournalPath(trial.Target())));
    {
        std::unique_ptr<CDBOperator> history =
            OpenDatabase(nullptr, TargetHistoryPath(trial.Target()), kMustExist, kCheckExistence, kNoMessage);
        ASSERT_TRUE(history);
        ASSERT_NE(history->Execute(QStringLiteral("drop view h02i20;")), -1);
    }
    m_notices.Clear();

    RunAndExpectResumed(trial, result, expected);
    EXPECT_EQ(m_notices.Lines(), QStringList());
}

// A dry run after a killed run shows what the resuming run will say, and
// leaves the killed run's files, its journal among them, as they are.
TEST_F(ResumeTest, ADryRunPreviewsTheResume)
{
    const QString result = CleanRun().result;

    struct_trial trial;
    Copy(trial);
    ASSERT_TRUE(RunKilled(trial, QStringLiteral("history.db3"), 6, true));
    const QMap<QString, QByteArray> before = FolderHashes(trial.dir.Path());
    ASSERT_TRUE(before.contains(QStringLiteral("database/carrowick-run.journal")));

    const CTempDir temp;
    m_run.m_strSource = trial.Source();
    m_run.m_strTarget = trial.Target();
    QString error;
    ASSERT_TRUE(DryRunMigration(m_run, temp.Path(), error)) << error.toStdString();
    EXPECT_TRUE(m_run.m_bDryRun);
    EXPECT_TRUE(m_run.m_bResumed);
    EXPECT_TRUE(m_run.m_bSucceeded);
    EXPECT_EQ(m_run.m_strResult.toStdString(), result.toStdString());
    EXPECT_EQ(FolderHashes(trial.dir.Path()), before);
    EXPECT_EQ(QDir(temp.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    m_run.m_bDryRun = false;
    Run(trial);
    EXPECT_TRUE(m_run.m_bResumed);
    EXPECT_EQ(m_run.m_strResult.toStdString(), result.toStdString());
}
} // namespace

namespace
{
// A history-only export into a target that knows its devices: killed and run
// again, the history ends as one uninterrupted run leaves it.
TEST_F(ResumeTest, AKilledHistoryOnlyRunIsFinishedToo)
{
    m_site.m_source.Sql(QStringLiteral("drop table ChannelInfo"))
        .Sql(QStringLiteral("drop table machinfo"))
        .Sql(QStringLiteral("drop table warehouse"));
    int id = 2;
    for (const char* tag : {"01-07", "02-01", "02-20", "03-49"})
        m_site.m_config.Row(QStringLiteral("machinfo"),
                            {{QStringLiteral("id"), id++},
                             {QStringLiteral("tag"), QLatin1String(tag)},
                             {QStringLiteral("col_interval"), QStringLiteral("60")}});
    ASSERT_TRUE(m_site.Write());

    const auto [result, expected] = CleanRun();
    ASSERT_TRUE(m_run.m_bSucceeded) << m_run.m_strResult.toStdString();

    int killedRuns = 0;
    for (const int commit : {2, 4, 7}) {
        for (const bool after : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "killed " << (after ? "after" : "before") << " history commit " << commit);
            struct_trial trial;
            Copy(trial);
            if (!RunKilled(trial, QStringLiteral("history.db3"), commit, after))
                continue;
            ++killedRuns;
            Run(trial);
            EXPECT_TRUE(m_run.m_bResumed);
            EXPECT_EQ(m_run.m_strResult.toStdString(), result.toStdString());
            EXPECT_EQ(TargetRows(trial.Target()), expected);
            EXPECT_FALSE(FileExists(RunJournalPath(trial.Target())));
        }
    }
    EXPECT_GE(killedRuns, 4);
}

// A run never writes to a target what its journal cannot know: when the
// journal cannot be written, the run stops before its next write and says so
// on screen, naming the journal and the reason; what it wrote until then is
// finished by the next run.
TEST_F(ResumeTest, ARunWhoseJournalCannotBeWrittenStopsBeforeItsNextWrite)
{
    const auto [result, expected] = CleanRun();

    struct Case
    {
        const char* name;
        int renames; // the journal writes that succeed
    };
    for (const Case& testCase : {Case{"the first write", 0}, Case{"a write part-way", 2}}) {
        SCOPED_TRACE(testCase.name);
        struct_trial trial;
        Copy(trial);
        // Encrypted and made before the run, so the renames that fail are the
        // journal's (and the report's).
        ASSERT_TRUE(OpenDatabase(nullptr, trial.Source(), kMustExist, kCheckExistence, kNoMessage));
        ASSERT_TRUE(OpenDatabase(nullptr, TargetConfigPath(trial.Target()), kMustExist, kCheckExistence, kNoMessage));
        ASSERT_TRUE(
            OpenDatabase(nullptr, TargetHistoryPath(trial.Target()), kCreateWhenMissing, kCheckExistence, kNoMessage));
        const QStringList before = TargetRows(trial.Target());
        int renames = 0;
        {
            CScopedProcessSettings failingRenames;
            failingRenames.SetFileChangeHook(
                [&](FileChange change) { return change != FileChange::Rename || ++renames <= testCase.renames; });
            m_log.Clear();
            Run(trial);
        }
        const QString path = RunJournalPath(trial.Target());
        EXPECT_FALSE(m_run.m_bSucceeded);
        EXPECT_EQ(m_run.m_strResult.toStdString(), FormatMessage(140, {path, S("写入或改名失败")}).toStdString());
        EXPECT_EQ(Joined(JournalEntries()), Joined({S("续传记录%1无法写入：写入或改名失败").arg(path)}));
        if (testCase.renames == 0) {
            EXPECT_EQ(TargetRows(trial.Target()), before);
            EXPECT_FALSE(FileExists(path));
        } else {
            EXPECT_NE(TargetRows(trial.Target()), before);
            EXPECT_TRUE(FileExists(path));
        }
        m_log.Clear();
        Run(trial);
        EXPECT_EQ(m_run.m_bResumed, testCase.renames > 0);
        EXPECT_EQ(m_run.m_strResult.toStdString(), result.toStdString());
        EXPECT_EQ(TargetRows(trial.Target()), expected);
    }
}

// The report of the run that finishes a migration is on disk before the
// journal goes, and the journal then names it: a run killed in between is
// followed by one that says the migration is complete and where its report
// is. Without that report the migration is simply finished once more.
TEST_F(ResumeTest, AMigrationKilledAfterItsReportIsNamedComplete)
{
    const auto [result, expected] = CleanRun();

    for (const bool reportKept : {true, false}) {
        SCOPED_TRACE(reportKept ? "report kept" : "report lost");
        struct_trial trial;
        Copy(trial);
        // Encrypted before the run, so that the first removal is the journal's.
        ASSERT_TRUE(OpenDatabase(nullptr, trial.Source(), kMustExist, kCheckExistence, kNoMessage));
        ASSERT_TRUE(OpenDatabase(nullptr, TargetConfigPath(trial.Target()), kMustExist, kCheckExistence, kNoMessage));
        // Killed at the first removal of a file.
        ASSERT_TRUE(RunKilledMigration(trial.Source(), trial.Target(), QString(), QString(), 0, false));
        const QString path = RunJournalPath(trial.Target());
        const QJsonObject journal = QJsonDocument::fromJson(FileBytes(path)).object();
        ASSERT_TRUE(journal.value(QStringLiteral("finished")).toBool()) << FileBytes(path).toStdString();
        const QString report = journal.value(QStringLiteral("report")).toString();
        ASSERT_TRUE(QFileInfo(report).isFile()) << report.toStdString();
        ASSERT_EQ(TargetRows(trial.Target()), expected);
        if (!reportKept)
            ASSERT_TRUE(QFile::remove(report));

        Run(trial);
        EXPECT_TRUE(m_run.m_bSucceeded);
        EXPECT_EQ(m_run.m_strResult.toStdString(),
                  reportKept ? FormatMessage(142, {QDir::toNativeSeparators(report)}).toStdString()
                             : result.toStdString());
        EXPECT_EQ(m_run.m_bResumed, !reportKept);
        EXPECT_EQ(TargetRows(trial.Target()), expected);
        EXPECT_FALSE(FileExists(path));
    }
}

namespace
{
// The parts of a report that say what the migration did.
QJsonObject WhatWasDone(const QString& reportPath)
{
    QJsonObject report = QJsonDocument::fromJson(FileBytes(reportPath)).object();
    QJsonObject done;
    for (const char* part : {"channels", "departments", "devices", "history"})
        done.insert(QLatin1String(part), report.value(QLatin1String(part)));
    return done;
}
} // namespace

// The report of the run that finishes an interrupted migration accounts for
// the whole migration, as the report of one uninterrupted run does, and says
// that it was resumed and after how many runs.
TEST_F(ResumeTest, TheFinishingReportAccountsForTheWholeMigration)
{
    CleanRun();
    const QJsonObject expected = WhatWasDone(m_run.m_strReportWritten);
    ASSERT_GT(expected.value(QStringLiteral("channels")).toObject().value(QStringLiteral("imported")).toInt(), 0);

    struct struct_kill
    {
        const char* file;
        int commit;
    };
    struct Case
    {
        const char* name;
        QList<struct_kill> kills; // one run killed after each
    };
    const QList<Case> cases = {
        {"killed after the channels", {{"kvx2020_main.db3", 1}}},
        {"killed in the history import", {{"history.db3", 8}}},
        {"killed twice", {{"kvx2020_main.db3", 3}, {"history.db3", 4}}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        struct_trial trial;
        Copy(trial);
        int killedRuns = 0;
        for (const struct_kill& kill : testCase.kills)
            killedRuns += RunKilled(trial, QLatin1String(kill.file), kill.commit, true) ? 1 : 0;
        ASSERT_EQ(killedRuns, testCase.kills.size());
        Run(trial);
        ASSERT_TRUE(m_run.m_bResumed);
        const QJsonObject report = QJsonDocument::fromJson(FileBytes(m_run.m_strReportWritten)).object();
        const QJsonObject resultPart = report.value(QStringLiteral("result")).toObject();
        EXPECT_TRUE(resultPart.value(QStringLiteral("resumed")).toBool());
        EXPECT_EQ(resultPart.value(QStringLiteral("earlier_runs")).toInt(), killedRuns);
        EXPECT_EQ(QJsonDocument(WhatWasDone(m_run.m_strReportWritten)).toJson().toStdString(),
                  QJsonDocument(expected).toJson().toStdString());
    }
}
} // namespace
