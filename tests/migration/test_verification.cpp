/*
 * Checks the verification of a migrated database from both sides: a migration left alone must
 * verify, and a changed one must be reported with the right table, counts and key. The tests share
 * one fixture, whose source and target are written to disk, migrated by RunMigration and then read
 * back by VerifyMigration. Sample rows therefore have to be put in before the fixture is written,
 * and tampering comes after the migration. Two tests feed in pseudo-random exports, so that the
 * import and the check, which work out the expected rows apart, are compared on awkward data.
 * History digests are also computed straight in SQL as a third opinion.
 */
#include "MigrationFixture.h"

#include "db/CheckConnection.h"
#include "db/DBSqlite3.h"
#include "migration/MigrationRun.h"
#include "migration/Verification.h"
#include "platform/Sha256Stream.h"
#include "support/ScopedProcessSettings.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

namespace
{
// Holds the settings and the fixture for one test. The usual order is FreshFixture for a repeated
// case, then sample rows, Migrate, an optional Tamper, and Verify.
class VerificationTest : public ::testing::Test
{
protected:
    // The body runs after both members are built, so the fixture can already give its ini path.
    VerificationTest() { UseFixture(); }

    // Makes the fixture's settings the ones in use.
    void UseFixture() { m_settings.SetConfigIniPath(m_fixture.ConfigIniPath()); }

    // A new fixture in a new folder, for the next case of a table.
    void FreshFixture()
    {
        // The object is rebuilt at the same address, so m_fixture stays usable by name, but rows
        // added earlier are gone. The settings still name the old folder's ini until UseFixture
        // runs again, which Migrate does first.
        m_fixture.~CMigrationFixture();
        new (&m_fixture) CMigrationFixture();
    }

    // Writes the fixture and migrates it with the import.
    void Migrate()
    {
        UseFixture();
        // A failed ASSERT leaves just this helper, not the test that called it; the caller goes on
        // with its next line.
        ASSERT_TRUE(m_fixture.Write());
        MigrationRun run;
        run.m_strSource = m_fixture.SourcePath();
        run.m_strTarget = m_fixture.TargetDir();
        run.m_strReportPath = m_fixture.m_dir.File(QStringLiteral("report.json"));
        RunMigration(run);
        ASSERT_TRUE(run.m_bSucceeded) << run.m_strResult.toStdString();
    }

    // `existing`: the devices the run found in the target, as the run that
    // just migrated passes them; nullptr as a check alone.
    VerificationResult Verify(const struct_run_account* run = nullptr)
    {
        // The account is passed by pointer, so it has to outlive this call; the tests keep it in a
        // local variable.
        return VerifyMigration(m_fixture.SourcePath(), m_fixture.TargetDir(), VerifyProgress(), run);
    }

    // Changes a migrated database by hand.
    void Tamper(const QString& path, const QString& sql)
    {
        std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kNoMessage);
        ASSERT_TRUE(db);
        // Only -1 counts as failure. The number of rows touched is not looked at here, so a
        // statement that misses its row shows up later, when the counts of the case do not match.
        ASSERT_NE(db->Execute(sql), -1) << sql.toStdString();
    }

    // The digest of a device history table of the file at `path`, straight
    // from SQL in the canonical encoding.
    static QByteArray TableDigest(const QString& path, const QString& table)
    {
        // The file is attached to a separate connection under the name his, and the rows are
        // hashed there. An empty array is returned when opening or attaching fails, which no real
        // SHA-256 digest equals.
        CCheckConnection db;
        QString error;
        if (!db.Open(error) || !db.Attach(path, QStringLiteral("his"), error))
            return QByteArray();
        return db.Sha256OfLines(CanonicalRowsSql(table), error);
    }

    // Looks an entry up by its exact name, including case, and gives nullptr if there is none. The
    // pointer leads into result.tables, so it is good only while that result lives; do not pass a
    // temporary.
    static const struct_table_check* Table(const VerificationResult& result, const QString& name)
    {
        for (const struct_table_check& table : result.tables) {
            if (table.table == name)
                return &table;
        }
        return nullptr;
    }

    // Declared before m_fixture, so it is built first and destroyed last.
    CScopedProcessSettings m_settings;
    CMigrationFixture m_fixture;
};

TEST_F(VerificationTest, AFreshMigrationVerifiesAndTheFilesStayAsTheyWere)
{
    Migrate();
    const auto digest = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                              : QByteArray();
    };
    // Taken after the migration and before the check, so that a difference at the end can come
    // only from the check.
    const QByteArray config = digest(m_fixture.ConfigPath());
    const QByteArray history = digest(m_fixture.HistoryPath());
    const QStringList before = QDir(m_fixture.TargetDir()).entryList(QDir::Files);

    const VerificationResult result = Verify();
    ASSERT_TRUE(result.ran) << result.error.toStdString();
    EXPECT_TRUE(result.Verified()) << VerificationText(result).toStdString();
    const struct_table_check* table = Table(result, QStringLiteral("h03i01"));
    ASSERT_TRUE(table);
    // Three history rows and one alarm row of distinct times.
    EXPECT_EQ(table->expected, 4);
    EXPECT_EQ(table->target, 4);
    // Equal counts alone would not show changed values; equal digests cover the contents of the
    // rows too.
    EXPECT_EQ(table->expected_sha256, table->target_sha256);
    // Both numbers are taken from the result itself, so this pins the wording and the order of the
    // two counts, not their values.
    EXPECT_EQ(VerificationResultLine(result),
              QStringLiteral("校验通过：%1 张表、%2 条记录与源数据一致")
                  .arg(result.tables.size())
                  .arg(result.RowsCompared()));

    EXPECT_EQ(digest(m_fixture.ConfigPath()), config);
    EXPECT_EQ(digest(m_fixture.HistoryPath()), history);
    // SQLite can leave journal or WAL files next to a database it opens; such a file would appear
    // here as an additional name.
    EXPECT_EQ(QDir(m_fixture.TargetDir()).entryList(QDir::Files), before) << "nothing is made beside the files";
}

// Every case gets its own migrated database with a single change, so the counts and the first
// difference belong to that change alone.
TEST_F(VerificationTest, EachWayOfTamperingIsFoundAndNamed)
{
    struct Case
    {
        const char* name;
        const char* table; // the table that differs
        const char* sql;
        // Missing rows are expected but not in the target, extra rows are only in the target, and
        // different rows share a key but not their values. An altered history row gives 0, 1, 0.
        // An altered devicechannel row gives 1, 0, 1 instead: the old row is reported missing and
        // the new one extra.
        qint64 missing, different, extra;
        // The key is the time for history rows, the tag for machinfo and devicechannel, and the
        // mark for channelInfo. As a tag covers several channel rows, their difference text names
        // the order as well.
        const char* firstKey;
        const char* what; // the start of the first difference
    };
    // clang-format off
    const Case cases[] = {
        {"row deleted", "h03i01", "delete from h03i01 where time = '2019-03-05 08:12:00';",
         1, 0, 0, "2019-03-05 08:12:00", "missing"},
        {"row altered", "h03i01", "update h03i01 set reason = 'x' where time = '2021-03-02 10:00:00';",
         0, 1, 0, "2021-03-02 10:00:00", "reason: "},
        {"row added", "h03i01", "insert into h03i01 (time, data, status) values ('2030-01-01 00:00:00', '1:1', 0);",
         0, 0, 1, "2030-01-01 00:00:00", "in the target"},
        {"alarm solve altered", "h03i01", "update h03i01 set solve_user = NULL where status = 1;",
         0, 1, 0, "2019-03-05 08:09:00", "solve_user: "},
        {"channel row altered", "devicechannel", "update devicechannel set col_top = '9.9' where \"order\" = 1;",
         1, 0, 1, "03-01", "missing from the target: order 1: "},
        {"channel row deleted", "devicechannel", "delete from devicechannel where \"order\" = 0;",
         1, 0, 0, "03-01", "missing from the target: order 0: "},
        {"device altered", "machinfo", "update machinfo set location = 'x' where tag = '03-01';",
         0, 1, 0, "03-01", "location: "},
        {"device deleted", "machinfo", "delete from machinfo where tag = '03-01';",
         1, 0, 0, "03-01", "missing"},
        {"channel deleted", "channelInfo", "delete from channelInfo where mark = 'H1';",
         1, 0, 0, "H1", "missing"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshFixture();
        Migrate();
        // The first letter picks the file to change: h03i01 is in the history file, while
        // devicechannel, machinfo and channelInfo are in the configuration. A new case for a
        // configuration table starting with a small h would need another test here.
        const bool history = QByteArray(c.table).startsWith('h');
        // Has to be taken before Tamper, since it stands for the rows the source still calls for.
        const QByteArray before = history ? TableDigest(m_fixture.HistoryPath(), QString::fromUtf8(c.table)) : "";
        Tamper(history ? m_fixture.HistoryPath() : m_fixture.ConfigPath(), QString::fromUtf8(c.sql));
        // The run that just migrated knows which devices were there before.
        const struct_run_account run{{}, FullImportResult()};
        const VerificationResult result = Verify(&run);
        // A tampered database must not stop the check: ran tells that it got through, Verified
        // whether it found agreement.
        ASSERT_TRUE(result.ran) << result.error.toStdString();
        EXPECT_FALSE(result.Verified());
        const struct_table_check* table = Table(result, QString::fromUtf8(c.table));
        ASSERT_TRUE(table);
        EXPECT_EQ(table->missing, c.missing);
        EXPECT_EQ(table->different, c.different);
        EXPECT_EQ(table->extra, c.extra);
        EXPECT_EQ(table->first_key, QString::fromUtf8(c.firstKey));
        EXPECT_TRUE(table->first_difference.startsWith(QString::fromUtf8(c.what)))
            << table->first_difference.toStdString();
        if (history) {
            // The rows before the change are hashed once for both digests,
            // which must still be those of the rows as they were and are.
            EXPECT_EQ(table->expected_sha256, before);
            EXPECT_EQ(table->target_sha256, TableDigest(m_fixture.HistoryPath(), QString::fromUtf8(c.table)));
            EXPECT_NE(table->expected_sha256, table->target_sha256);
        }
        EXPECT_TRUE(VerificationText(result).contains(QStringLiteral(" %1: ").arg(QString::fromUtf8(c.table))));
    }
}

// The import and the check compute the expected rows apart; on exports with
// the awkward cases mixed at random (repeated and unordered times, days past
// the month's end, times that are none, empty list pieces, missing values,
// quotes, intervals with letters) they must agree.
TEST_F(VerificationTest, TheImportAndTheCheckAgreeOnRandomExports)
{
    // Each form has all five placeholders, filled in order by the arg calls below. The fifth puts
    // a 1 before the month, so month 2 becomes 12 but month 3 becomes 13, which no calendar has.
    const char* const times[] = {"%1年%2月%3日%4时%5分",
                                 " %1年%2月%3日%4时%5分30秒",
                                 "%1年%2月%3日%4时%5",
                                 "abc%1%2%3%4%5",
                                 "%1年1%2月%3日%4时%5分",
                                 "+%1年%2月%3日%4时%5分"};
    const char* const reasons[] = {"定时记录", "超限'记录'", "", "a\"b"};
    // Channels and values are drawn independently, so their lengths often disagree: "1;2;3" may
    // meet the single value "4.5", and "1" may meet "1;2;3;4".
    const char* const lists[] = {"1;2", ";1;;2;", "1", "", "1;2;3"};
    const char* const values[] = {"4.5;60.1", "4.5", "", ";;7;", "1;2;3;4"};
    const char* const intervals[] = {"300", "15abc", "", "-5"};
    // Fixed seeds make a failure repeatable. Adding or removing a draw shifts the data that
    // follows it, so a changed generator tests different rows under the same seed.
    for (const quint32 seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        FreshFixture();
        QRandomGenerator random(seed);
        const auto pick = [&](const auto& list) {
            return QString::fromUtf8(list[random.bounded(int(std::size(list)))]);
        };
        QList<SampleRow> history;
        QList<SampleRow> alarms;
        for (int i = 0; i < 400; ++i) {
            // Days run to 31 whatever the month, so 31 February can occur. Minutes are 0, 20 or
            // 40.
            const QString time = pick(times)
                                     .arg(2019 + random.bounded(2))
                                     .arg(1 + random.bounded(12))
                                     .arg(1 + random.bounded(31))
                                     .arg(random.bounded(24))
                                     .arg(random.bounded(3) * 20);
            SampleRow row{{QStringLiteral("his_time"), time},
                          {QStringLiteral("his_reason"), pick(reasons)},
                          {QStringLiteral("his_data"), pick(values)},
                          {QStringLiteral("his_chan"), pick(lists)}};
            // About one row in five has no interval at all, which is a different input from the
            // empty text in the list.
            if (random.bounded(5) > 0)
                row.insert(QStringLiteral("his_recordinterval"), pick(intervals));
            history.append(row);
            // About 50 of the 400 rounds add an alarm, yet there are only six alarm times (two
            // years by three months), so repeated times are bound to occur. The solving user is
            // NULL about half the time, to keep NULL apart from an empty text.
            if (random.bounded(8) == 0)
                alarms.append(
                    {{QStringLiteral("coll_time"),
                      QStringLiteral("20%1-0%2-01 00:00:00").arg(19 + random.bounded(2)).arg(1 + random.bounded(3))},
                     {QStringLiteral("coll_data"), pick(values)},
                     {QStringLiteral("coll_chan"), pick(lists)},
                     {QStringLiteral("coll_reason"), pick(reasons)},
                     {QStringLiteral("coll_solve_user"), random.bounded(2) ? QVariant(pick(reasons)) : QVariant()}});
        }
        // Must come before Migrate, which writes the fixture to disk.
        m_fixture.m_source.Rows(QStringLiteral("h03i01"), history);
        m_fixture.m_source.Rows(QStringLiteral("w03i01"), alarms);
        Migrate();
        const VerificationResult result = Verify();
        ASSERT_TRUE(result.ran) << result.error.toStdString();
        EXPECT_TRUE(result.Verified()) << VerificationText(result).toStdString();
        const struct_table_check* table = Table(result, QStringLiteral("h03i01"));
        ASSERT_TRUE(table);
        // Guards the test itself: agreement would mean little if the draws held no unusable time,
        // or if too few rows were left to compare.
        EXPECT_GT(table->invalid_times, 0);
        EXPECT_GT(table->expected, 100);
        // The check's own encoding of quotes, empty texts and NULLs is SQL's.
        EXPECT_EQ(table->target_sha256, TableDigest(m_fixture.HistoryPath(), QStringLiteral("h03i01")));
    }
}

// The same for the configuration: random devices of every kind (types,
// listening, flags, unknown and skipped channels, short lists, margins,
// warehouses, tags already in the target) go through the device import, and
// the check, told what the run told, finds every row and every note as the
// rules give them.
TEST_F(VerificationTest, TheDeviceImportAndTheCheckAgreeOnRandomDevices)
{
    for (const quint32 seed : {7u, 8u, 9u}) {
        SCOPED_TRACE(seed);
        FreshFixture();
        QRandomGenerator random(seed);
        const auto pick = [&](std::initializer_list<const char*> list) {
            return QString::fromUtf8(list.begin()[random.bounded(int(list.size()))]);
        };
        // The channel lists below refer to these ids. Channel 4 has no name and channel 5 has an
        // empty mark as well, so devices using them reach the less ordinary paths.
        m_fixture.m_source.Rows(QStringLiteral("ChannelInfo"),
                                {{{QStringLiteral("id"), 3},
                                  {QStringLiteral("mark"), QStringLiteral("T2")},
                                  {QStringLiteral("name"), QStringLiteral("t2")},
                                  {QStringLiteral("decimal"), 2},
                                  {QStringLiteral("format"), 3}},
                                 {{QStringLiteral("id"), 4},
                                  {QStringLiteral("mark"), QStringLiteral("X1")},
                                  {QStringLiteral("decimal"), 1},
                                  {QStringLiteral("format"), 1}},
                                 {{QStringLiteral("id"), 5},
                                  {QStringLiteral("mark"), QString()},
                                  {QStringLiteral("decimal"), 0},
                                  {QStringLiteral("format"), 2}}});
        m_fixture.m_source.Row(
            QStringLiteral("warehouse"),
            {{QStringLiteral("id"), 2}, {QStringLiteral("name"), QStringLiteral("w'2")}, {QStringLiteral("type"), 2}});
        // Placed in the target before the run, so the import meets a tag that is already taken.
        m_fixture.m_config.Row(QStringLiteral("machinfo"),
                               {{QStringLiteral("id"), 1},
                                {QStringLiteral("tag"), QStringLiteral("09-09")},
                                {QStringLiteral("name"), QStringLiteral("old")}});
        // Sixty devices per seed. The inserts below set their columns over whatever
        // OldEditionDevice gave, and the quotes in names, hosts and identifiers try the escaping
        // of text.
        for (int id = 10; id < 70; ++id) {
            SampleRow device = OldEditionDevice(id,
                                                random.bounded(7),
                                                QStringLiteral("d%1'").arg(id),
                                                pick({"a", "b'c", ""}),
                                                random.bounded(12),
                                                random.bounded(12));
            device.insert(QStringLiteral("mach_listen"), random.bounded(4) == 0);
            device.insert(QStringLiteral("mach_channel"), pick({"1;2", "1;3", "5;1;2", "1;4", ";2;;1;", "1"}));
            // The limits are drawn apart from the channel list, so there can be too few or too
            // many, and pieces such as "x" are not numbers while "1e1" is one in exponent form.
            device.insert(QStringLiteral("mach_ColTop"), pick({"80;750;12", "255;300;1", "80", "1e1;x;5"}));
            device.insert(QStringLiteral("mach_ColFloor"), pick({"20;350", "20;350;7", "", "25"}));
            device.insert(QStringLiteral("mach_LimitTop"), pick({"100;800;9", "100", "-5;3;1"}));
            device.insert(QStringLiteral("mach_LimitFloor"), pick({"0;300;1", "0;1;2;3"}));
            device.insert(QStringLiteral("Diff_Top"), pick({"0;0", "20;5", "", "0;0;3"}));
            device.insert(QStringLiteral("Diff_Floor"), pick({"0;0", "0;10", "7"}));
            device.insert(QStringLiteral("mach_warehouse"), random.bounded(4));
            // One device in three gets a single bit from 1 to 4096, the others 0 or 4. A first
            // draw of 0 and a second of 5 give 32; a first draw of 2 and a second of 1 give 4.
            device.insert(QStringLiteral("mach_advance"),
                          random.bounded(3) == 0 ? 1 << random.bounded(13) : 4 * random.bounded(2));
            device.insert(QStringLiteral("mach_comip"), pick({"10.0.0.5", "h'st"}));
            device.insert(QStringLiteral("mach_comport"), random.bounded(600));
            device.insert(QStringLiteral("mach_unique"), pick({"GS1", "GS2", "u'x"}));
            device.insert(QStringLiteral("mach_interval"), pick({"300", "0", "abc", "5min"}));
            device.insert(QStringLiteral("mach_collinter"), pick({"60", "0", "x"}));
            // About one device in ten takes the numbers of the tag 09-09 put in the target above.
            // The comma keeps both inserts under the one condition.
            if (random.bounded(10) == 0)
                device.insert(QStringLiteral("mach_comnum"), 9), device.insert(QStringLiteral("mach_addr"), 9);
            m_fixture.m_source.Row(QStringLiteral("machinfo"), device);
        }
        // Migrate is not used here, so the rebuilt fixture has to be made current by hand before
        // it is written.
        UseFixture();
        ASSERT_TRUE(m_fixture.Write());
        MigrationRun run;
        run.m_strSource = m_fixture.SourcePath();
        run.m_strTarget = m_fixture.TargetDir();
        run.m_strReportPath = m_fixture.m_dir.File(QStringLiteral("report.json"));
        // The run does the check itself and hands over its own account of devices and notes, so
        // the outcome is read from the run instead of from Verify.
        run.m_bVerify = true;
        RunMigration(run);
        ASSERT_TRUE(run.m_bSucceeded) << run.m_strResult.toStdString();
        EXPECT_TRUE(run.m_bVerified) << run.m_strVerification.toStdString() << run.m_strResult.toStdString();
    }
}

TEST_F(VerificationTest, AResultTextThatLeavesANoteOutIsADifference)
{
    Migrate();
    // The database is left as migrated; just the text the run claims to have given is changed, by
    // replacing one phrase of a note.
    const struct_run_account run{{}, FullImportResult().replace(QStringLiteral("旧记录仪"), QStringLiteral("x"))};
    const VerificationResult result = Verify(&run);
    // The notes are compared under an entry of this name among the tables, so a text that differs
    // makes the whole result fail like a differing row.
    const struct_table_check* notes = Table(result, QStringLiteral("result text"));
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->different, 1);
    EXPECT_FALSE(result.Verified());
}
} // namespace
