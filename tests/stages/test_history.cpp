#include "stages/HistoryTransfer.h"
#include "stages/ImportHistory.h"

#include "StageTest.h"

#include "support/FaultVfs.h"

#include "db/DBSqlite3.h"
#include "db/SqlText.h"
#include "db/Utf8.h"
#include "messages/Messages.h"
#include "stages/ResumeJournal.h"
#include "stages/StatementBatch.h"
#include "support/ScopedTimeZone.h"

#include <sqlite3.h>

#include <QFile>

#include <utility>
#include <vector>

namespace
{
const QString kLogTag = QStringLiteral("CCarrowickDlg::ImportHistory");

// A source with per-device history and alarm tables, the target history
// database and the run result text of one ImportHistory call.
class HistoryTest : public StageTest
{
protected:
    // Adds an old-edition history table (his_*) for `tag` with `rows`.
    void HistoryRows(const QString& tag, const QList<SampleRow>& rows)
    {
        // The name comes from the code under test, so 01-02 becomes h01i02 here as well.
        // HistoryTableNameTest checks that mapping against literals; without it a wrong mapping
        // could agree with itself.
        const QString table = MakeHistoryTableName(tag, HistoryTableKind::History);
        m_source.Table(OldEditionHistoryTableSql(table));
        m_source.Rows(table, rows);
    }
    // The alarm counterpart: the same tag with the w prefix, so 01-02 gives w01i02. A device may
    // have one of the two tables, both or neither, and tests choose by calling the helpers they
    // need.
    void AlarmRows(const QString& tag, const QList<SampleRow>& rows)
    {
        const QString table = MakeHistoryTableName(tag, HistoryTableKind::Alarm);
        m_source.Table(OldEditionAlarmTableSql(table));
        m_source.Rows(table, rows);
    }

    void OpenAll()
    {
        OpenDatabases();
        m_pHistoryDb =
            OpenDatabase(nullptr, m_dir.File(S("history.db3")), kCreateWhenMissing, kCheckExistence, kShowMessage);
        ASSERT_TRUE(m_pHistoryDb);
    }

    // Closes everything and removes the history file, for another run.
    void CloseAll()
    {
        m_pHistoryDb.reset();
        m_pSourceDb.reset();
        m_pTargetDb.reset();
        for (const char* file : {"history.db3", "history.db3-wal", "history.db3-shm"})
            QFile::remove(m_dir.File(S(file)));
        m_strResult.clear();
    }

    // A full import's run: the device list is given.
    bool Import(const DeviceList& devices)
    {
        OpenAll();
        return m_pHistoryDb && ImportHistory(*m_pSourceDb, *m_pHistoryDb, &devices, m_strResult, nullptr);
    }

    // A history-only run: the devices come from the target's machinfo.
    bool ImportHistoryOnly()
    {
        OpenAll();
        return m_pHistoryDb && ImportHistory(*m_pSourceDb, *m_pHistoryDb, nullptr, m_strResult, m_pTargetDb.get());
    }

    // The rows of a device history table in time order.
    QStringList HistoryOf(const QString& tag, const QString& columns = S("time, data, reason, status, his_interval"))
    {
        // The order is that of the stored text. It equals time order for zero-padded times, while
        // a time kept in another form sorts by its characters.
        return History(S("select %1 from %2 order by time;")
                           .arg(columns, SqlIdentifier(MakeHistoryTableName(tag, HistoryTableKind::History))));
    }

    // Sorted by name as text, so h03i03 comes before h192t168t1t20s502i02. Indexes are left out by
    // the type condition.
    QStringList HistoryTables()
    {
        return History(S("select name from sqlite_master where type = 'table' order by name;"));
    }

    // Queries the history database afresh: the tables were created over
    // another connection, and a recordset's first step on a connection that
    // has not seen the new schema fails.
    QStringList History(const QString& sql)
    {
        m_pHistoryDb->Close(1);
        return QueryTexts(*m_pHistoryDb, sql);
    }

    // A device history table for 01-02 that refuses a row whose reason is "boom".
    bool CreateRefusingTable()
    {
        return m_pHistoryDb->Execute(S("create table h01i02 (time char primary key, data varchar, reason varchar "
                                       "check (reason <> 'boom'), status int(1), his_interval int, solve varchar, "
                                       "solve_time char, solve_user char);")) != -1;
    }

    std::unique_ptr<CDBOperator> m_pHistoryDb;
    QString m_strResult;
};

// The default interval equals the one HistoryRow writes. A test that must tell the device's
// interval from the row's own passes a different number, such as 42 or 120.
struct_device_info Device(const char* tag, int colInterval = 300)
{
    struct_device_info device;
    device.tag = S(tag);
    device.col_interval = colInterval;
    return device;
}

// The defaults make a row that imports as 1:23.5;2:61.2 with interval 300, so a case spells out
// just the leading arguments up to the one it changes. A null QVariant stands for an absent value.
SampleRow HistoryRow(const QVariant& time,
                     const QVariant& data = S("23.5;61.2"),
                     const QVariant& chan = S("1;2"),
                     const QVariant& reason = S("定时记录"),
                     const QVariant& interval = 300)
{
    return {{S("his_time"), time},
            {S("his_data"), data},
            {S("his_chan"), chan},
            {S("his_reason"), reason},
            {S("his_recordinterval"), interval}};
}
} // namespace

TEST(HistoryTableNameTest, TagCharactersAreReplacedAndThePrefixNamesTheKind)
{
    struct Case
    {
        const char* tag;
        const char* history;
        const char* alarm;
    };
    const Case cases[] = {
        {"01-02", "h01i02", "w01i02"},
        {"192.168.1.20:502-02", "h192t168t1t20s502i02", "w192t168t1t20s502i02"},
        {"Ab_x", "hAb_x", "wAb_x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(MakeHistoryTableName(S(c.tag), HistoryTableKind::History), S(c.history));
        EXPECT_EQ(MakeHistoryTableName(S(c.tag), HistoryTableKind::Alarm), S(c.alarm));
    }
}

// One source history row in, one target row (or none) out.
TEST_F(HistoryTest, HistoryRowsAreConvertedOneByOne)
{
    struct Case
    {
        const char* what;
        SampleRow row;
        // Status 0 marks a row from the history table; alarm rows get 1.
        const char* expected; // time|data|reason|status|his_interval; nullptr: not written
    };
    // Values and channels are split at ';', empty pieces are dropped, and the rest is paired by
    // position up to the shorter list: channels ";1;;2;" with values "10;20" give 1:10;2:20. A day
    // past the month's end rolls over, so 30 February 2021 becomes 2 March, but month 13, day 0,
    // hour 24 and minute 60 drop the row. An interval is read from its leading digits, 15 from
    // "15abc".
    const QList<Case> cases = {
        {"plain", HistoryRow(S("2019年3月5日8时7分")), "2019-03-05 08:07:00|1:23.5;2:61.2|定时记录|0|300"},
        {"seconds ignored",
         HistoryRow(S("2019年3月5日8时7分30秒")),
         "2019-03-05 08:07:00|1:23.5;2:61.2|定时记录|0|300"},
        {"day beyond the month",
         HistoryRow(S("2021年2月30日10时0分")),
         "2021-03-02 10:00:00|1:23.5;2:61.2|定时记录|0|300"},
        {"blanks and signs before numbers",
         HistoryRow(S(" 2019年 3月+5日\t8时 7分")),
         "2019-03-05 08:07:00|1:23.5;2:61.2|定时记录|0|300"},
        {"more values than channels",
         HistoryRow(S("2019年3月5日8时7分"), S("25.1;60.2;0.5")),
         "2019-03-05 08:07:00|1:25.1;2:60.2|定时记录|0|300"},
        {"empty pieces dropped before pairing",
         HistoryRow(S("2019年3月5日8时7分"), S("10;20"), S(";1;;2;")),
         "2019-03-05 08:07:00|1:10;2:20|定时记录|0|300"},
        {"fewer values than channels",
         HistoryRow(S("2019年3月5日8时7分"), S("10"), S("1;2;3")),
         "2019-03-05 08:07:00|1:10|定时记录|0|300"},
        {"no values", HistoryRow(S("2019年3月5日8时7分"), QVariant(), S("1;2")), "2019-03-05 08:07:00||定时记录|0|300"},
        {"no channels", HistoryRow(S("2019年3月5日8时7分"), S("1;2"), S("")), "2019-03-05 08:07:00||定时记录|0|300"},
        {"quote in the reason",
         HistoryRow(S("2019年3月5日8时7分"), S("1"), S("1"), S("it's 'hot'")),
         "2019-03-05 08:07:00|1:1|it's 'hot'|0|300"},
        {"absent interval",
         HistoryRow(S("2019年3月5日8时7分"), S("1"), S("1"), S("r"), QVariant()),
         "2019-03-05 08:07:00|1:1|r|0|0"},
        {"interval with a unit",
         HistoryRow(S("2019年3月5日8时7分"), S("1"), S("1"), S("r"), S("15abc")),
         "2019-03-05 08:07:00|1:1|r|0|15"},
        {"month 13", HistoryRow(S("2019年13月5日8时7分")), nullptr},
        {"year before 1900", HistoryRow(S("1899年12月31日8时7分")), nullptr},
        {"day 0", HistoryRow(S("2019年3月0日8时7分")), nullptr},
        {"hour 24", HistoryRow(S("2019年3月5日24时0分")), nullptr},
        {"minute 60", HistoryRow(S("2019年3月5日8时60分")), nullptr},
        {"other form", HistoryRow(S("2019-03-05 08:07:00")), nullptr},
        {"a number missing", HistoryRow(S("2019年3月5日8时")), nullptr},
        {"absent time", HistoryRow(QVariant()), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an empty history file and a fresh source: the cases share one device
        // table, and many share one time, so rows of an earlier case would be replaced or mixed
        // in.
        CloseAll();
        m_source = OldEditionSource();
        HistoryRows(S("01-02"), {c.row});
        ASSERT_TRUE(Import({Device("01-02")}));
        // A row that is not written does not fail the import; the run still returns true and the
        // device's table holds nothing.
        EXPECT_EQ(HistoryOf(S("01-02")), c.expected ? QStringList{S(c.expected)} : QStringList());
    }
    // Dropped rows reach the user through the result text, not through a notice.
    EXPECT_TRUE(m_notices.Notices().isEmpty());
}

TEST_F(HistoryTest, RowsWithoutAValidTimeAreCountedInOneLogEntryPerTable)
{
    HistoryRows(S("01-02"),
                {HistoryRow(S("2019年3月5日8时7分")),
                 HistoryRow(S("2019年13月5日8时7分")),
                 HistoryRow(S("bad")),
                 HistoryRow(S("2019年3月5日8时8分")),
                 HistoryRow(QVariant())});
    HistoryRows(S("01-03"), {HistoryRow(S("2019年3月5日8时7分"))});

    ASSERT_TRUE(Import({Device("01-02"), Device("01-03")}));
    EXPECT_EQ(HistoryOf(S("01-02"), S("time")), (QStringList{S("2019-03-05 08:07:00"), S("2019-03-05 08:08:00")}));
    EXPECT_EQ(LogTexts(kLogTag),
              QStringList{S("h01i02:3条历史记录的时间无效,未导入,第一条的时间:2019年13月5日8时7分")});
    // The user reads it too, in the result text, in front of the last line.
    EXPECT_EQ(m_strResult, S("时间无效未导入的记录：01-02(3)\r\n设备01-02, 01-03的历史数据导入成功\r\n"));
}

TEST_F(HistoryTest, ColumnsAreFoundWhateverTheirCaseAndOthersAreIgnored)
{
    // The extra columns stand at the front and in the middle, so reading by position instead of by
    // name would shift the values.
    m_source.Table(S("create table h01i02 (ID integer primary key, HIS_TIME varchar(30), His_Data varchar(200), "
                     "HIS_CHAN varchar(50), extra varchar(10), HIS_REASON varchar(50), HIS_RECORDINTERVAL integer)"));
    m_source.Row(S("h01i02"),
                 {{S("HIS_TIME"), S("2019年3月5日8时7分")},
                  {S("His_Data"), S("1.5;2.5")},
                  {S("HIS_CHAN"), S("3;4")},
                  {S("extra"), S("x")},
                  {S("HIS_REASON"), S("定时")},
                  {S("HIS_RECORDINTERVAL"), 60}});
    // The alarm table also carries the three solve columns, which go to solve, solve_time and
    // solve_user. For the history row these stay empty.
    m_source.Table(S("create table w01i02 (COLL_TIME varchar(30), COLL_DATA varchar(200), COLL_CHAN varchar(50), "
                     "COLL_REASON varchar(50), coll_SOLVE varchar(50), COLL_SOLVE_TIME varchar(30), "
                     "COLL_SOLVE_USER varchar(30), other integer)"));
    m_source.Row(S("w01i02"),
                 {{S("COLL_TIME"), S("2019-03-05 09:00:00")},
                  {S("COLL_DATA"), S("40.1")},
                  {S("COLL_CHAN"), S("1")},
                  {S("COLL_REASON"), S("超上限")},
                  {S("coll_SOLVE"), S("已处理")},
                  {S("COLL_SOLVE_TIME"), S("2019-03-05 09:10:00")},
                  {S("COLL_SOLVE_USER"), S("admin")},
                  {S("other"), 7}});

    ASSERT_TRUE(Import({Device("01-02", 120)}));
    // The two rows take their intervals from different places: 60 from the history row's own
    // column, 120 from the device, because the alarm table has no interval column.
    EXPECT_EQ(HistoryOf(S("01-02"), S("time, data, reason, status, his_interval, solve, solve_time, solve_user")),
              (QStringList{S("2019-03-05 08:07:00|3:1.5;4:2.5|定时|0|60|||"),
                           S("2019-03-05 09:00:00|1:40.1|超上限|1|120|已处理|2019-03-05 09:10:00|admin")}));
}

TEST_F(HistoryTest, AHistoryTableWithoutAnIntervalColumnUsesTheDeviceInterval)
{
    // A missing column differs from an empty value in an existing column: here the device's 42 is
    // used, while the "absent interval" case above gives 0. The reason column is missing too and
    // is written as empty.
    m_source.Table(S("create table h01i02 (his_time varchar(30), his_data varchar(200), his_chan varchar(50))"));
    m_source.Row(S("h01i02"),
                 {{S("his_time"), S("2019年3月5日8时7分")}, {S("his_data"), S("1")}, {S("his_chan"), S("1")}});

    ASSERT_TRUE(Import({Device("01-02", 42)}));
    EXPECT_EQ(HistoryOf(S("01-02")), QStringList{S("2019-03-05 08:07:00|1:1||0|42")});
}

TEST_F(HistoryTest, AlarmRowsAreWrittenAsReadAfterTheHistoryRows)
{
    // The times 08:07 and 08:12 let one row be overwritten and the other survive, which shows that
    // an alarm replaces by time and does not clear the table.
    HistoryRows(S("01-02"), {HistoryRow(S("2019年3月5日8时7分")), HistoryRow(S("2019年3月5日8时12分"))});
    // The first alarm meets a history row's time and replaces it; an alarm
    // time is not converted, whatever its form.
    AlarmRows(S("01-02"),
              {{{S("coll_time"), S("2019-03-05 08:07:00")},
                {S("coll_data"), S("40.1;70")},
                {S("coll_chan"), S("1;2")},
                {S("coll_reason"), S("O'Brien超限")}},
               {{S("coll_time"), S("2019年3月5日9时0分")}, {S("coll_chan"), S("1")}}});

    ASSERT_TRUE(Import({Device("01-02", 120)}));
    // The first row has the alarm's data, reason, status and interval, nothing of the history row
    // it replaced. The last one has a channel but no values, so its data is empty; its unconverted
    // time sorts last because '年' comes after '-' in the text order.
    EXPECT_EQ(HistoryOf(S("01-02")),
              (QStringList{S("2019-03-05 08:07:00|1:40.1;2:70|O'Brien超限|1|120"),
                           S("2019-03-05 08:12:00|1:23.5;2:61.2|定时记录|0|300"),
                           S("2019年3月5日9时0分|||1|120")}));
}

TEST_F(HistoryTest, DevicesAreListedWhenTheSourceHoldsEitherTable)
{
    HistoryRows(S("01-01"), {HistoryRow(S("2019年3月5日8时7分"))});
    AlarmRows(S("192.168.1.20:502-02"),
              {{{S("coll_time"), S("2019-03-05 08:00:00")}, {S("coll_data"), S("1")}, {S("coll_chan"), S("1")}}});
    HistoryRows(S("03-03"), {});
    AlarmRows(S("03-03"), {});
    // A table of a device that is not in the list.
    HistoryRows(S("09-09"), {HistoryRow(S("2019年3月5日8时7分"))});

    ASSERT_TRUE(Import({Device("01-01"), Device("192.168.1.20:502-02", 60), Device("03-03"), Device("04-04")}));
    EXPECT_EQ(m_strResult, S("设备01-01, 192.168.1.20:502-02, 03-03的历史数据导入成功\r\n"));
    EXPECT_EQ(HistoryTables(), (QStringList{S("h01i01"), S("h03i03"), S("h192t168t1t20s502i02")}));
    EXPECT_EQ(HistoryOf(S("192.168.1.20:502-02")), QStringList{S("2019-03-05 08:00:00|1:1||1|60")});
    EXPECT_EQ(HistoryOf(S("03-03")), QStringList());
    EXPECT_EQ(History(S("select sql from sqlite_master where name = 'h01i01';")),
              QStringList{S("CREATE TABLE [h01i01] ([time] char,[data] varchar,[reason] varchar,[status] int(1),"
                            "[his_interval] int,[solve] varchar,[solve_time] char,[solve_user] char,[lnglat] char,"
                            "[mars] char,  Primary Key(time))")});
    EXPECT_EQ(m_notices.Lines(), QStringList());
}

TEST_F(HistoryTest, NoDeviceImportedGivesMessage125)
{
    HistoryRows(S("09-09"), {HistoryRow(S("2019年3月5日8时7分"))});
    for (const DeviceList& devices : {DeviceList{}, DeviceList{Device("01-01")}}) {
        CloseAll();
        ASSERT_TRUE(Import(devices));
        EXPECT_EQ(m_strResult, LoadMessageText(125) + S("\r\n"));
        EXPECT_EQ(HistoryTables(), QStringList());
    }
}

TEST_F(HistoryTest, AnExistingDeviceHistoryTableIsUsedAndEqualTimesAreReplaced)
{
    HistoryRows(S("01-02"), {HistoryRow(S("2019年3月5日8时7分"))});
    OpenAll();
    ASSERT_NE(m_pHistoryDb->Execute(S("create table h01i02 (time char primary key, data varchar, reason varchar, "
                                      "status int(1), his_interval int, solve varchar, solve_time char, "
                                      "solve_user char, note varchar);"
                                      "insert into h01i02 (time, data, note) values ('2019-03-05 08:07:00', 'old', "
                                      "'n'), ('2019-03-05 08:00:00', 'kept', 'n');")),
              -1);
    const DeviceList devices = {Device("01-02")};
    ASSERT_TRUE(ImportHistory(*m_pSourceDb, *m_pHistoryDb, &devices, m_strResult, nullptr));
    EXPECT_EQ(HistoryOf(S("01-02"), S("time, data, quote(note)")),
              (QStringList{S("2019-03-05 08:00:00|kept|'n'"), S("2019-03-05 08:07:00|1:23.5;2:61.2|NULL")}));
}

TEST_F(HistoryTest, HistoryOnlyImportReadsTheTargetDevices)
{
    m_target.Rows(S("machinfo"),
                  {{{S("tag"), S("01-01")}, {S("col_interval"), QVariant()}},
                   {{S("tag"), QVariant()}, {S("col_interval"), S("9")}},
                   {{S("tag"), S("02-02")}, {S("col_interval"), S("5min")}},
                   {{S("tag"), S("01-01")}, {S("col_interval"), S("7")}}});
    const SampleRow alarm = {{S("coll_time"), S("t1")}, {S("coll_data"), S("1")}, {S("coll_chan"), S("1")}};
    AlarmRows(S("01-01"), {alarm});
    AlarmRows(S("02-02"), {alarm});

    ASSERT_TRUE(ImportHistoryOnly());
    // The second pass over 01-01 replaces the row of the first.
    EXPECT_EQ(m_strResult, S("设备01-01, 02-02, 01-01的历史数据导入成功\r\n"));
    EXPECT_EQ(HistoryOf(S("01-01"), S("time, his_interval")), QStringList{S("t1|7")});
    EXPECT_EQ(HistoryOf(S("02-02"), S("time, his_interval")), QStringList{S("t1|5")});
    EXPECT_EQ(LogTexts(kLogTag), QStringList{S("machinfo第2行:tag为空,不导入历史数据")});
}

TEST_F(HistoryTest, HistoryOnlyImportOfAMissingIntervalUsesOne)
{
    m_target.Row(S("machinfo"), {{S("tag"), S("01-01")}});
    // The row has to be an alarm, since it takes its interval from the device; a history row here
    // would bring its own.
    AlarmRows(S("01-01"), {{{S("coll_time"), S("t1")}}});

    ASSERT_TRUE(ImportHistoryOnly());
    EXPECT_EQ(HistoryOf(S("01-01"), S("time, his_interval")), QStringList{S("t1|1")});
}

TEST_F(HistoryTest, HistoryOnlyImportWithoutTargetDevices)
{
    HistoryRows(S("01-01"), {HistoryRow(S("2019年3月5日8时7分"))});
    ASSERT_TRUE(ImportHistoryOnly());
    EXPECT_EQ(m_strResult, LoadMessageText(125) + S("\r\n"));

    // A target without machinfo: the query fails and nothing is appended.
    m_target = CSampleDatabase();
    m_target.Table(S("create table depart (id integer)"));
    CloseAll();
    EXPECT_FALSE(ImportHistoryOnly());
    EXPECT_EQ(m_strResult, QString());
    EXPECT_EQ(HistoryTables(), QStringList());
}

// More rows than a batch holds are written in several batches.
TEST_F(HistoryTest, ALongTableIsWrittenInSeveralBatches)
{
    // The extra 500 rows check that a rest is written when the source ends, not just full batches.
    const int count = 2 * kPreparedBatchRows + 500;
    QList<SampleRow> rows;
    // One row per minute from 1 March: i = 1500 gives day 2, hour 1, minute 0. The times are
    // distinct, so no row replaces another and the row count shows a lost one.
    for (int i = 0; i < count; ++i)
        rows.append(HistoryRow(S("2019年3月%1日%2时%3分").arg(1 + i / 60 / 24).arg(i / 60 % 24).arg(i % 60),
                               S("23.5;61.2"),
                               S("1;2"),
                               S("定时记录 %1").arg(i)));
    HistoryRows(S("01-02"), rows);

    ASSERT_TRUE(Import({Device("01-02")}));
    // The source numbers are unpadded, the expected ones are padded to two digits, so the text
    // order of the query equals the order of i.
    QStringList times;
    for (int i = 0; i < count; ++i)
        times.append(S("2019-03-%1 %2:%3:00")
                         .arg(1 + i / 60 / 24, 2, 10, QLatin1Char('0'))
                         .arg(i / 60 % 24, 2, 10, QLatin1Char('0'))
                         .arg(i % 60, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(HistoryOf(S("01-02"), S("time")), times);
}

// A history time is the clock reading it names, whatever the zone says of
// that hour: in a spring-forward hour a shifted time would replace the real
// reading stored at the time it was shifted to. On Windows the C runtime
// takes an Olson name in TZ for UTC with US daylight saving, so these zones
// put the same rows in a gap there too.
TEST_F(HistoryTest, TimesKeepTheirClockReadingWhateverTheZone)
{
    const int readings[][5] = {{2019, 3, 10, 1, 59},
                               {2019, 3, 10, 2, 0},
                               {2019, 3, 10, 2, 38},
                               {2019, 3, 10, 3, 38},
                               {2019, 3, 31, 2, 30},
                               {2019, 3, 31, 3, 30},
                               {2019, 10, 27, 2, 30},
                               {2019, 11, 3, 1, 30},
                               {2019, 11, 3, 2, 30}};
    QList<SampleRow> rows;
    QStringList times;
    for (const auto& [year, month, day, hour, minute] : readings) {
        rows.append(HistoryRow(S("%1年%2月%3日%4时%5分").arg(year).arg(month).arg(day).arg(hour).arg(minute)));
        times.append(QString::asprintf("%04d-%02d-%02d %02d:%02d:00", year, month, day, hour, minute));
    }
    for (const char* tz :
         {"America/New_York", "Asia/Shanghai", ":Europe/Berlin", "XST-1XDT,M3.5.0/2:30,M10.5.0/3:30"}) {
        SCOPED_TRACE(tz);
        CScopedTimeZone zone(tz);
        CloseAll();
        m_source = OldEditionSource();
        HistoryRows(S("01-02"), rows);
        ASSERT_TRUE(Import({Device("01-02")}));
        EXPECT_EQ(HistoryOf(S("01-02"), S("time")), times);
    }
}

// The target refuses one row of the second batch: that batch is rolled back,
// the source query stops there, and the first batch stays.
TEST_F(HistoryTest, AFailingBatchStopsTheSourceQueryAndKeepsEarlierBatches)
{
    // The rows fill at least three batches; one in the second is refused.
    const int count = 2 * kPreparedBatchRows + kPreparedBatchRows / 2;
    const int refused = kPreparedBatchRows + kPreparedBatchRows / 2;
    QList<SampleRow> rows;
    for (int i = 0; i < count; ++i)
        rows.append(HistoryRow(S("2019年3月%1日%2时%3分").arg(1 + i / 1440).arg(i / 60 % 24).arg(i % 60),
                               S("23.5;61.2"),
                               S("1;2"),
                               i == refused ? S("boom") : S("定时记录 %1").arg(i)));
    HistoryRows(S("01-02"), rows);
    HistoryRows(S("01-03"), {HistoryRow(S("2019年3月5日8时7分"))});
    OpenAll();
    ASSERT_TRUE(CreateRefusingTable());
    const DeviceList devices = {Device("01-02"), Device("01-03")};

    EXPECT_FALSE(ImportHistory(*m_pSourceDb, *m_pHistoryDb, &devices, m_strResult, nullptr));
    EXPECT_EQ(m_strResult, QString());
    const QStringList counted = History(S("select count(*), max(time) from h01i02;"));
    ASSERT_EQ(counted.size(), 1);
    const int written = counted[0].section(QLatin1Char('|'), 0, 0).toInt();
    EXPECT_GT(written, 0);
    EXPECT_LT(written, refused);
    const int last = written - 1;
    EXPECT_EQ(counted[0].section(QLatin1Char('|'), 1),
              S("2019-03-%1 %2:%3:00")
                  .arg(1 + last / 1440, 2, 10, QLatin1Char('0'))
                  .arg(last / 60 % 24, 2, 10, QLatin1Char('0'))
                  .arg(last % 60, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(HistoryTables(), QStringList{S("h01i02")});
    // The refused batch, then the stopped source query.
    ASSERT_EQ(m_notices.Notices().size(), 2);
    EXPECT_TRUE(m_notices.Notices()[0].text.contains(S("CHECK constraint failed")));
    EXPECT_TRUE(m_notices.Notices()[1].text.startsWith(S("数据库操作失败")));
}

TEST_F(HistoryTest, EnsureHistoryTableCreatesOnceAndTellsAnUnusablePath)
{
    const QString path = m_dir.File(S("history.db3"));
    EXPECT_EQ(EnsureHistoryTable(path, S("01-02")), 1);
    EXPECT_EQ(EnsureHistoryTable(path, S("01-02")), 1);
    const std::unique_ptr<CDBOperator> history = OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage);
    ASSERT_TRUE(history);
    EXPECT_EQ(QueryTexts(*history, S("select count(*) from sqlite_master where name = 'h01i02';")),
              QStringList{S("1")});
    EXPECT_EQ(EnsureHistoryTable(m_dir.File(S("history.txt")), S("01-02")), -1);
    EXPECT_TRUE(m_notices.Notices().isEmpty());
}

namespace
{
// A journal that plays a power cut each time a table is recorded: it keeps
// what the files would hold if the power went at that moment.
class CPowerCutJournal : public IResumeJournal
{
public:
    CPowerCutJournal(const CScopedFaults& faults, const CTempDir& dir) : m_faults(faults), m_dir(dir) {}

    JournaledDevice TakeDevice(const QString&, qint64&) override { return JournaledDevice::None; }
    bool RecordDevices(const std::vector<struct_created_device>&) override { return true; }
    bool TableDone(int, const QString&, const QString&, struct_table_counts&) override { return false; }
    bool RowsBefore(int, const QString&, qint64&) override { return true; }
    bool RecordTableDone(int, const QString& targetTable, const struct_table_counts& counts) override
    {
        const QString folder = m_dir.File(QStringLiteral("cut%1").arg(m_cuts.size()));
        EXPECT_TRUE(m_faults.WriteFlushedFiles(folder));
        m_cuts.push_back({folder, targetTable, counts.written});
        return true;
    }

    struct struct_cut
    {
        QString folder; // the files as the power cut leaves them
        QString table;  // the table recorded then
        qint64 written; // its rows
    };
    std::vector<struct_cut> m_cuts;

private:
    const CScopedFaults& m_faults;
    const CTempDir& m_dir;
};
} // namespace

// A table's batches before its last need not reach the disk at their commit:
// the last one does, before the journal records the table, so that a power
// cut costs only the table under way, which a resumed run reads again. Each
// recorded table is found whole in what a power cut would leave at the
// moment it is recorded - and is not when the log's flushes are dropped.
TEST_F(HistoryTest, ATableIsOnTheDiskBeforeTheJournalRecordsIt)
{
    constexpr int kRows = 1200;
    constexpr int kBatchRows = 400;
    const QStringList tags = {S("01-01"), S("01-02"), S("01-03")};
    for (const QString& tag : tags) {
        QList<SampleRow> rows;
        for (int i = 0; i < kRows; ++i)
            rows.append(HistoryRow(S("2019年3月%1日%2时%3分").arg(1 + i / 1440).arg(i / 60 % 24).arg(i % 60)));
        HistoryRows(tag, rows);
    }
    DeviceList devices;
    for (const QString& tag : tags)
        devices.push_back(Device(tag.toUtf8().constData()));
    InstallFaultVfs();
    m_settings.SetPreparedBatchRows(kBatchRows);
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "log flushes dropped" : "flushed");
        CloseAll();
        const CTempDir cuts;
        int logFlushes = 0;
        std::vector<CPowerCutJournal::struct_cut> recorded;
        {
            CScopedFaults faults(FaultPlan{0, 0, false, true, dropped ? S("history.db3-wal") : QString()}, true);
            CPowerCutJournal journal(faults, cuts);
            OpenAll();
            ASSERT_TRUE(
                ImportHistory(*m_pSourceDb, *m_pHistoryDb, &devices, m_strResult, nullptr, NoRunObserver(), &journal));
            logFlushes = static_cast<int>(faults.Descriptions().count(S("xSync history.db3-wal")));
            recorded = journal.m_cuts;
        }
        ASSERT_EQ(recorded.size(), tags.size());
        // The log is flushed by the commit that creates a table, after its
        // last batch and once as it starts: not for the batches between.
        EXPECT_EQ(logFlushes, 2 * static_cast<int>(tags.size()) + 1);
        int lost = 0;
        for (size_t cut = 0; cut < recorded.size(); ++cut) {
            SCOPED_TRACE(recorded[cut].table.toStdString());
            CDBSqlite3 image(nullptr, recorded[cut].folder + S("/history.db3"));
            image.m_nReportMode = -1;
            if (!dropped)
                EXPECT_EQ(QueryTexts(image, S("pragma integrity_check;")), QStringList{S("ok")});
            // Every table recorded so far is whole.
            for (size_t table = 0; table <= cut; ++table) {
                EXPECT_EQ(recorded[table].written, kRows);
                const QStringList count =
                    QueryTexts(image, S("select count(*) from %1;").arg(SqlIdentifier(recorded[table].table)));
                const int rows = count.size() == 1 ? count[0].toInt() : 0;
                if (!dropped)
                    EXPECT_EQ(rows, kRows);
                lost += rows < kRows;
            }
        }
        if (dropped)
            EXPECT_GT(lost, 0) << "a power cut that the flushes did not reach cost nothing";
    }
}

namespace
{
// Where the page of a plain database file that holds `marker` starts, and
// the page size; -1 when the marker is not there.
std::pair<qint64, int> PageHolding(const QString& path, const QByteArray& marker)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {-1, 0};
    const QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf(marker);
    const int pageSize =
        bytes.size() > 17 ? (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]) : 0;
    if (at < 0 || pageSize <= 0)
        return {-1, 0};
    return {at / pageSize * pageSize, pageSize};
}

// Overwrites a page of a database file, so that reading past it fails.
void DamagePage(const QString& path, std::pair<qint64, int> page)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(page.first));
    ASSERT_EQ(file.write(QByteArray(page.second, '\xff')), page.second);
}

// The rows of a plain file's table that SQLite gives before its reading fails.
int RowsReadableFrom(const QString& path, const QString& table)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(ToUtf8(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, ToUtf8(S("select * from ") + SqlIdentifier(table)).constData(), -1, &statement, nullptr);
    int rows = 0;
    while (statement && sqlite3_step(statement) == SQLITE_ROW)
        ++rows;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// Keeps the counts the history import tells of each device.
class CCountingObserver : public CRunObserver
{
public:
    void OnDeviceHistory(const struct_device_history& device) override { m_devices.append(device); }
    QList<struct_device_history> m_devices;
};
} // namespace

// A failure anywhere in a table - a refused row in a batch the query closed
// while it read on, in one it closed before it had read every row, in the
// last rows, or the reading itself - ends the import as one thread reading
// and writing in turn would: the same batches written, the same rows counted
// as read, the same messages in the same order, and nothing written after.
TEST_F(HistoryTest, AFailureInATableEndsTheImportWithTheSameBatchesAndMessages)
{
    constexpr int kBatchRows = 500;
    struct Case
    {
        const char* what;
        int rows;
        int refused;         // the row (from 0) whose reason the target refuses; -1: none
        int unread;          // a row (from 0) whose page of the source is damaged; -1: none
        int written;         // rows that stay written (-1: the batches before the damaged page)
        int read;            // rows counted as read (-1: those before the damaged page)
        bool stopped;        // the source query is told as stopped
        const char* failure; // what the first message names
    };
    const Case cases[] = {
        {"a batch refused while the query reads on", 3000, 1200, -1, 1000, 1500, true, "CHECK constraint failed"},
        {"a batch refused once the query may have read all", 1500, 700, -1, 500, 1000, true, "CHECK constraint failed"},
        {"the last rows refused", 1300, 1200, -1, 1000, 1300, false, "CHECK constraint failed"},
        {"a page that cannot be read", 3000, -1, 1700, -1, -1, false, "malformed"},
        {"a page of the first batch that cannot be read", 3000, -1, 100, -1, -1, false, "malformed"},
    };
    m_settings.SetPreparedBatchRows(kBatchRows);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CloseAll();
        m_notices.Clear();
        m_source = OldEditionSource();
        m_source.Table(OldEditionHistoryTableSql(S("h01i02")));
        m_source.Sql(S("with recursive n(i) as (select 0 union all select i + 1 from n where i < %1) "
                       "insert into h01i02 (id, his_time, his_recordinterval, his_reason, his_data, his_chan) "
                       "select i + 1, printf('2019年3月%d日%d时%d分', 1 + i / 1440, (i / 60) % 24, i % 60), 300, "
                       "case when i = %2 then 'boom' when i = %3 then 'damaged here' else '定时记录' end, "
                       "'23.5;61.2', '1;2' from n;")
                         .arg(c.rows - 1)
                         .arg(c.refused)
                         .arg(c.unread));
        HistoryRows(S("01-03"), {HistoryRow(S("2019年3月5日8时7分"))});
        int written = c.written;
        int read = c.read;
        if (c.unread >= 0) {
            // The page that holds the marked row is overwritten once the source
            // is encrypted; the rows a plain reading of a copy damaged alike
            // gives before it fails are what the import reads.
            const QString sourcePath = m_dir.File(S("source.gdb"));
            const QString plainCopy = m_dir.File(S("damaged.gdb"));
            m_pSourceDb.reset();
            QFile::remove(plainCopy);
            ASSERT_TRUE(m_source.WritePlain(sourcePath));
            ASSERT_TRUE(QFile::copy(sourcePath, plainCopy));
            const std::pair<qint64, int> page = PageHolding(plainCopy, "damaged here");
            ASSERT_GE(page.first, 0);
            DamagePage(plainCopy, page);
            read = RowsReadableFrom(plainCopy, S("h01i02"));
            ASSERT_GT(read, c.unread - 200);
            ASSERT_LE(read, c.unread);
            written = read / kBatchRows * kBatchRows;
            m_pSourceDb = OpenDatabase(nullptr, sourcePath, false, false, true);
            ASSERT_TRUE(m_pSourceDb);
            // Closed once the factory has returned it: the damage is read afresh.
            DamagePage(sourcePath, page);
            m_pHistoryDb = OpenDatabase(nullptr, m_dir.File(S("history.db3")), true, false, true);
            ASSERT_TRUE(m_pHistoryDb);
        } else {
            OpenAll();
        }
        ASSERT_TRUE(CreateRefusingTable());
        const DeviceList devices = {Device("01-02"), Device("01-03")};
        CCountingObserver observer;

        EXPECT_FALSE(ImportHistory(*m_pSourceDb, *m_pHistoryDb, &devices, m_strResult, nullptr, observer));

        EXPECT_EQ(m_strResult, QString());
        EXPECT_EQ(History(S("select count(*) from h01i02;")), QStringList{QString::number(written)});
        EXPECT_EQ(HistoryTables(), QStringList{S("h01i02")});
        ASSERT_EQ(observer.m_devices.size(), 1);
        EXPECT_EQ(observer.m_devices[0].history.read, read);
        EXPECT_EQ(observer.m_devices[0].history.written, written);
        EXPECT_FALSE(observer.m_devices[0].history.complete);
        const QList<CRecordingNotices::Notice> notices = m_notices.Notices();
        ASSERT_EQ(notices.size(), c.stopped ? 2 : 1);
        EXPECT_TRUE(notices[0].text.contains(S(c.failure))) << notices[0].text.toStdString();
        if (c.stopped)
            EXPECT_EQ(notices[1].text, S("数据库操作失败！\r\n错误信息:query aborted"));
    }
}
