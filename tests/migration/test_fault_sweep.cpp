// Every file-changing call of a migration may fail: a clean run of a small
// installation counts its calls, then each call in turn fails with each of
// three errors, once and for good, on fresh copies of the installation. What
// the failed run leaves must be whole, and the next run must finish it.

#include "MigrationFixture.h"

#include "support/FaultVfs.h"
#include "support/RecordingRunLog.h"
#include "support/TestText.h"

#include "db/DBSqlite3.h"
#include "db/SqlText.h"
#include "db/Utf8.h"
#include "messages/Messages.h"
#include "migration/MigrationRun.h"
#include "platform/FileOps.h"
#include "support/RecordingNotices.h"
#include "support/ScopedProcessSettings.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#ifndef KSWEEP_PAGE_SIZE
#define KSWEEP_PAGE_SIZE "65536"
#endif

namespace
{
const QString kSourceName = QStringLiteral("source.gdb");
const QString kConfigName = QStringLiteral("kvx2020_main.db3");
const QString kHistoryName = QStringLiteral("history.db3");
const QString kBackupFolder = QStringLiteral("backup/KVX2020_20190305080709");

// Rows of a per-device history table, and the rows of each of its batches
// in the sweep: three batches, so that failures fall between two batches of
// one table without a table of the size of a shipped batch.
constexpr int kHistoryRowsPerDevice = 1500;
constexpr int kHistoryBatchRows = 500;

// Every row of every table, each table's rows sorted; sqlite_sequence included.
using DatabaseDump = QMap<QString, QStringList>;

// The number of rows of each table, sqlite_sequence left out (SQLite tells
// no hook about its rows).
using RowCounts = QMap<QString, int>;

RowCounts CountsOf(const DatabaseDump& dump)
{
    RowCounts counts;
    for (auto it = dump.cbegin(); it != dump.cend(); ++it) {
        if (!it.key().startsWith(QStringLiteral("sqlite_")) && !it.value().isEmpty())
            counts[it.key()] = static_cast<int>(it.value().size());
    }
    return counts;
}

// The rows of `after` beyond those of `before`, table by table (a table that
// lost rows shows a negative number).
RowCounts Added(const RowCounts& before, const RowCounts& after)
{
    RowCounts added;
    QSet<QString> tables;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        tables.insert(it.key());
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        tables.insert(it.key());
    for (const QString& table : tables) {
        const int change = after.value(table) - before.value(table);
        if (change != 0)
            added[table] = change;
    }
    return added;
}

// A database file as a reader with the key sees it. `whole` is false when
// it does not open with the key or fails its integrity check.
struct struct_file_state
{
    bool exists = false;
    bool plain = false; // starts like an unencrypted SQLite file
    bool whole = false;
    QString problem; // what the integrity check or the open said
    DatabaseDump dump;
};

// Reads a database with the key, or a plain file without one (it stays
// plain).
struct_file_state ReadDatabase(const QString& path)
{
    struct_file_state state;
    state.exists = QFileInfo::exists(path);
    if (!state.exists)
        return state;
    state.plain = IsPlainSqliteFile(path);
    CDBSqlite3 db(nullptr, path);
    db.m_bUseKey = state.plain ? 0 : 1;
    db.m_nReportMode = -1;
    const QStringList check = QueryTexts(db, QStringLiteral("pragma integrity_check;"));
    state.whole = check == QStringList{QStringLiteral("ok")};
    if (!state.whole) {
        state.problem = check.isEmpty() ? QStringLiteral("does not open with the key") : check.join(QLatin1Char(' '));
        return state;
    }
    const QStringList tables =
        QueryTexts(db, QStringLiteral("select name from sqlite_master where type='table' order by name;"));
    for (const QString& table : tables) {
        // A device's creation time is the wall clock's: it differs from run to run.
        QStringList columns;
        for (const QString& column :
             QueryTexts(db, QStringLiteral("select name from pragma_table_info(%1);").arg(SqlLiteral(table)))) {
            columns.append(column == QStringLiteral("create_date")
                               ? QStringLiteral("'-'")
                               : QStringLiteral("quote(%1)").arg(SqlIdentifier(column)));
        }
        // One text per table, put together by SQLite: much quicker than a
        // recordset of every row.
        const QStringList rows = QueryTexts(db,
                                            QStringLiteral("select count(*), group_concat(r, char(10)) from "
                                                           "(select %1 as r from %2 order by r);")
                                                .arg(columns.join(QStringLiteral("||'|'||")), SqlIdentifier(table)));
        if (rows.size() != 1) {
            state.whole = false;
            state.problem = QStringLiteral("cannot read ") + table;
            return state;
        }
        const qsizetype bar = rows[0].indexOf(QLatin1Char('|'));
        state.dump[table] =
            rows[0].left(bar) == QStringLiteral("0") ? QStringList() : rows[0].mid(bar + 1).split(QLatin1Char('\n'));
    }
    return state;
}

// Where two dumps differ first, for a failure message.
std::string Difference(const DatabaseDump& actual, const DatabaseDump& expected)
{
    QSet<QString> tables;
    for (auto it = actual.cbegin(); it != actual.cend(); ++it)
        tables.insert(it.key());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        tables.insert(it.key());
    for (const QString& table : tables) {
        const QStringList have = actual.value(table);
        const QStringList want = expected.value(table);
        if (have == want)
            continue;
        for (qsizetype i = 0; i < std::max(have.size(), want.size()); ++i) {
            const QString a = i < have.size() ? have[i] : QStringLiteral("<none>");
            const QString b = i < want.size() ? want[i] : QStringLiteral("<none>");
            if (a != b) {
                return QStringLiteral("%1: %2 rows, %3 expected; row %4 is %5, expected %6")
                    .arg(table)
                    .arg(have.size())
                    .arg(want.size())
                    .arg(i)
                    .arg(a, b)
                    .toStdString();
            }
        }
    }
    return "the same";
}

bool CopyFolder(const QString& from, const QString& to)
{
    const QDir source(from);
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& entry : source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() ? !CopyFolder(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

// The commits of a run, as the rows each adds to its file: SQLite's update
// hook counts the rows of each transaction, its commit hook takes them as
// what the commit writes, and the write-ahead log's hook, called only once
// the commit is in the log, adds them to the file's total. Installed on every
// connection the library opens while it lives; the target files are in WAL
// mode, so each of their commits is seen.
class CCommitRecorder
{
public:
    CCommitRecorder()
    {
        Current() = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&CCommitRecorder::Attach));
    }
    ~CCommitRecorder()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&CCommitRecorder::Attach));
        Current() = nullptr;
    }
    CCommitRecorder(const CCommitRecorder&) = delete;
    CCommitRecorder& operator=(const CCommitRecorder&) = delete;

    // For each file name, the rows added by the run after each of its commits.
    std::map<QString, std::vector<RowCounts>> m_commits;

    // The rows the run's commits added to a file so far.
    RowCounts Committed(const QString& file) const
    {
        const auto it = m_commits.find(file);
        return it == m_commits.end() || it->second.empty() ? RowCounts() : it->second.back();
    }

    // The same with the last commit that was tried, whether or not it was
    // told to have reached the log: a commit whose flush failed may still be
    // whole in the log, and SQLite then reads it as committed.
    RowCounts Attempted(const QString& file) const
    {
        const auto it = m_attempts.find(file);
        return it == m_attempts.end() ? Committed(file) : it->second;
    }

private:
    static CCommitRecorder*& Current()
    {
        static CCommitRecorder* current = nullptr;
        return current;
    }

    static int Attach(sqlite3* db, char**, const sqlite3_api_routines*)
    {
        sqlite3_update_hook(db, &CCommitRecorder::OnUpdate, db);
        sqlite3_commit_hook(db, &CCommitRecorder::OnCommit, db);
        sqlite3_rollback_hook(db, &CCommitRecorder::OnRollback, db);
        return SQLITE_OK;
    }
    static void OnUpdate(void* context, int operation, const char* schema, const char* table, sqlite3_int64)
    {
        if (!Current() || std::string(schema) != "main")
            return;
        int& count = Current()->m_pending[static_cast<sqlite3*>(context)][QString::fromUtf8(table)];
        if (operation == SQLITE_INSERT)
            ++count;
        else if (operation == SQLITE_DELETE)
            --count;
    }
    static int OnCommit(void* context)
    {
        if (Current()) {
            auto* db = static_cast<sqlite3*>(context);
            Current()->m_committing[db] = Current()->m_pending[db];
            Current()->m_pending.erase(db);
            const QString file = FileOf(db);
            Current()->m_attempts[file] = Sum(Current()->Committed(file), Current()->m_committing[db]);
            // The library sets its own log hook after the extensions have run
            // on a new connection; this one takes its place on first commit.
            sqlite3_wal_hook(db, &CCommitRecorder::OnWal, nullptr);
        }
        return 0;
    }
    static void OnRollback(void* context)
    {
        if (Current()) {
            Current()->m_pending.erase(static_cast<sqlite3*>(context));
            Current()->m_committing.erase(static_cast<sqlite3*>(context));
        }
    }
    static int OnWal(void*, sqlite3* db, const char* schema, int frames)
    {
        // What the library's own hook does: a checkpoint once the log holds
        // its default number of pages.
        if (frames >= 1000)
            sqlite3_wal_checkpoint(db, schema);
        if (!Current() || std::string(schema) != "main")
            return SQLITE_OK;
        const QString file = FileOf(db);
        Current()->m_commits[file].push_back(Sum(Current()->Committed(file), Current()->m_committing[db]));
        Current()->m_committing.erase(db);
        Current()->m_attempts.erase(file);
        return SQLITE_OK;
    }

    static QString FileOf(sqlite3* db)
    {
        return QFileInfo(QString::fromUtf8(sqlite3_db_filename(db, "main"))).fileName();
    }

    static RowCounts Sum(RowCounts total, const RowCounts& added)
    {
        for (auto it = added.cbegin(); it != added.cend(); ++it) {
            total[it.key()] += it.value();
            if (total[it.key()] == 0)
                total.remove(it.key());
        }
        return total;
    }

    std::map<sqlite3*, RowCounts> m_pending;    // rows of each connection's open transaction
    std::map<sqlite3*, RowCounts> m_committing; // rows of its commit under way
    std::map<QString, RowCounts> m_attempts;    // a file's rows with its last commit not told to have landed
};

// Where the sweep's folders go: a memory file system where the system has
// one, since each case writes, flushes and removes a few dozen files.
QString SweepFolderParent()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    return shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
}

// The installation the sweep migrates, made once per process: a plain
// old-edition export with two supported devices of 1500 history rows each,
// and an encrypted 2021-edition target that already holds the history of a
// device of its own.
class FaultSweepTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        InstallFaultVfs();
        g_pSettings = new CScopedProcessSettings;
        g_pSettings->SetPreparedBatchRows(kHistoryBatchRows);
        // What fails is the file write under the encryption, not the page above it.
        ASSERT_STREQ(sqlite3_vfs_find(nullptr)->zName, "multipleciphers-carrowick-fault");
        g_pTemplate = new CTempDir(SweepFolderParent());
        g_pReference = new CTempDir(SweepFolderParent());
    }
    static void TearDownTestSuite()
    {
        delete g_pSettings;
        g_pSettings = nullptr;
        delete g_pReference;
        delete g_pTemplate;
        g_pReference = nullptr;
        g_pTemplate = nullptr;
    }

    FaultSweepTest()
    {
        m_settings.SetClock([] { return QDateTime(QDate(2019, 3, 5), QTime(8, 7, 9)); });
        m_settings.SetBusyWait([] {});
    }

    static CSampleDatabase SweepSource()
    {
        CSampleDatabase source = SmallExport();
        source.Row(QStringLiteral("machinfo"), OldEditionDevice(3, 1, S("二号库"), S("二号库"), 3, 2));
        source.Table(OldEditionHistoryTableSql(QStringLiteral("h03i02")));
        // Minutes from 2020-01-01 00:00, one a row, as the old program writes them.
        for (const QString& table : {QStringLiteral("h03i01"), QStringLiteral("h03i02")}) {
            source.Sql(QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i < %1) "
                                      "insert into %2 (his_time, his_recordinterval, his_reason, his_data, his_chan) "
                                      "select printf('2020年1月%d日%d时%d分', 1 + i / 1440, (i / 60) % 24, i % 60), "
                                      "300, '定时记录', printf('%d.%d;%d.5', i % 40, i % 10, 50 + i % 30), '1;2' "
                                      "from n;")
                           .arg(kHistoryRowsPerDevice - 1)
                           .arg(table));
        }
        return source;
    }

    static CSampleDatabase SweepHistory()
    {
        CSampleDatabase history;
        history.Table(QStringLiteral("create table h01i01 (time datetime primary key, data varchar(200), "
                                     "reason varchar(50), status int(1), his_interval integer, solve varchar(200), "
                                     "solve_time datetime, solve_user varchar(50), lnglat varchar(50), "
                                     "mars varchar(50))"));
        for (int i = 0; i < 20; ++i) {
            history.Row(
                QStringLiteral("h01i01"),
                {{QStringLiteral("time"), QStringLiteral("2018-06-01 10:%1:00").arg(i, 2, 10, QLatin1Char('0'))},
                 {QStringLiteral("data"), QStringLiteral("1:3.5;2:55.0")},
                 {QStringLiteral("reason"), S("定时记录")},
                 {QStringLiteral("status"), 0},
                 {QStringLiteral("his_interval"), 300}});
        }
        return history;
    }

    // Gives a plain file large pages: the same rows in fewer pages make
    // fewer calls to fail, so that the sweep stays short.
    static bool UseLargePages(const QString& path)
    {
        sqlite3* db = nullptr;
        bool ok = sqlite3_open_v2(ToUtf8(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                  sqlite3_exec(db,
                               "pragma journal_mode=delete; pragma page_size=" KSWEEP_PAGE_SIZE "; vacuum;",
                               nullptr,
                               nullptr,
                               nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return ok;
    }

    // Writes the installation into `dir`: plain source, encrypted target.
    bool WriteInstallation(const QString& dir)
    {
        CMigrationFixture fixture;
        fixture.m_source = SweepSource();
        if (!fixture.Write() || !CopyFolder(fixture.m_dir.Path(), dir))
            return false;
        if (!SweepHistory().WritePlain(dir + QStringLiteral("/database/") + kHistoryName))
            return false;
        for (const QString& path :
             {dir + QLatin1Char('/') + kSourceName, Database(dir, kConfigName), Database(dir, kHistoryName)}) {
            if (!UseLargePages(path))
                return false;
        }
        m_settings.SetConfigIniPath(dir + QStringLiteral("/config.ini"));
        for (const QString& name : {kConfigName, kHistoryName}) {
            if (!OpenDatabase(
                    nullptr, dir + QStringLiteral("/database/") + name, kMustExist, kCheckExistence, kNoMessage))
                return false;
        }
        return QDir().mkpath(dir + QStringLiteral("/backup"));
    }

    // One run on the installation in `dir`, with a backup unless told not to.
    static MigrationRun& Run(const QString& dir, bool backup)
    {
        static MigrationRun run;
        run.m_strSource = dir + QLatin1Char('/') + kSourceName;
        run.m_strTarget = dir + QStringLiteral("/database");
        run.m_strBackupDir = backup ? dir + QStringLiteral("/backup") : QString();
        run.m_strReportPath = dir + QStringLiteral("/report.json");
        run.m_bBusy = 1;
        RunMigration(run);
        return run;
    }

    static QString Database(const QString& dir, const QString& name)
    {
        return dir + QStringLiteral("/database/") + name;
    }

    // What the sweep compares against, from one clean run.
    struct struct_reference
    {
        DatabaseDump source_rows;   // its rows
        DatabaseDump config_before; // the target before the run
        DatabaseDump history_before;
        DatabaseDump config_after; // the target after a clean run
        DatabaseDump history_after;
        std::map<QString, std::vector<RowCounts>> commits; // rows added by each commit, per target file
        QStringList calls;                                 // the clean run's file-changing calls
        QString result;                                    // the clean run's result text
    };

    bool MakeReference(struct_reference& reference)
    {
        const QString dir = g_pTemplate->Path();
        if (!WriteInstallation(dir))
            return false;
        reference.config_before = ReadDatabase(Database(dir, kConfigName)).dump;
        reference.history_before = ReadDatabase(Database(dir, kHistoryName)).dump;

        const QString clean = g_pReference->Path();
        if (!CopyFolder(dir, clean))
            return false;
        {
            CCommitRecorder recorder;
            CScopedFaults counting(FaultPlan{}, true);
            MigrationRun& run = Run(clean, true);
            reference.result = run.m_strResult;
            if (!run.m_bSucceeded)
                return false;
            reference.calls = counting.Descriptions();
            reference.commits = recorder.m_commits;
        }
        const struct_file_state source = ReadDatabase(clean + QLatin1Char('/') + kSourceName);
        reference.source_rows = source.dump;
        reference.config_after = ReadDatabase(Database(clean, kConfigName)).dump;
        reference.history_after = ReadDatabase(Database(clean, kHistoryName)).dump;
        return source.whole && !reference.config_after.isEmpty() && !reference.history_after.isEmpty();
    }

    static CScopedProcessSettings* g_pSettings; // the prepared-batch rows
    static CTempDir* g_pTemplate;               // the installation before any run
    static CTempDir* g_pReference;              // the same after a clean run

    CScopedProcessSettings m_settings;
    CScopedRecordingNotices m_notices;
    CRecordingRunLog m_log;
};

CScopedProcessSettings* FaultSweepTest::g_pSettings = nullptr;
CTempDir* FaultSweepTest::g_pTemplate = nullptr;
CTempDir* FaultSweepTest::g_pReference = nullptr;

// A target file after a failed run: whole, keyed, and its state before the
// run plus the rows of the run's own commits that reached the log, nothing
// else: no part of a batch that did not commit.
void ExpectWholeCommits(const QString& path,
                        const DatabaseDump& before,
                        const DatabaseDump& after,
                        const RowCounts& committed,
                        const RowCounts& attempted)
{
    SCOPED_TRACE(path.toStdString());
    const struct_file_state state = ReadDatabase(path);
    ASSERT_TRUE(state.exists);
    ASSERT_FALSE(state.plain) << "the target file lost its encryption";
    ASSERT_TRUE(state.whole) << state.problem.toStdString();
    const RowCounts added = Added(CountsOf(before), CountsOf(state.dump));
    const auto text = [](const RowCounts& counts) {
        QStringList parts;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            parts.append(QStringLiteral("%1+%2").arg(it.key()).arg(it.value()));
        return parts.join(QLatin1Char(' ')).toStdString();
    };
    EXPECT_TRUE(added == committed || added == attempted)
        << "rows added: " << text(added) << "; committed: " << text(committed) << "; tried: " << text(attempted);
    for (auto it = state.dump.cbegin(); it != state.dump.cend(); ++it) {
        if (it.key() == QStringLiteral("sqlite_sequence"))
            continue;
        const QStringList known = before.value(it.key()) + after.value(it.key());
        const QSet<QString> knownRows(known.cbegin(), known.cend());
        for (const QString& row : it.value()) {
            if (!knownRows.contains(row)) {
                ADD_FAILURE() << it.key().toStdString() << " holds a row of neither state: " << row.toStdString();
                break;
            }
        }
    }
}

// Which calls of the sweep this process takes: FAULT_SWEEP_SHARD of
// FAULT_SWEEP_SHARDS, so that CTest can run parts side by side.
bool InShard(int k)
{
    const char* shard = std::getenv("FAULT_SWEEP_SHARD");
    const char* shards = std::getenv("FAULT_SWEEP_SHARDS");
    if (!shard || !shards || std::atoi(shards) < 1)
        return true;
    return (k - 1) % std::atoi(shards) == std::atoi(shard);
}

TEST_F(FaultSweepTest, EveryFailingCallLeavesWholeFilesAndASecondRunFinishes)
{
    struct_reference reference;
    ASSERT_TRUE(MakeReference(reference));
    const int calls = static_cast<int>(reference.calls.size());
    ASSERT_GT(calls, 0);
    // Several commits into the history file (its tables made, then their
    // batches), so that a failure can fall between two.
    ASSERT_GE(reference.commits[kHistoryName].size(), 4u);
    // Each history table the run makes is filled by three commits or more.
    const RowCounts historyAdded = Added(CountsOf(reference.history_before), CountsOf(reference.history_after));
    ASSERT_EQ(historyAdded.size(), 2);
    for (auto it = historyAdded.cbegin(); it != historyAdded.cend(); ++it) {
        int fillingCommits = 0;
        int rowsBefore = 0;
        for (const RowCounts& commit : reference.commits[kHistoryName]) {
            fillingCommits += commit.value(it.key()) != rowsBefore;
            rowsBefore = commit.value(it.key());
        }
        EXPECT_GE(fillingCommits, 3) << it.key().toStdString();
    }
    std::printf("file-changing calls of a clean run: %d\n", calls);

    QElapsedTimer timer;
    timer.start();
    int cases = 0;
    int failedCases = 0;
    int betweenBatches = 0; // failed runs that left a history table with some of its batches
    constexpr int kFailedCasesShown = 5;
    for (int k = 1; k <= calls; ++k) {
        if (!InShard(k))
            continue;
        for (const int error : FaultErrors()) {
            for (const bool persistent : {false, true}) {
                const QString name = QStringLiteral("k=%1 %2 %3 (%4)")
                                         .arg(k)
                                         .arg(FaultErrorName(error),
                                              persistent ? QStringLiteral("persistent") : QStringLiteral("once"),
                                              reference.calls[k - 1]);
                SCOPED_TRACE(name.toStdString());
                ++cases;
                const CTempDir dir(SweepFolderParent());
                ASSERT_TRUE(CopyFolder(g_pTemplate->Path(), dir.Path()));
                m_notices.Clear();
                m_log.Clear();

                bool succeeded = false;
                QString result;
                RowCounts configCommitted;
                RowCounts historyCommitted;
                RowCounts configAttempted;
                RowCounts historyAttempted;
                {
                    CCommitRecorder recorder;
                    CScopedFaults faults(FaultPlan{k, error, persistent});
                    MigrationRun& run = Run(dir.Path(), true);
                    succeeded = run.m_bSucceeded;
                    result = run.m_strResult;
                    EXPECT_GT(faults.Failed(), 0) << "call " << k << " was never made";
                    configCommitted = recorder.Committed(kConfigName);
                    historyCommitted = recorder.Committed(kHistoryName);
                    configAttempted = recorder.Attempted(kConfigName);
                    historyAttempted = recorder.Attempted(kHistoryName);
                }

                // What the user is told names the failure: an error text read
                // after another call has replaced it says "not an error".
                for (const QString& line : m_notices.Lines())
                    EXPECT_FALSE(line.contains(QStringLiteral("not an error"))) << line.toStdString();

                // A failure that passes leaves no half-made copy behind (one that
                // lasts may: removing the copy fails too).
                if (!persistent) {
                    for (const QString& leftover :
                         QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden) +
                             QDir(Database(dir.Path(), QString())).entryList(QDir::Files | QDir::Hidden) +
                             QDir(dir.File(kBackupFolder)).entryList(QDir::Files | QDir::Hidden)) {
                        EXPECT_FALSE(leftover.contains(QStringLiteral(".partial")) ||
                                     leftover.contains(QStringLiteral(".encrypting")))
                            << "left behind: " << leftover.toStdString();
                    }
                }

                // The run says it failed, or it succeeded with everything there.
                const struct_file_state config = ReadDatabase(Database(dir.Path(), kConfigName));
                const struct_file_state history = ReadDatabase(Database(dir.Path(), kHistoryName));
                if (succeeded) {
                    EXPECT_EQ(result, reference.result);
                    EXPECT_TRUE(config.dump == reference.config_after)
                        << "success with the configuration incomplete: "
                        << Difference(config.dump, reference.config_after);
                    EXPECT_TRUE(history.dump == reference.history_after)
                        << "success with history missing: " << Difference(history.dump, reference.history_after);
                } else {
                    const QStringList failures = {LoadMessageText(111), LoadMessageText(116), LoadMessageText(123)};
                    // A journal that cannot be written stops the run, named with the reason.
                    const QString journalFailure =
                        FormatMessage(140, {RunJournalPath(dir.File(QStringLiteral("database"))), QString()})
                            .section(QStringLiteral("（）"), 0, 0) +
                        QStringLiteral("（");
                    EXPECT_TRUE(failures.contains(result) || result.startsWith(journalFailure))
                        << "failure result: " << result.toStdString();
                    const RowCounts added = Added(CountsOf(reference.history_before), CountsOf(history.dump));
                    for (auto it = historyAdded.cbegin(); it != historyAdded.cend(); ++it) {
                        if (added.value(it.key()) > 0 && added.value(it.key()) < it.value()) {
                            ++betweenBatches;
                            break;
                        }
                    }
                }

                // The source is the plain file it was, or encrypted with every row.
                // (Its journal mode may have been changed back from WAL for the copy.)
                const struct_file_state source = ReadDatabase(dir.File(kSourceName));
                EXPECT_TRUE(source.whole) << "source: " << source.problem.toStdString();
                EXPECT_TRUE(source.dump == reference.source_rows)
                    << "the source lost rows: " << Difference(source.dump, reference.source_rows);

                // Backup copies that exist are whole copies of the target before the run.
                for (const auto& [fileName, before] : {std::pair{kConfigName, reference.config_before},
                                                       std::pair{kHistoryName, reference.history_before}}) {
                    const QString copy = dir.File(kBackupFolder + QLatin1Char('/') + fileName);
                    if (!QFileInfo::exists(copy))
                        continue;
                    const struct_file_state state = ReadDatabase(copy);
                    EXPECT_TRUE(state.whole && !state.plain)
                        << "backup " << fileName.toStdString() << ": " << state.problem.toStdString();
                    EXPECT_TRUE(state.dump == before)
                        << "backup " << fileName.toStdString() << ": " << Difference(state.dump, before);
                }

                // The target: its state before the run plus whole commits.
                ExpectWholeCommits(Database(dir.Path(), kConfigName),
                                   reference.config_before,
                                   reference.config_after,
                                   configCommitted,
                                   configAttempted);
                ExpectWholeCommits(Database(dir.Path(), kHistoryName),
                                   reference.history_before,
                                   reference.history_after,
                                   historyCommitted,
                                   historyAttempted);

                // After a failure, a second run without faults finishes what
                // the first began (a run that succeeded has been checked above).
                if (!succeeded) {
                    MigrationRun& again = Run(dir.Path(), false);
                    EXPECT_TRUE(again.m_bSucceeded) << again.m_strResult.toStdString();
                    const DatabaseDump configAgain = ReadDatabase(Database(dir.Path(), kConfigName)).dump;
                    const DatabaseDump historyAgain = ReadDatabase(Database(dir.Path(), kHistoryName)).dump;
                    EXPECT_TRUE(configAgain == reference.config_after)
                        << "second run, configuration: " << Difference(configAgain, reference.config_after);
                    EXPECT_TRUE(historyAgain == reference.history_after)
                        << "second run, history: " << Difference(historyAgain, reference.history_after);
                }
                // A few broken cases say enough; the rest would repeat them.
                if (HasFailure() && ++failedCases >= kFailedCasesShown)
                    return;
            }
        }
    }
    std::printf("%d failing runs in %lld ms, %d of them between two batches of a history table\n",
                cases,
                static_cast<long long>(timer.elapsed()),
                betweenBatches);
    // The failures between two batches are what the bound above is for.
    EXPECT_GT(betweenBatches, 0);
}

} // namespace
