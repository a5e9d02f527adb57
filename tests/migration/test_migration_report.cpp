/*
 * Runs the migration against a throwaway installation and checks the report it leaves: the JSON
 * file, the HTML page beside it, and the run log and message boxes that must agree with them. A
 * test fills or damages a fixture, writes it to disk, starts a run under a fixed clock, then reads
 * the JSON back and compares it with counts known in advance. Two further tests attach an observer
 * and check the order of the phases, stages and history progress. The remaining tests call the
 * helpers that choose and check report names, or render a page from a report built by hand,
 * without any run.
 */
#include "MigrationFixture.h"

#include "support/RecordingRunLog.h"
#include "support/TestText.h"

#include "messages/Messages.h"
#include "migration/DryRun.h"
#include "migration/MigrationRun.h"
#include "migration/ReportFiles.h"
#include "migration/ReportHtml.h"
#include "stages/RunObserver.h"
#include "support/RecordingNotices.h"
#include "support/ScopedProcessSettings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace
{
// Everything the run tells its observer, one line per event.
class CRecordingObserver : public CRunObserver
{
public:
    // Stage values as decimal text, in the order told, so a whole run compares with a list such as
    // 0, 1, 2, 3.
    QStringList m_stages;
    QList<struct_history_progress> m_progress;
    QList<std::pair<RunPhase, int>> m_phases; // with the share told
    // Number of phases told when the first stage arrived. It stays -1 if no stage is ever told,
    // which can equal no list size, so a comparison with the final phase count then fails.
    int m_nPhasesBeforeTheFirstStage = -1;

    void OnPhase(RunPhase phase, int percent) override { m_phases.append({phase, percent}); }
    void OnStage(RunStage stage) override
    {
        // The check must come before the append below: an empty list is what marks this stage as
        // the first.
        if (m_stages.isEmpty())
            m_nPhasesBeforeTheFirstStage = static_cast<int>(m_phases.size());
        m_stages.append(QString::number(static_cast<int>(stage)));
    }
    void OnHistoryProgress(const struct_history_progress& event) override { m_progress.append(event); }
};

// The fixture's installation with what a report must account for: history
// rows whose time gives no key (one NULL), a row that repeats a time, a
// channel without a kind, and a device with alarms only.
void AddReportCases(CMigrationFixture& fixture)
{
    // Adds a history row in which only the time differs from call to call, so whatever the report
    // says about these rows comes from their time alone.
    const auto history = [&](const QVariant& time) {
        fixture.m_source.Row(QStringLiteral("h03i01"),
                             {{QStringLiteral("his_time"), time},
                              {QStringLiteral("his_data"), QStringLiteral("1.0;2.0")},
                              {QStringLiteral("his_chan"), QStringLiteral("1;2")}});
    };
    // Added before the NULL row, and so the one the report is expected to quote as first_skipped;
    // the NULL after it only raises the skipped count to 2.
    history(S("坏时间"));
    history(QVariant());
    // This time has a form that does give a key, the same key as a row the fixture already holds.
    // The row is therefore counted as written but adds no row to the target table.
    history(S("2019年3月5日8时7分"));
    fixture.m_source.Row(QStringLiteral("ChannelInfo"),
                         {{QStringLiteral("id"), 3},
                          {QStringLiteral("mark"), QStringLiteral("X1")},
                          {QStringLiteral("name"), S("未知")},
                          {QStringLiteral("format"), 1}});
    // Copies the limits and intervals of device 1 and replaces the id, title and address columns,
    // so the new device passes as a supported one. Without a row of id 1 the select yields nothing
    // and no device is added.
    fixture.m_source.Sql(QStringLiteral("insert into machinfo (id, mach_channel, mach_commutype, mach_title, "
                                        "mach_listen, mach_comnum, mach_addr, mach_warehouse, mach_ColTop, "
                                        "mach_ColFloor, mach_LimitTop, mach_LimitFloor, Diff_Top, Diff_Floor, "
                                        "mach_collinter, mach_advance) select 3, mach_channel, 1, '报警探头', 0, 3, 3, "
                                        "1, mach_ColTop, mach_ColFloor, mach_LimitTop, mach_LimitFloor, Diff_Top, "
                                        "Diff_Floor, mach_collinter, 0 from machinfo where id = 1;"));
    // Only the alarm table is created for this device, no h03i03. That is why its history is
    // expected with a null source_table and zero counts while its alarms are read.
    fixture.m_source.Table(OldEditionAlarmTableSql(QStringLiteral("w03i03")));
    // Two different times, so that both alarm rows survive as separate rows in the target.
    for (const char* time : {"2020-01-01 00:00:00", "2020-01-02 00:00:00"}) {
        fixture.m_source.Row(QStringLiteral("w03i03"),
                             {{QStringLiteral("coll_time"), QString::fromLatin1(time)},
                              {QStringLiteral("coll_data"), QStringLiteral("9.0;80.0")},
                              {QStringLiteral("coll_chan"), QStringLiteral("1;2")}});
    }
}

// Holds one installation, one run and the recorders of what that run says. The same m_run serves
// every run of a test, so a report path, backup folder or observer set for one run stays in force
// for the next unless it is changed.
class MigrationReportTest : public ::testing::Test
{
protected:
    // The members are all built before this body runs, so the fixture's paths can be used here.
    // Nothing is written to disk yet: each test changes the fixture first and then calls Write().
    MigrationReportTest()
    {
        m_settings.SetConfigIniPath(m_fixture.ConfigIniPath());
        // Also the folder where a report goes when a run is given no report path of its own.
        m_settings.SetRunLogFolder(m_fixture.m_dir.File(QStringLiteral("log")));
        // The clock stands still at 2025-01-02 03:04:05, which makes names with the stamp
        // 20250102030405 predictable and gives a run the same start and finish time.
        m_settings.SetClock([] { return QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)); });
    }

    // Points the run at m_fixture and performs it. Source and target are overwritten on each call,
    // so a test that needs other paths has to call RunMigration itself; the report path, backup
    // folder and observer are left as the test set them.
    MigrationRun& Run()
    {
        m_run.m_strSource = m_fixture.SourcePath();
        m_run.m_strTarget = m_fixture.TargetDir();
        m_run.m_bBusy = 1;
        RunMigration(m_run);
        return m_run;
    }

    // Writes `fixture` with `change` made to it and points the next run at it,
    // its report to run.json in its folder.
    void Prepare(CMigrationFixture& fixture, void (*change)(CMigrationFixture&))
    {
        // The process settings still name the configuration of m_fixture; each case brings its own
        // installation and needs its own file here.
        m_settings.SetConfigIniPath(fixture.ConfigIniPath());
        // Writing comes before the change, because a change may delete or overwrite files that
        // exist only once the fixture is on disk. ASSERT_TRUE requires a function returning void
        // and ends this function, not the test that called it.
        ASSERT_TRUE(fixture.Write());
        change(fixture);
        m_run.m_strSource = fixture.SourcePath();
        m_run.m_strTarget = fixture.TargetDir();
        m_run.m_strReportPath = fixture.m_dir.File(QStringLiteral("run.json"));
    }

    // The JSON of the report the last run wrote.
    QJsonObject Report()
    {
        // EXPECT is used throughout because ASSERT cannot return from a function with a result. If
        // the file cannot be opened, the parse fails as well and an empty object comes back, so
        // the caller's own checks fail too.
        EXPECT_TRUE(m_run.m_strReportError.isEmpty()) << m_run.m_strReportError.toStdString();
        // Reads the path the run says it wrote, not the one asked for, so it works for default
        // names as well as for given ones.
        QFile file(m_run.m_strReportWritten);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << m_run.m_strReportWritten.toStdString();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        return document.object();
    }

    CScopedProcessSettings m_settings;
    CMigrationFixture m_fixture;
    // Message boxes of the run, as caption and text. The tests compare them with the report's
    // messages and, where a run must stay silent, expect none.
    CScopedRecordingNotices m_notices;
    // Entries are pairs of a step name and its text, in the order logged.
    CRecordingRunLog m_log;
    MigrationRun m_run;
};

// Gives the digest as lowercase hex, the form the report uses. A file that cannot be opened fails
// the expectation and yields the digest of no data.
QByteArray Sha256Of(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// Turns a value into text that can be compared in one piece. QJsonObject keeps its keys sorted, so
// the expected strings list them alphabetically whatever order the report was filled in. A value
// that is not an object is taken as an array, so null would come out as [].
QString Compact(const QJsonValue& value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
}

TEST_F(MigrationReportTest, CountsEveryRowOfEveryTableItRead)
{
    // The cases go into the fixture's description of the source, so they must be added before
    // Write() puts it on disk.
    AddReportCases(m_fixture);
    ASSERT_TRUE(m_fixture.Write());
    // Digest and size are taken before the run, because the run encrypts the source in place and
    // afterwards the plain file is gone.
    const QByteArray plainSha256 = Sha256Of(m_fixture.SourcePath());
    const qint64 plainBytes = QFileInfo(m_fixture.SourcePath()).size();

    Run();

    ASSERT_TRUE(m_run.m_bSucceeded) << m_run.m_strResult.toStdString();
    const QJsonObject report = Report();
    const QString folder = m_fixture.m_dir.File(QStringLiteral("log"));
    // Paths are written with the system's separators.
    EXPECT_EQ(m_run.m_strReportWritten,
              QDir::toNativeSeparators(folder + QStringLiteral("/Carrowick_report_20250102030405.json")));
    // Written by rename: nothing but the two files is left in the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("Carrowick_report_20250102030405.html"),
                           QStringLiteral("Carrowick_report_20250102030405.json")}));

    EXPECT_EQ(report[QStringLiteral("tool")].toString(), QStringLiteral("carrowick"));
    EXPECT_EQ(report[QStringLiteral("version")].toString(), QStringLiteral(CARROWICK_VERSION));
    // The offset from UTC depends on the machine's time zone, so only its shape is checked; date
    // and time come from the fixed clock.
    const QRegularExpression iso(QStringLiteral("^2025-01-02T03:04:05[+-]\\d\\d:\\d\\d$"));
    EXPECT_TRUE(iso.match(report[QStringLiteral("started")].toString()).hasMatch());
    EXPECT_TRUE(iso.match(report[QStringLiteral("finished")].toString()).hasMatch());
    EXPECT_GE(report[QStringLiteral("seconds")].toDouble(), 0.0);
    // The source as found, before the run encrypted it in place.
    const QJsonObject source = report[QStringLiteral("source")].toObject();
    EXPECT_EQ(source[QStringLiteral("path")].toString(), QDir::toNativeSeparators(m_fixture.SourcePath()));
    EXPECT_EQ(source[QStringLiteral("bytes")].toInteger(), plainBytes);
    EXPECT_EQ(source[QStringLiteral("sha256")].toString().toLatin1(), plainSha256);
    // A changed digest shows that the run did rewrite the source, so the digest in the report can
    // only have been taken before that.
    EXPECT_NE(Sha256Of(m_fixture.SourcePath()), plainSha256);
    // No backup folder was given, so the backup is present in the object but null.
    EXPECT_EQ(report[QStringLiteral("target")],
              QJsonObject({{QStringLiteral("backup"), QJsonValue::Null},
                           {QStringLiteral("path"), QDir::toNativeSeparators(m_fixture.TargetDir())}}));
    EXPECT_EQ(report[QStringLiteral("cipher")].toString(), QStringLiteral("aes128cbc"));
    // The doubled backslashes stand for the escapes JSON itself uses for a line break, since the
    // text is compared in its serialized form. The 2 in brackets after 03-01 counts the rows whose
    // time gave no key.
    EXPECT_EQ(Compact(report[QStringLiteral("result")]),
              QStringLiteral("{\"dry_run\":false,\"earlier_runs\":0,\"nothing_imported\":false,\"resumed\":false,"
                             "\"succeeded\":true,\"text\":\"%1\"}")
                  .arg(S("设备类型不符合的设备：旧记录仪\\r\\n时间无效未导入的记录：03-01(2)\\r\\n设备03-01, "
                         "03-03的历史数据导入成功\\r\\n")));

    // The three rows read split into two imported and the one of mark X1, which is also listed by
    // name with its reason.
    EXPECT_EQ(Compact(report[QStringLiteral("channels")]),
              S("{\"imported\":2,\"present\":0,\"read\":3,\"skipped\":1,"
                "\"skipped_items\":[{\"name\":\"X1\",\"reason\":\"没有找到对应关系\"}]}"));
    EXPECT_EQ(Compact(report[QStringLiteral("departments")]),
              QStringLiteral("{\"imported\":1,\"present\":0,\"read\":1,\"skipped\":0,\"skipped_items\":[]}"));
    // The ids are those of the target, not of the source: the alarm device has id 3 in the source
    // and gets 2 here. A device that is not imported has no id and an empty tag.
    EXPECT_EQ(Compact(report[QStringLiteral("devices")]),
              S("[{\"id\":1,\"name\":\"冷库探头\",\"outcome\":\"imported\",\"tag\":\"03-01\"},"
                "{\"id\":null,\"name\":\"旧记录仪\",\"outcome\":\"unsupported_type\",\"tag\":\"\"},"
                "{\"id\":2,\"name\":\"报警探头\",\"outcome\":\"imported\",\"tag\":\"03-03\"}]"));

    // Six history rows: two without a key, one repeating a time (so the
    // target holds one row fewer than were written), and one alarm row.
    const QJsonArray history = report[QStringLiteral("history")].toArray();
    ASSERT_EQ(history.size(), 2);
    // History reads 6, skips 2 and writes 4; alarms write 1 into the same target table. Five rows
    // written with one time repeated leave 4 rows, so target_rows can be smaller than the sum of
    // the written counts.
    EXPECT_EQ(Compact(history[0]),
              S("{\"alarms\":{\"complete\":true,\"first_skipped\":null,\"read\":1,\"skipped\":0,"
                "\"source_table\":\"w03i01\",\"written\":1},"
                "\"history\":{\"complete\":true,\"first_skipped\":\"坏时间\",\"read\":6,\"skipped\":2,"
                "\"source_table\":\"h03i01\",\"written\":4},"
                "\"tag\":\"03-01\",\"target_rows\":{\"after\":4,\"before\":0},\"target_table\":\"h03i01\"}"));
    // A device without a history table still counts as complete: there was nothing to read. Its
    // two target rows come from the alarms alone.
    EXPECT_EQ(Compact(history[1]),
              S("{\"alarms\":{\"complete\":true,\"first_skipped\":null,\"read\":2,\"skipped\":0,"
                "\"source_table\":\"w03i03\",\"written\":2},"
                "\"history\":{\"complete\":true,\"first_skipped\":null,\"read\":0,\"skipped\":0,"
                "\"source_table\":null,\"written\":0},"
                "\"tag\":\"03-03\",\"target_rows\":{\"after\":2,\"before\":0},\"target_table\":\"h03i03\"}"));
    // For tables read to the end, each row read is either written or skipped. A row that repeats a
    // time counts as written, so it does not upset the sum.
    for (const QJsonValue& device : history) {
        for (const char* table : {"history", "alarms"}) {
            const QJsonObject counts = device[QLatin1String(table)].toObject();
            EXPECT_EQ(counts[QStringLiteral("read")].toInteger(),
                      counts[QStringLiteral("written")].toInteger() + counts[QStringLiteral("skipped")].toInteger());
        }
    }

    // The page carries the same stamp as the JSON and lies beside it. Finding the bad time and the
    // source digest in it shows that it was made from this run's data.
    QFile html(m_fixture.m_dir.File(QStringLiteral("log/Carrowick_report_20250102030405.html")));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(html.readAll());
    EXPECT_TRUE(page.contains(S("数据迁移报告")));
    EXPECT_TRUE(page.contains(S("坏时间")));
    EXPECT_TRUE(page.contains(QString::fromLatin1(plainSha256)));
    // Self-contained: nothing to run and nothing to fetch.
    for (const char* absent : {"<script", "http:", "https:", "src=", "@import", "url("})
        EXPECT_FALSE(page.contains(QLatin1String(absent), Qt::CaseInsensitive)) << absent;
}

TEST_F(MigrationReportTest, SecondRunFindsEverythingPresentAndImportsNoHistory)
{
    ASSERT_TRUE(m_fixture.Write());
    Run();
    // One second later, so the second run has a start time, and with it a default report name, of
    // its own.
    m_settings.SetClock([] { return QDateTime(QDate(2025, 1, 2), QTime(3, 4, 6)); });

    Run();

    // A run that finds its only supported device already there does not count as succeeded, yet it
    // still writes a full report.
    EXPECT_FALSE(m_run.m_bSucceeded);
    const QJsonObject report = Report();
    EXPECT_EQ(Compact(report[QStringLiteral("channels")]),
              QStringLiteral("{\"imported\":0,\"present\":2,\"read\":2,\"skipped\":0,\"skipped_items\":[]}"));
    EXPECT_EQ(Compact(report[QStringLiteral("departments")]),
              QStringLiteral("{\"imported\":0,\"present\":1,\"read\":1,\"skipped\":0,\"skipped_items\":[]}"));
    EXPECT_EQ(Compact(report[QStringLiteral("devices")]),
              S("[{\"id\":1,\"name\":\"冷库探头\",\"outcome\":\"existing\",\"tag\":\"03-01\"},"
                "{\"id\":null,\"name\":\"旧记录仪\",\"outcome\":\"unsupported_type\",\"tag\":\"\"}]"));
    // An existing device gets no entry at all here, not an entry with zero counts.
    EXPECT_TRUE(report[QStringLiteral("history")].toArray().isEmpty());
    EXPECT_EQ(report[QStringLiteral("result")][QStringLiteral("text")].toString(), m_run.m_strResult);
}

TEST_F(MigrationReportTest, RunThatEndsEarlyStillWritesWhatItKnew)
{
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything; whatever
        // they need must come through the fixture.
        void (*change)(CMigrationFixture&);
        // Whether the source could still be read and hashed before the run stopped; if not, its
        // sha256 is null.
        bool sourceKnown;
        const char* result;
    };
    const Case cases[] = {
        {"missing source", [](CMigrationFixture& f) { QFile::remove(f.SourcePath()); }, false, "数据库初始化失败！"},
        {"partial export",
         [](CMigrationFixture& f) {
             // Replaces the source by one that has a ChannelInfo table and no machinfo, then
             // writes the installation again. The file exists and can be hashed, so its digest is
             // known although the run stops at the absent table.
             f.m_source = CSampleDatabase().Table(QStringLiteral("create table ChannelInfo (id integer);"));
             ASSERT_TRUE(f.Write());
         },
         true,
         "表[machinfo]不存在！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMigrationFixture fixture;
        Prepare(fixture, c.change);
        // Called directly because Run() would put the paths of m_fixture back in place of those
        // Prepare() has just set.
        RunMigration(m_run);

        EXPECT_EQ(m_run.m_strResult, S(c.result));
        EXPECT_EQ(m_run.m_strReportWritten, m_run.m_strReportPath);
        const QJsonObject report = Report();
        EXPECT_EQ(report[QStringLiteral("result")][QStringLiteral("text")].toString(), S(c.result));
        EXPECT_FALSE(report[QStringLiteral("result")][QStringLiteral("succeeded")].toBool());
        EXPECT_EQ(report[QStringLiteral("source")][QStringLiteral("sha256")].isNull(), !c.sourceKnown);
        EXPECT_TRUE(report[QStringLiteral("devices")].toArray().isEmpty());
        EXPECT_TRUE(QFileInfo::exists(fixture.m_dir.File(QStringLiteral("run.html"))));
    }
}

// Every message box of a run is kept, in order, with its catalogue id in the
// report and its text in the run log, so that the file and the cause are
// still there once the boxes are closed; a dry run's name the originals.
TEST_F(MigrationReportTest, WhatTheRunShowedIsKeptInTheReportAndTheRunLog)
{
    struct Case
    {
        const char* name;
        void (*change)(CMigrationFixture&);
        bool dryRun;
        QList<int> ids; // the catalogue ids shown, in order; 0: a text of no entry
    };
    // The cases break one file each: the source is removed, a folder takes the place of the
    // history database, or the configuration is overwritten with 200 letters that form no
    // database. The last one changes nothing and must show nothing.
    const Case cases[] = {
        {"missing source", [](CMigrationFixture& f) { QFile::remove(f.SourcePath()); }, false, {105}},
        {"missing source, dry run", [](CMigrationFixture& f) { QFile::remove(f.SourcePath()); }, true, {105}},
        {"history a folder", [](CMigrationFixture& f) { QDir().mkdir(f.HistoryPath()); }, false, {104}},
        {"configuration no database",
         [](CMigrationFixture& f) {
             QFile file(f.ConfigPath());
             const QByteArray notes(200, 'n');
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(notes) == notes.size());
         },
         false,
         {104, 0}},
        {"nothing to say", [](CMigrationFixture&) {}, false, {}},
    };
    // Working folder handed to the dry run. The messages must name files under the fixture's
    // folder, not under this one.
    const CTempDir temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMigrationFixture fixture;
        Prepare(fixture, c.change);
        // The recorder is shared by all cases, so boxes of the previous case have to go before
        // this one runs.
        m_notices.Clear();
        // The log is not emptied between cases. Its length is noted here, and only the entries
        // after that point are compared further down.
        const qsizetype logged = m_log.Texts(QStringLiteral("message")).size();
        QString error;
        if (c.dryRun)
            ASSERT_TRUE(DryRunMigration(m_run, temp.Path(), error)) << error.toStdString();
        else
            RunMigration(m_run);

        const QStringList shown = m_notices.Lines();
        // Has to be fatal: the loop below indexes c.ids by the position of each notice and would
        // run past its end if more boxes were shown than expected.
        ASSERT_EQ(shown.size(), c.ids.size()) << shown.join(QLatin1Char('|')).toStdString();
        // The original's path, as given (message 105) or with the system's separators.
        if (!shown.isEmpty())
            EXPECT_TRUE(shown.first().contains(fixture.m_dir.Path()) ||
                        shown.first().contains(QDir::toNativeSeparators(fixture.m_dir.Path())))
                << shown.first().toStdString();
        QJsonArray expected;
        const QList<CRecordingNotices::Notice> notices = m_notices.Notices();
        for (qsizetype i = 0; i < notices.size(); ++i) {
            // An id of 0 in the table becomes a JSON null, which is how the report marks a text
            // without a catalogue entry.
            expected.append(QJsonObject{{QStringLiteral("id"), c.ids[i] ? QJsonValue(c.ids[i]) : QJsonValue()},
                                        {QStringLiteral("kind"), QStringLiteral("message_box")},
                                        {QStringLiteral("title"), notices[i].caption},
                                        {QStringLiteral("text"), notices[i].text}});
        }
        // Comparing whole arrays checks the order of the messages along with their content.
        EXPECT_EQ(Report()[QStringLiteral("messages")].toArray(), expected);
        EXPECT_EQ(m_log.Texts(QStringLiteral("message")).mid(logged), shown);
        QFile page(fixture.m_dir.File(QStringLiteral("run.html")));
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        const QByteArray html = page.readAll();
        // The page holds the texts escaped for HTML, so each one is escaped the same way before it
        // is searched for.
        for (const QString& text : shown)
            EXPECT_TRUE(html.contains(text.toHtmlEscaped().toUtf8())) << text.toStdString();
    }
    m_run.m_strReportPath.clear();
}

// A history import that fails part-way: the rows of a batch that was rolled
// back are not written, and the alarm table the run never reached is named
// as not read and not complete.
TEST_F(MigrationReportTest, FailedBatchesAreNotWrittenAndUnreachedTablesNotComplete)
{
    ASSERT_TRUE(m_fixture.Write());
    // A view in the device history table's place: every batch into it fails.
    ASSERT_TRUE(CSampleDatabase()
                    .Sql(QStringLiteral("create view h03i01 as select 1 as time"))
                    .WritePlain(m_fixture.HistoryPath()));
    m_run.m_strReportPath = m_fixture.m_dir.File(QStringLiteral("run.json"));
    Run();

    EXPECT_EQ(m_run.m_strResult, LoadMessageText(123));
    const QJsonArray history = Report()[QStringLiteral("history")].toArray();
    ASSERT_EQ(history.size(), 1);
    // Three rows were read, none written and none skipped: rows lost with a failed batch appear in
    // neither count. The sum of written and skipped therefore matches the rows read only where
    // complete is true.
    EXPECT_EQ(Compact(history[0].toObject()[QStringLiteral("history")]).toStdString(),
              S(R"({"complete":false,"first_skipped":null,"read":3,"skipped":0,"source_table":"h03i01","written":0})")
                  .toStdString());
    // The table is named although not a row of it was read; complete being false is what tells it
    // apart from an empty table.
    EXPECT_EQ(Compact(history[0].toObject()[QStringLiteral("alarms")]).toStdString(),
              S(R"({"complete":false,"first_skipped":null,"read":0,"skipped":0,"source_table":"w03i01","written":0})")
                  .toStdString());
}

// A backup that could not be made is named nowhere in the report.
TEST_F(MigrationReportTest, BackupThatFailedIsNotNamed)
{
    ASSERT_TRUE(m_fixture.Write());
    // The folder of this second exists already: the run cannot make its own.
    m_run.m_strBackupDir = m_fixture.m_dir.File(QStringLiteral("backup"));
    // The fixed clock makes the name of the backup folder known beforehand, so it can be put in
    // the run's way.
    ASSERT_TRUE(QDir().mkpath(JoinPath(m_run.m_strBackupDir, QStringLiteral("KVX2020_20250102030405"))));
    m_run.m_strReportPath = m_fixture.m_dir.File(QStringLiteral("run.json"));
    Run();

    EXPECT_EQ(m_run.m_strResult, LoadMessageText(116));
    EXPECT_TRUE(Report()[QStringLiteral("target")][QStringLiteral("backup")].isNull());
    // The log says which step failed.
    ASSERT_FALSE(m_log.Entries().isEmpty());
    // The first entry of the log, not just one of them, carries the failed step and the full path
    // of the folder that could not be made.
    EXPECT_EQ(m_log.Entries().first(),
              CRecordingRunLog::Entry(QStringLiteral("backup"),
                                      S("无法建立备份文件夹") +
                                          JoinPath(m_run.m_strBackupDir, QStringLiteral("KVX2020_20250102030405"))));
    m_run.m_strBackupDir.clear();
}

// The report names the files by their absolute paths, links and ".."
// resolved, however the run was given them.
TEST_F(MigrationReportTest, ReportNamesTheFilesByTheirCanonicalPaths)
{
    ASSERT_TRUE(m_fixture.Write());
    // The target folder followed by ".." is the fixture's own folder. Elsewhere than on Windows a
    // symbolic link to that folder replaces it, so there the paths below pass through a link as
    // well as through dots.
    QString folder = m_fixture.TargetDir() + QStringLiteral("/..");
#ifndef _WIN32
    folder = m_fixture.m_dir.File(QStringLiteral("alias"));
    ASSERT_TRUE(QFile::link(m_fixture.m_dir.Path(), folder));
#endif
    m_run.m_strSource = folder + QStringLiteral("/database/../source.gdb");
    m_run.m_strTarget = folder + QStringLiteral("/./database");
    m_run.m_strReportPath = m_fixture.m_dir.File(QStringLiteral("run.json"));
    m_run.m_bBusy = 1;
    // Run() would replace the roundabout paths with the plain ones, so the run is started
    // directly.
    RunMigration(m_run);

    const QJsonObject report = Report();
    // canonicalFilePath() gives an empty string for a file that does not exist, so this also
    // relies on source and target still being there after the run.
    EXPECT_EQ(report[QStringLiteral("source")][QStringLiteral("path")].toString(),
              QDir::toNativeSeparators(QFileInfo(m_fixture.SourcePath()).canonicalFilePath()));
    EXPECT_EQ(report[QStringLiteral("target")][QStringLiteral("path")].toString(),
              QDir::toNativeSeparators(QFileInfo(m_fixture.TargetDir()).canonicalFilePath()));
}

TEST_F(MigrationReportTest, ReportThatCannotBeWrittenChangesNothingElse)
{
    ASSERT_TRUE(m_fixture.Write());
    m_run.m_strReportPath = m_fixture.m_dir.File(QStringLiteral("no/such/folder/and/a/file/that/is/a.json"));
    // A file where the folder should be: the report's folder cannot be made.
    QFile blocker(m_fixture.m_dir.File(QStringLiteral("no")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    Run();

    // The import is judged on its own: result and success are those of a full run, and the failed
    // report shows only in m_strReportError and as the last log entry, without a message box.
    EXPECT_EQ(m_run.m_strResult, FullImportResult());
    EXPECT_TRUE(m_run.m_bSucceeded);
    EXPECT_TRUE(m_run.m_strReportWritten.isEmpty());
    EXPECT_FALSE(m_run.m_strReportError.isEmpty());
    ASSERT_FALSE(m_log.Entries().isEmpty());
    EXPECT_EQ(m_log.Entries().last().first, QStringLiteral("report"));
    EXPECT_TRUE(m_notices.Lines().isEmpty());
}

// The steps before the stages are told too, with the share of each copy of
// known size: the opens, the encryption of the plain source and target in
// place, the backup.
TEST_F(MigrationReportTest, StepsBeforeTheStagesAreToldWithTheShareOfEachCopy)
{
    ASSERT_TRUE(m_fixture.Write());
    const QString backup = m_fixture.m_dir.File(QStringLiteral("backup"));
    ASSERT_TRUE(QDir().mkpath(backup));
    CRecordingObserver observer;
    // The run is given the address of a local object, so the observer must live until Run() has
    // returned, and m_run must not be used for another run after it is gone.
    m_run.m_pObserver = &observer;
    m_run.m_strBackupDir = backup;

    Run();

    ASSERT_TRUE(m_run.m_bSucceeded);
    // The count noted at the first stage equals the final count only if no phase was told after
    // it.
    EXPECT_EQ(observer.m_nPhasesBeforeTheFirstStage, observer.m_phases.size()) << "all before the first stage";
    // Each step in turn, its shares rising from 0 to 100 where it has them.
    QList<std::pair<RunPhase, QList<int>>> steps;
    // Gathers neighbouring events of the same phase into one step. For example 0, 100 and -1 told
    // for one encryption become a single step with the shares {0, 100, -1}, while a phase that
    // returns after another one starts a new step.
    for (const auto& [phase, percent] : observer.m_phases) {
        if (steps.isEmpty() || steps.last().first != phase)
            steps.append({phase, {}});
        steps.last().second.append(percent);
    }
    // Opening stands before each of the other steps, since a file is opened again after it was
    // encrypted in place.
    const QList<RunPhase> order = {RunPhase::Opening,
                                   RunPhase::EncryptingSource,
                                   RunPhase::Opening,
                                   RunPhase::EncryptingTarget,
                                   RunPhase::Opening,
                                   RunPhase::BackingUp};
    ASSERT_EQ(steps.size(), order.size());
    for (qsizetype i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].first, order[i]);
        const QList<int>& shares = steps[i].second;
        if (order[i] == RunPhase::Opening) {
            // An open has no share to tell, so it is one event with -1. Two opens in a row would
            // merge into one step with {-1, -1} and fail here.
            EXPECT_EQ(shares, QList<int>{-1});
            continue;
        }
        // The copy's share, then, for an encryption, the part of unknown length.
        QList<int> copied = shares;
        // A backup is only a copy and ends at 100. An encryption tells -1 after its copy, which is
        // taken off here so that the checks below see the copy's shares alone.
        if (order[i] != RunPhase::BackingUp) {
            ASSERT_FALSE(copied.isEmpty());
            EXPECT_EQ(copied.takeLast(), -1);
        }
        ASSERT_GE(copied.size(), 2);
        EXPECT_EQ(copied.first(), 0);
        EXPECT_EQ(copied.last(), 100);
        // Sorted and without equal neighbours together mean strictly rising.
        EXPECT_TRUE(std::is_sorted(copied.begin(), copied.end()));
        EXPECT_EQ(std::adjacent_find(copied.begin(), copied.end()), copied.end()) << "each share told once";
    }
}

TEST_F(MigrationReportTest, ProgressFollowsTheStagesAndTheDevicesInOrder)
{
    AddReportCases(m_fixture);
    ASSERT_TRUE(m_fixture.Write());
    CRecordingObserver observer;
    m_run.m_pObserver = &observer;

    Run();

    ASSERT_TRUE(m_run.m_bSucceeded);
    // Each of the four stages is told once, in ascending order.
    EXPECT_EQ(observer.m_stages,
              (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // At least two events are needed for the first and the last to be different ones.
    ASSERT_GE(observer.m_progress.size(), 2);
    // The first event opens the first device, the last closes the last one;
    // in between the events are throttled by time, so only their order holds.
    const struct_history_progress& first = observer.m_progress.first();
    EXPECT_EQ(first.device, 1);
    // The device of unsupported type is not counted; only 03-01 and 03-03 have history to import.
    EXPECT_EQ(first.devices, 2);
    EXPECT_EQ(first.tag, QStringLiteral("03-01"));
    EXPECT_EQ(first.rows_done, 0);
    EXPECT_EQ(first.rows_estimate, 7); // largest rowids: 6 history rows, 1 alarm row
    const struct_history_progress& last = observer.m_progress.last();
    EXPECT_EQ(last.device, 2);
    EXPECT_EQ(last.tag, QStringLiteral("03-03"));
    // For the second device these are its two alarm rows, as it has no history table.
    EXPECT_EQ(last.rows_done, 2);
    EXPECT_EQ(last.rows_estimate, 2);
    for (qsizetype i = 1; i < observer.m_progress.size(); ++i) {
        const struct_history_progress& before = observer.m_progress[i - 1];
        const struct_history_progress& after = observer.m_progress[i];
        // The row count starts again with each device, so it may only be compared between events
        // of the same device.
        EXPECT_TRUE(after.device > before.device ||
                    (after.device == before.device && after.rows_done >= before.rows_done));
    }
}

TEST_F(MigrationReportTest, DryRunReportNamesTheOriginalFiles)
{
    ASSERT_TRUE(m_fixture.Write());
    // Taken from the original before the dry run, so that the digest in the report can be matched
    // to the original file.
    const QByteArray plainSha256 = Sha256Of(m_fixture.SourcePath());
    m_run.m_strSource = m_fixture.SourcePath();
    m_run.m_strTarget = m_fixture.TargetDir();
    QString error;
    // Called without m_strReportPath, so the report goes where a default name puts it and Report()
    // finds it through the path the run gives back.
    ASSERT_TRUE(DryRunMigration(m_run, m_fixture.m_dir.Path(), error)) << error.toStdString();

    const QJsonObject report = Report();
    EXPECT_TRUE(report[QStringLiteral("result")][QStringLiteral("dry_run")].toBool());
    EXPECT_EQ(report[QStringLiteral("source")][QStringLiteral("path")].toString(),
              QDir::toNativeSeparators(m_fixture.SourcePath()));
    EXPECT_EQ(report[QStringLiteral("source")][QStringLiteral("sha256")].toString().toLatin1(), plainSha256);
    EXPECT_EQ(report[QStringLiteral("target")][QStringLiteral("path")].toString(),
              QDir::toNativeSeparators(m_fixture.TargetDir()));
    EXPECT_EQ(report[QStringLiteral("history")].toArray().size(), 1);
}

TEST(ReportFiles, HtmlPageSitsBesideTheJson)
{
    const struct
    {
        const char* json;
        const char* html;
    } cases[] = {
        {"/r/run.json", "/r/run.html"},
        {"/r/run", "/r/run.html"},
        {"/r.d/run", "/r.d/run.html"},
        {"/r/run.2025.json", "/r/run.2025.html"},
        {"/r/run.html", "/r/run.html.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ReportHtmlPath(QString::fromLatin1(c.json)), QString::fromLatin1(c.html));
    }
}

// The default name is taken, not only found free: a second run of the same
// second (in this process or another) gets the next one, and a report there
// already is never replaced.
TEST(ReportFiles, DefaultNameTakesTheStartAndIsNeverShared)
{
    const CTempDir dir;
    CScopedProcessSettings settings;
    settings.SetRunLogFolder(dir.Path());
    const QDateTime started(QDate(2025, 1, 2), QTime(3, 4, 5));
    const auto name = [&](const char* file) { return QDir::toNativeSeparators(dir.File(QString::fromLatin1(file))); };
    // Taking a name leaves files on disk at once. The page exists right after this call, and that
    // is what sends the next call to "_2".
    EXPECT_EQ(TakeDefaultReportPath(started), name("Carrowick_report_20250102030405.json"));
    EXPECT_TRUE(QFileInfo(name("Carrowick_report_20250102030405.html")).isFile());
    EXPECT_EQ(TakeDefaultReportPath(started), name("Carrowick_report_20250102030405_2.json"));
    QFile html(dir.File(QStringLiteral("Carrowick_report_20250102030405_3.html")));
    // Only a page exists under "_3", with no JSON beside it. That is enough to make the name count
    // as taken, so the next one handed out is "_4".
    ASSERT_TRUE(html.open(QIODevice::WriteOnly) && html.write("a report") == 8);
    html.close();
    EXPECT_EQ(TakeDefaultReportPath(started), name("Carrowick_report_20250102030405_4.json"));
    // The attempt at "_3" must leave no JSON behind, and the page found there must keep its 8
    // bytes.
    EXPECT_FALSE(QFileInfo::exists(name("Carrowick_report_20250102030405_3.json")));
    EXPECT_EQ(html.size(), 8);

    // A name given up again is free for the next run.
    ReleaseReportPath(name("Carrowick_report_20250102030405_2.json"));
    EXPECT_FALSE(QFileInfo::exists(name("Carrowick_report_20250102030405_2.json")));
    EXPECT_FALSE(QFileInfo::exists(name("Carrowick_report_20250102030405_2.html")));
    // The search starts from the lowest name again, so the freed "_2" is handed out although "_4"
    // is in use.
    EXPECT_EQ(TakeDefaultReportPath(started), name("Carrowick_report_20250102030405_2.json"));
}

TEST(ReportFiles, UnwritablePlacesAreRefusedWithoutOpeningAnything)
{
    const CTempDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.File(QStringLiteral("folder.json"))));
    const struct
    {
        const char* name;
        QString path;
    } cases[] = {
        {"missing folder", dir.File(QStringLiteral("missing/run.json"))},
        {"a folder", dir.File(QStringLiteral("folder.json"))},
        {"html page is a folder", dir.File(QStringLiteral("folder"))},
    };
    // With this folder in place the path "folder" is refused because of its page: the JSON name
    // itself is free, but "folder.html" is a directory.
    ASSERT_TRUE(QDir().mkpath(dir.File(QStringLiteral("folder.html"))));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString problem;
        EXPECT_FALSE(CanWriteReport(c.path, problem));
        // The problem begins with the path it is about. Only the test folder's part is compared,
        // because the path named may be that of the page or of a parent folder.
        EXPECT_TRUE(problem.startsWith(c.path.left(dir.Path().size()))) << problem.toStdString();
    }
    QString problem;
    EXPECT_TRUE(CanWriteReport(dir.File(QStringLiteral("run.json")), problem)) << problem.toStdString();
    // A device is no place for a report: renaming over it would replace it.
    if (QFileInfo::exists(QStringLiteral("/dev/null"))) {
        EXPECT_FALSE(CanWriteReport(QStringLiteral("/dev/null"), problem));
        EXPECT_EQ(problem, QStringLiteral("/dev/null: is not a regular file"));
    }
    // The check that accepted this path must not leave a file there.
    EXPECT_FALSE(QFileInfo::exists(dir.File(QStringLiteral("run.json"))));
}

// The report is first written under its name with ".partial" after it: a
// name that fits only without that is refused before the run, not after it.
TEST(ReportFiles, NamesTooLongWithTheirTemporarySuffixAreRefused)
{
    const CTempDir dir;
    const QString folder = dir.Path() + QLatin1Char('/');
    // 255 for the whole name less 5 for ".json" and 8 for ".partial" leaves 242 characters for the
    // stem.
    const int fits = 255 - 5 - 8;
#ifdef _WIN32
    const QString limit = QStringLiteral("the file name is %1 characters long, the file system takes at most 255");
#else
    const QString limit = QStringLiteral("the file name is %1 bytes long, the file system takes at most 255");
#endif
    // One more than the limit: 242 + 5 + 8 + 1 = 256.
    const int longer = fits + 5 + 8 + 1;
    const struct
    {
        // The stem is made of the letter r alone, so its length in characters and in bytes is the
        // same and one number serves both wordings of the limit.
        int stem;          // characters before ".json"
        const char* named; // the suffix of the name the problem gives; nullptr: none
        int length;        // the length it quotes
    } cases[] = {
        {fits, nullptr, 0},
        {fits + 1, ".json.partial", longer},
        {fits + 3, ".json.partial", longer + 2},
        {fits + 9, ".json", longer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        const QString path = folder + QString(c.stem, QLatin1Char('r')) + QStringLiteral(".json");
        QString problem;
        if (!c.named) {
            EXPECT_TRUE(CanWriteReport(path, problem)) << problem.toStdString();
            continue;
        }
        EXPECT_FALSE(CanWriteReport(path, problem));
        EXPECT_EQ(problem,
                  folder + QString(c.stem, QLatin1Char('r')) + QString::fromLatin1(c.named) + QStringLiteral(": ") +
                      limit.arg(c.length));
    }
}
} // namespace

// The page reads like a document: local times, the size in MB with the bytes,
// counts with thousands separators, a heading over every table, and the
// messages of the run when there were any.
TEST(ReportHtml, ReadsLikeADocument)
{
    MigrationReport report;
    report.version = QStringLiteral("1.0.0");
    report.started = QDateTime(QDate(2026, 12, 18), QTime(23, 23, 0));
    report.finished = QDateTime(QDate(2026, 12, 18), QTime(23, 24, 5));
    // 158,532,123 divided by 1,048,576 is about 151.19, which the page shows as 151.2 MB; the unit
    // is 1024 times 1024 bytes.
    report.sourceBytes = 158532123;
    report.succeeded = true;
    report.channels.read = 1;
    report.channels.skipped.push_back({QStringLiteral("X1"), S("没有对应的通道类型")});
    struct_device_history device;
    device.tag = QStringLiteral("03-01");
    device.target_table = QStringLiteral("h03i01");
    // 2,500,000 rows read, 2,499,999 written and 1 skipped: the counts agree with each other and
    // are large enough to need two thousands separators.
    device.history = {QStringLiteral("h03i01"), 2500000, 2499999, 1, S("坏时间"), true};
    device.rows_before = 0;
    device.rows_after = 2499999;
    report.history.push_back(device);

    // Counts the tables that have no h2 or h3 between the end of the table before them, or the
    // start of the page, and their own opening tag. One heading therefore cannot serve two tables
    // in a row.
    const auto tablesWithoutHeading = [](const QString& page) {
        int missing = 0;
        qsizetype from = 0;
        for (qsizetype at = page.indexOf(QStringLiteral("<table")); at >= 0;
             at = page.indexOf(QStringLiteral("<table"), at + 1)) {
            const QString before = page.mid(from, at - from);
            if (!before.contains(QStringLiteral("<h2")) && !before.contains(QStringLiteral("<h3")))
                ++missing;
            from = page.indexOf(QStringLiteral("</table>"), at);
        }
        return missing;
    };

    QString page = QString::fromUtf8(ReportHtml(report));
    EXPECT_TRUE(page.contains(QStringLiteral("<td>2026-12-18 23:23:00</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<td>2026-12-18 23:24:05</td>")));
    EXPECT_TRUE(page.contains(S("151.2 MB（158,532,123 字节）"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("<td class=\"n\">2,500,000</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<td class=\"n\">2,499,999</td>")));
    EXPECT_EQ(tablesWithoutHeading(page), 0);
    // The report has no messages yet, so not even the heading of that section may appear.
    EXPECT_FALSE(page.contains(S("运行中的消息")));

    report.messages.push_back({true, QStringLiteral("carrowick"), S("数据库操作失败！\r\n错误信息:disk I/O error")});
    // The tag inside this text must reach the page as visible characters, so it is expected in
    // escaped form and not as markup.
    report.messages.push_back({false, S("数据库操作失败！"), S("no such table: <h1>")});
    // The page is a finished text, so it has to be rendered again after the messages were added.
    page = QString::fromUtf8(ReportHtml(report));
    EXPECT_TRUE(page.contains(S("<h2>运行中的消息</h2>")));
    EXPECT_TRUE(page.contains(S("错误信息:disk I/O error")));
    EXPECT_TRUE(page.contains(QStringLiteral("no such table: &lt;h1&gt;")));
    EXPECT_EQ(tablesWithoutHeading(page), 0);
}

// The messages a run showed are in its report, as the user read them.
TEST_F(MigrationReportTest, MessagesTheRunShowedAreInTheReport)
{
    m_fixture.m_config = Edition2021Config();
    // Taking chanbase out of the configuration makes the run show at least one message, which the
    // test needs to have something to compare.
    m_fixture.m_config.Sql(QStringLiteral("drop table chanbase"));
    ASSERT_TRUE(m_fixture.Write());
    Run();

    ASSERT_FALSE(m_notices.Notices().isEmpty());
    const QJsonArray messages = Report()[QStringLiteral("messages")].toArray();
    // Fatal, because the lines below read the first message of each list; together with the check
    // that notices exist it makes index 0 valid in both.
    ASSERT_EQ(messages.size(), m_notices.Notices().size());
    EXPECT_EQ(messages[0].toObject()[QStringLiteral("kind")].toString(), QStringLiteral("message_box"));
    EXPECT_EQ(messages[0].toObject()[QStringLiteral("text")].toString(), m_notices.Notices()[0].text);
    EXPECT_EQ(messages[0].toObject()[QStringLiteral("title")].toString(), m_notices.Notices()[0].caption);
}
