// carrowick-make-sample: writes a small installation to migrate, or tells what
// a migrated one holds.
//
//   carrowick-make-sample DIR            DIR/gsp_export.gdb, an old-edition export;
//                                        DIR/database/, a 2021 edition's database folder;
//                                        DIR/config.ini, the tool's configuration
//   carrowick-make-sample --summary DIR  rows per table of DIR/database's two files

#include "sample/SampleDatabases.h"

#include "db/DBSqlite3.h"
#include "db/Recordset.h"
#include "db/SqlText.h"
#include "platform/AppDir.h"
#include "platform/FileOps.h"
#include "platform/StandardStream.h"
#include "stages/HistoryTransfer.h"
#include "stages/ImportDevice.h"
#include "stages/ImportHistory.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace
{
const QString kExportName = QStringLiteral("gsp_export.gdb");
// Shared by MakeSample and Summary, so that the summary looks where the sample was written.
const QString kDatabaseFolder = QStringLiteral("database");
// 7 days of 288 records. The count also appears in the closing message of MakeSample.
const int kHistoryRowsPerDevice = 2016; // one week at five minutes
// Alarms are seven hours apart, so the last starts 161 hours in and still falls inside the 168
// hours of history.
const int kAlarmsPerDevice = 24;
// Sets both the spacing of the history rows and his_recordinterval, which is in seconds (300). The
// 288 records per day in AddDeviceTables follow from it too: 24 * 60 / 5.
const int kRecordMinutes = 5;

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

void Print(const QString& text)
{
    WriteStandardStream(stdout, text);
}

// One device of the old edition's machinfo; `advance` holds the flag bits.
struct struct_sample_device
{
    // Decides which of the address fields below count; PortOf makes the choice for the port.
    int commu_type;
    const char* title;
    bool listen;
    // Filled for types 4 and 5 and empty for the others.
    const char* unique;
    // The port of a type 1 device. The type 3 entry has a value here as well, but PortOf does not
    // use it.
    int com_num;
    // Filled for type 2 only, together with com_port.
    const char* com_ip;
    int com_port;
    int addr;
    // Takes the place of the port for type 4, as in 8001.
    int gprs;
    const char* channels; // source channel ids
    // An id from the warehouse rows of MakeExport, or 0, which matches none of them.
    int warehouse;
    int advance;
    const char* location;
};

// Every communication type, and the ways the 2021 edition turns a device down:
// type 3, type 2 listening, a rejecting flag bit, an unknown channel, a tag the
// target already has.
const struct_sample_device kDevices[] = {
    {1, "一号冷库1#", false, "", 3, "", 0, 1, 0, "1;2", 1, 0, "一号冷库东侧"},
    {1, "一号冷库2#", false, "", 3, "", 0, 2, 0, "3;4", 1, 0, "一号冷库西侧"},
    {2, "常温库网口", false, "", 0, "192.168.1.20", 502, 2, 0, "1;2;7", 2, 0, "二号常温库"},
    {4, "阴凉库GPRS", false, "GS86012345", 0, "", 0, 1, 8001, "5;8", 3, 0, "阴凉库门口"},
    {5, "冷藏车无线", false, "WL-000731", 0, "", 0, 1, 0, "1;2", 0, 4, "冷藏车 京A·12345"},
    {3, "老式记录仪", false, "", 4, "", 0, 1, 0, "1;2", 1, 0, "仓库办公室"},
    {2, "监听网关", true, "", 0, "192.168.1.30", 6000, 1, 0, "1;2", 2, 0, "机房"},
    {1, "无线中继", false, "", 3, "", 0, 5, 0, "1;2", 1, 256, "一号冷库"},
    {1, "压力监测", false, "", 3, "", 0, 6, 0, "6", 2, 0, "空压机房"},
    {1, "收货区", false, "", 3, "", 0, 9, 0, "1;2", 2, 0, "收货区"},
};

int PortOf(const struct_sample_device& device)
{
    switch (device.commu_type) {
    case 1:
        return device.com_num;
    case 2:
        return device.com_port;
    case 4:
        return device.gprs;
    default:
        return 0;
    }
}

// Goes through MakeDeviceTag instead of putting the text together here, so that the table names in
// the export follow the same tag format as the stages.
QString TagOf(const struct_sample_device& device)
{
    return MakeDeviceTag(device.commu_type, S(device.unique), S(device.com_ip), PortOf(device), device.addr);
}

// The old edition writes times as 2019年3月5日8时7分, without leading zeros.
QString OldEditionTime(const QDateTime& time)
{
    return QStringLiteral("%1年%2月%3日%4时%5分")
        .arg(time.date().year())
        .arg(time.date().month())
        .arg(time.date().day())
        .arg(time.time().hour())
        .arg(time.time().minute());
}

// Fixed notation with one decimal, so that a whole number keeps its zero: 5 becomes "5.0".
QString Tenths(double value)
{
    return QString::number(value, 'f', 1);
}

// A week of readings: temperature and humidity swing with the day, channels
// beyond the first two read a door contact or a second temperature.
void AddDeviceTables(CSampleDatabase& source, const struct_sample_device& device, int deviceIndex)
{
    // Both table names derive from this tag, so two devices with equal tags would share their
    // tables. The entries in kDevices have to differ in type, address, port or unique text.
    const QString tag = TagOf(device);
    const QString historyTable = MakeHistoryTableName(tag, HistoryTableKind::History);
    const QString alarmTable = MakeHistoryTableName(tag, HistoryTableKind::Alarm);
    // Empty parts are skipped, so "1;2;7" counts three channels and a trailing semicolon would not
    // add a fourth.
    const int channelCount = S(device.channels).split(QLatin1Char(';'), Qt::SkipEmptyParts).size();
    QStringList channelNumbers;
    for (int channel = 1; channel <= channelCount; ++channel)
        channelNumbers.append(QString::number(channel));
    // his_chan holds positions within the device, not the source channel ids: the device with
    // channels "5;8" writes "1;2" here.
    const QString chan = channelNumbers.join(QLatin1Char(';'));

    source.Table(OldEditionHistoryTableSql(historyTable));
    // With 2016 rows of five minutes the last record is at 23:55 on 7 March 2019.
    const QDateTime start(QDate(2019, 3, 1), QTime(0, 0));
    for (int row = 0; row < kHistoryRowsPerDevice; ++row) {
        const QDateTime time = start.addSecs(60LL * kRecordMinutes * row);
        // One full turn per day of 288 records. The device index shifts the curve by one radian
        // per device, so that no two devices hold the same readings.
        const double phase = 2 * std::numbers::pi * (row % 288) / 288.0 + deviceIndex;
        // Swings between 2.5 and 7.5; the row % 7 term adds up to 0.6 as a small ripple, so the
        // highest possible value is about 8.1.
        const double temperature = 5.0 + 2.5 * std::sin(phase) + 0.1 * (row % 7);
        const double humidity = 60.0 + 8.0 * std::cos(phase);
        QStringList values = {Tenths(temperature), Tenths(humidity)};
        // Channels from the third on read 0, with a 1 on every 97th row: rows 0, 97, 194 and so
        // on, 21 times in the week.
        while (values.size() < channelCount)
            values.append(row % 97 == 0 ? QStringLiteral("1") : QStringLiteral("0"));
        // The list starts with two values whatever the device has, so a device with a single
        // channel, such as the one with "6", is cut back to the first. The number of values then
        // agrees with his_chan.
        values = values.mid(0, channelCount);
        // Tests the value before rounding. The daily swing alone peaks at 7.5, so only rows near
        // the peak whose row % 7 is at least 4 get past 7.8, which leaves a few out-of-range
        // records among the regular ones.
        const bool outOfRange = temperature > 7.8;
        source.Row(historyTable,
                   {{QStringLiteral("his_time"), OldEditionTime(time)},
                    {QStringLiteral("his_recordinterval"), kRecordMinutes * 60},
                    {QStringLiteral("his_reason"), outOfRange ? S("超限记录") : S("定时记录")},
                    {QStringLiteral("his_data"), values.join(QLatin1Char(';'))},
                    {QStringLiteral("his_chan"), chan}});
    }

    // Made even before the first row is added, like the history table, because the rows below need
    // the table to exist.
    source.Table(OldEditionAlarmTableSql(alarmTable));
    for (int alarm = 0; alarm < kAlarmsPerDevice; ++alarm) {
        // Alarms come at odd seconds, between the five-minute records.
        const QDateTime time = start.addSecs(3600LL * 7 * alarm + 60LL * (deviceIndex * 11 + 7) + 13);
        // Every third alarm stays open: 2, 5, 8 and so on up to 23, which is 8 of the 24. Open
        // alarms have no note, solving time or user.
        const bool solved = alarm % 3 != 2;
        // Unlike the history, alarm times are written as zero-padded ISO-like text. Odd alarms are
        // about humidity and even ones about temperature; alarm 4 carries the data "8.4;71.2". The
        // note of a solved alarm contains single quotes on purpose of coverage: any step that
        // copies it into SQL has to quote it properly.
        source.Row(alarmTable,
                   {{QStringLiteral("coll_time"), time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                    {QStringLiteral("coll_data"), QStringLiteral("8.%1;71.%2").arg(alarm % 10).arg((alarm * 3) % 10)},
                    {QStringLiteral("coll_chan"), QStringLiteral("1;2")},
                    {QStringLiteral("coll_reason"), alarm % 2 ? S("湿度超上限") : S("温度超上限")},
                    {QStringLiteral("coll_solve"), solved ? S("已处理：开门作业所致'已关门'") : QString()},
                    {QStringLiteral("coll_solve_time"),
                     solved ? time.addSecs(1800).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString()},
                    {QStringLiteral("coll_solve_user"), solved ? S("张三") : QString()}});
    }
}

// Fills the old edition's tables in order: channels, warehouses, then each device with its limits
// and its own history and alarm tables. Nothing is written to the path here; MakeSample does that
// with WritePlain.
CSampleDatabase MakeExport()
{
    CSampleDatabase source = OldEditionSource();
    struct struct_sample_channel
    {
        // The id that the `channels` lists in kDevices refer to, so renumbering a channel changes
        // what the devices measure.
        int id;
        // The letter in front is the prefix that the [chan] section of config.ini maps to a
        // channel kind: T1 goes by T=TEMP.
        const char* mark;
        const char* name;
        int decimal;
        int format;
    };
    // P1 has no entry in config.ini and the spare channel is a placeholder
    // (format 2); the door contact (format 3) cannot be edited in the target.
    const struct_sample_channel channels[] = {
        {1, "T1", "温度1", 1, 1},
        {2, "H1", "湿度1", 1, 1},
        {3, "T2", "温度2", 1, 1},
        {4, "H2", "湿度2", 1, 1},
        {5, "T3", "温度3", 2, 1},
        {6, "P1", "压力", 2, 1},
        {7, "", "备用", 0, 2},
        {8, "D1", "门磁", 0, 3},
    };
    for (const struct_sample_channel& channel : channels) {
        source.Row(QStringLiteral("ChannelInfo"),
                   {{QStringLiteral("id"), channel.id},
                    {QStringLiteral("mark"), S(channel.mark)},
                    {QStringLiteral("name"), S(channel.name)},
                    {QStringLiteral("decimal"), channel.decimal},
                    {QStringLiteral("format"), channel.format}});
    }
    // The third warehouse names the first one in upid, while the other two leave it empty, so the
    // sample holds both nested and top-level entries.
    source.Rows(QStringLiteral("warehouse"),
                {{{QStringLiteral("id"), 1},
                  {QStringLiteral("name"), S("一号冷库")},
                  {QStringLiteral("type"), 1},
                  {QStringLiteral("upid"), QString()}},
                 {{QStringLiteral("id"), 2},
                  {QStringLiteral("name"), S("二号常温库")},
                  {QStringLiteral("type"), 1},
                  {QStringLiteral("upid"), QString()}},
                 {{QStringLiteral("id"), 3},
                  {QStringLiteral("name"), S("阴凉库")},
                  {QStringLiteral("type"), 2},
                  {QStringLiteral("upid"), QStringLiteral("1")}}});

    // Counts from 0 while the limits are built and is raised before the row is written, so ids run
    // from 1 to 10.
    int index = 0;
    for (const struct_sample_device& device : kDevices) {
        // Temperature then humidity limits, in tenths, for every channel.
        QStringList tops, floors, limitTops, limitFloors, diffTops, diffFloors;
        const int channelCount = S(device.channels).split(QLatin1Char(';'), Qt::SkipEmptyParts).size();
        for (int channel = 0; channel < channelCount; ++channel) {
            // Goes by the position in the device's list, not by what the channel measures: the
            // door contact of "5;8" stands second and gets the humidity limits.
            const bool humidity = channel % 2 == 1;
            // In tenths, 750 is 75.0 and 80 is 8.0, the same limits that MakeConfig writes as
            // decimals for its device.
            tops.append(humidity ? QStringLiteral("750") : QStringLiteral("80"));
            floors.append(humidity ? QStringLiteral("350") : QStringLiteral("20"));
            limitTops.append(humidity ? QStringLiteral("800") : QStringLiteral("100"));
            limitFloors.append(humidity ? QStringLiteral("300") : QStringLiteral("0"));
            // The index is still zero-based here, so devices with odd ids get 5 and those with
            // even ids get 0. The first device ends up with "5;5", the second with "0;0".
            diffTops.append(index % 2 ? QStringLiteral("0") : QStringLiteral("5"));
            diffFloors.append(index % 2 ? QStringLiteral("0") : QStringLiteral("5"));
        }
        // Has to stay between the limits above and the row below: the id, the KV code (KV1001 for
        // the first device) and the phase shift in AddDeviceTables all take the raised value.
        ++index;
        // Each list of limits is joined with semicolons and has as many parts as mach_channel.
        source.Row(QStringLiteral("machinfo"),
                   {{QStringLiteral("id"), index},
                    {QStringLiteral("mach_channel"), S(device.channels)},
                    {QStringLiteral("mach_id"), QStringLiteral("KV%1").arg(1000 + index)},
                    {QStringLiteral("mach_commutype"), device.commu_type},
                    {QStringLiteral("mach_title"), S(device.title)},
                    {QStringLiteral("mach_listen"), device.listen},
                    {QStringLiteral("mach_unique"), S(device.unique)},
                    {QStringLiteral("mach_comnum"), device.com_num},
                    {QStringLiteral("mach_comip"), S(device.com_ip)},
                    {QStringLiteral("mach_comport"), device.com_port},
                    {QStringLiteral("mach_addr"), device.addr},
                    {QStringLiteral("mach_ColTop"), tops.join(QLatin1Char(';'))},
                    {QStringLiteral("mach_ColFloor"), floors.join(QLatin1Char(';'))},
                    {QStringLiteral("mach_LimitTop"), limitTops.join(QLatin1Char(';'))},
                    {QStringLiteral("mach_LimitFloor"), limitFloors.join(QLatin1Char(';'))},
                    {QStringLiteral("mach_location"), S(device.location)},
                    {QStringLiteral("mach_warehouse"), device.warehouse},
                    {QStringLiteral("Diff_Top"), diffTops.join(QLatin1Char(';'))},
                    {QStringLiteral("Diff_Floor"), diffFloors.join(QLatin1Char(';'))},
                    {QStringLiteral("mach_gprs"), device.gprs},
                    {QStringLiteral("mach_interval"), QStringLiteral("300")},
                    {QStringLiteral("mach_collinter"), QStringLiteral("60")},
                    {QStringLiteral("mach_pwd"), QStringLiteral("123456")},
                    {QStringLiteral("mach_advance"), device.advance}});
        // The old edition has history tables only for devices it could talk to.
        if (device.commu_type != 3)
            AddDeviceTables(source, device, index);
    }
    return source;
}

// An installation already in use: two channels, one department and one device
// (the one at address 9 of port 3) with its channel rows.
CSampleDatabase MakeConfig()
{
    CSampleDatabase config = Edition2021Config();
    const QString chanbase = QStringLiteral("chanbase");
    const QString acronym = QStringLiteral("acronym");
    const QString name = QStringLiteral("name");
    // These acronyms are the right-hand sides of the [chan] entries in WriteConfigIni; a kind
    // renamed in one place has to be renamed in the other.
    config.Rows(chanbase,
                {{{QStringLiteral("id"), 1}, {acronym, QStringLiteral("TEMP")}, {name, S("温度")}},
                 {{QStringLiteral("id"), 2}, {acronym, QStringLiteral("HUMI")}, {name, S("湿度")}},
                 {{QStringLiteral("id"), 3}, {acronym, QStringLiteral("DOOR")}, {name, S("门磁")}},
                 {{QStringLiteral("id"), 4}, {acronym, QStringLiteral("CO2")}, {name, S("二氧化碳")}}});
    // chanbase_id points to the kinds above, as text. Only T1 and H1 are present, so the export's
    // other channel marks have no row here yet.
    config.Rows(QStringLiteral("channelInfo"),
                {{{QStringLiteral("id"), 1},
                  {name, S("温度1")},
                  {QStringLiteral("decimal"), 1},
                  {QStringLiteral("mark"), QStringLiteral("T1")},
                  {QStringLiteral("chanbase_id"), QStringLiteral("1")}},
                 {{QStringLiteral("id"), 2},
                  {name, S("湿度1")},
                  {QStringLiteral("decimal"), 1},
                  {QStringLiteral("mark"), QStringLiteral("H1")},
                  {QStringLiteral("chanbase_id"), QStringLiteral("2")}}});
    // Bears the same name as the first warehouse of the export, so the two meet when the sample is
    // migrated.
    config.Row(QStringLiteral("depart"),
               {{QStringLiteral("id"), 1},
                {name, S("一号冷库")},
                {QStringLiteral("type"), 1},
                {QStringLiteral("upid"), QString()},
                {QStringLiteral("parent_id"), 0},
                {QStringLiteral("level"), 1}});
    // The tag is made of port 3 and address 9 and belongs to the same place as the last entry of
    // kDevices. WriteHistory uses the same tag for its table, so the three have to change
    // together. The code KV0009 stays clear of KV1001 to KV1010 in the export.
    config.Row(QStringLiteral("machinfo"),
               {{QStringLiteral("id"), 1},
                {QStringLiteral("upload_code"), QStringLiteral("KV0009")},
                {QStringLiteral("commu_mode"), 1},
                {QStringLiteral("sn"), QString()},
                {QStringLiteral("addr"), 9},
                {QStringLiteral("port"), 3},
                {QStringLiteral("ip"), QString()},
                {name, S("收货区")},
                {QStringLiteral("location"), S("收货区")},
                {QStringLiteral("depart_id"), 1},
                {QStringLiteral("his_interval"), QStringLiteral("300")},
                {QStringLiteral("col_interval"), QStringLiteral("60")},
                {QStringLiteral("kvx_type_id"), QStringLiteral("99wz")},
                {QStringLiteral("authcode"), QStringLiteral("123456")},
                {QStringLiteral("concurrence"), 0},
                {QStringLiteral("protocol"), 0},
                {QStringLiteral("off_time"), 90},
                {QStringLiteral("tag"), QStringLiteral("03-09")},
                {QStringLiteral("is_keep"), 1},
                {QStringLiteral("create_date"), QStringLiteral("2021-06-01 09:30:00")}});
    // Channel 0 is the temperature and channel 1 the humidity. The order counts from 0 but
    // channelinfo ids from 1, hence the channel + 1.
    for (int channel = 0; channel < 2; ++channel) {
        config.Row(QStringLiteral("devicechannel"),
                   {{QStringLiteral("col_top"), channel ? QStringLiteral("75.0") : QStringLiteral("8.0")},
                    {QStringLiteral("col_floor"), channel ? QStringLiteral("35.0") : QStringLiteral("2.0")},
                    {QStringLiteral("limit_top"), channel ? QStringLiteral("80.0") : QStringLiteral("10.0")},
                    {QStringLiteral("limit_floor"), channel ? QStringLiteral("30.0") : QStringLiteral("0.0")},
                    {QStringLiteral("pre_col_top"), QString()},
                    {QStringLiteral("pre_col_floor"), QString()},
                    {QStringLiteral("machinfo_id"), 1},
                    {QStringLiteral("channelinfo_id"), channel + 1},
                    {QStringLiteral("order"), channel},
                    {QStringLiteral("editable"), 1}});
    }
    return config;
}

// The history file the 2021 edition keeps for its device 03-09, with the day
// it has recorded so far. The 2021 edition's files are keyed already.
bool WriteHistory(const QString& path)
{
    // Must be the tag of the device in MakeConfig, or the history would belong to no device.
    const QString tag = QStringLiteral("03-09");
    // Comes before the opening because MakeSample has just removed the file and OpenDatabase is
    // asked for one that must exist. A negative result means failure.
    if (EnsureHistoryTable(path, tag) < 0)
        return false;
    std::unique_ptr<CDBOperator> history = OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage);
    if (!history)
        return false;
    QString sql;
    const QDateTime start(QDate(2021, 6, 1), QTime(9, 30));
    // 288 steps of 300 seconds make one day, from 09:30 on 1 June to 09:25 on 2 June 2021.
    for (int row = 0; row < 288; ++row) {
        // The statements are gathered into one text and executed together. The data pairs each
        // channel number with its value, unlike the plain value list of the old edition: row 3
        // gives "1:4.3;2:58.1". The four texts go into one arg call, so a percent sign in one of
        // them is not taken for a placeholder.
        sql += QStringLiteral("insert into %1 (time, data, reason, status, his_interval) values (%2, %3, %4, 0, 300);")
                   .arg(SqlIdentifier(MakeHistoryTableName(tag, HistoryTableKind::History)),
                        SqlLiteral(start.addSecs(300LL * row).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
                        SqlLiteral(QStringLiteral("1:4.%1;2:58.%2").arg(row % 10).arg((row * 7) % 10)),
                        SqlLiteral(S("定时记录")));
    }
    history->SetAutoTrans(1);
    // Only -1 counts as failure, so a result of 0 passes as success.
    return history->Execute(sql) != -1;
}

bool WriteConfigIni(const QString& path)
{
    QFile file(path);
    // Truncate replaces an earlier file completely, which is why MakeSample does not remove
    // config.ini along with the databases.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Written with Windows line ends, as the users' editors leave it.
    const QByteArray text = "[chan]\r\n"
                            "; channel code prefix = channel kind of the 2021 edition\r\n"
                            "T=TEMP\r\n"
                            "H=HUMI\r\n"
                            "D=DOOR\r\n"
                            "C=CO2\r\n";
    // write returns the number of bytes taken, or -1, so a short write is reported as a failure as
    // well.
    return file.write(text) == text.size();
}

int MakeSample(const QString& folder)
{
    const QString database = folder + QLatin1Char('/') + kDatabaseFolder;
    // Creates the missing parents too, so this also makes `folder` itself, and it succeeds when
    // the folders are already there.
    if (!QDir().mkpath(database)) {
        Print(QStringLiteral("cannot create %1\n").arg(database));
        return 1;
    }
    const QString configIni = folder + QStringLiteral("/config.ini");
    const QString exportPath = folder + QLatin1Char('/') + kExportName;
    const QString configPath = database + QStringLiteral("/kvx2020_main.db3");
    const QString historyPath = database + QStringLiteral("/history.db3");
    // A second run on the same folder starts again from nothing; otherwise the history rows would
    // be inserted beside those of the first run.
    for (const QString& path : {exportPath, configPath, historyPath})
        RemoveFileIfExists(path);
    // Has to come before WriteHistory, as setting the path reads the cipher settings and the
    // history file is the keyed one. The other two databases are written plain.
    SetConfigIniPath(configIni);
    // Stops at the first step that fails; files written before it stay in the folder.
    if (!WriteConfigIni(configIni) || !MakeExport().WritePlain(exportPath) || !MakeConfig().WritePlain(configPath) ||
        !WriteHistory(historyPath)) {
        Print(QStringLiteral("cannot write the sample into %1\n").arg(folder));
        return 1;
    }
    // Each further arg call fills the lowest number left, so the device count goes to %3, the
    // history rows to %4, the alarms to %5 and the folder to %6. The counts of channels,
    // warehouses and kinds are plain words in the text and have to be changed by hand with
    // MakeExport and MakeConfig.
    Print(QStringLiteral("Sample written to %1:\n"
                         "  %2  old-edition export: 8 channels, 3 warehouses, %3 devices, "
                         "%4 history rows and %5 alarms per device\n"
                         "  %6/  2021 edition: kvx2020_main.db3 (4 channel kinds, 2 channels, 1 department, "
                         "1 device), history.db3\n"
                         "  config.ini  [chan] T=TEMP H=HUMI D=DOOR C=CO2\n")
              .arg(folder, kExportName)
              .arg(std::size(kDevices))
              .arg(kHistoryRowsPerDevice)
              .arg(kAlarmsPerDevice)
              .arg(kDatabaseFolder));
    return 0;
}

// Rows per table of one database, opened through the core with the key.
bool PrintTableRows(const QString& path)
{
    std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, path, kMustExist, kCheckExistence, kShowMessage);
    if (!db)
        return false;
    RecordsetPtr tables;
    // The 1 is a condition that is true for any table, there so that the sort order can follow it.
    db->ListTables(QStringLiteral("1 order by name collate nocase"), tables);
    Print(QFileInfo(path).fileName() + QLatin1Char('\n'));
    for (; tables && !tables->IsEOF(); tables->MoveNext()) {
        const QString table = ValueText(tables->GetCollect(QStringLiteral("name")));
        RecordsetPtr count;
        // A count query yields exactly one row, so any result other than 1 ends the listing as a
        // failure. The name comes from the database itself and is quoted through SqlIdentifier.
        if (db->OpenRecordset(QStringLiteral("select count(*) as rows from %1;").arg(SqlIdentifier(table)), count) != 1)
            return false;
        const QString rows = ValueText(count->GetCollect(QStringLiteral("rows")));
        // A negative width aligns to the left: names are padded to 24 characters and counts set
        // right in 6, so the numbers line up. Longer names are not cut.
        Print(QStringLiteral("  %1 %2 rows\n").arg(table, -24).arg(rows, 6));
    }
    return true;
}

int Summary(const QString& folder)
{
    const QString configIni = folder + QStringLiteral("/config.ini");
    // Without a config.ini in the folder the path stays as it was, and the databases are opened
    // under the settings already in force.
    if (FileExists(configIni))
        SetConfigIniPath(configIni);
    const QString database = folder + QLatin1Char('/') + kDatabaseFolder;
    // The history file is opened only if the main database could be listed.
    const bool ok = PrintTableRows(database + QStringLiteral("/kvx2020_main.db3")) &&
                    PrintTableRows(database + QStringLiteral("/history.db3"));
    return ok ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Set before either command runs, as both work through the core, which looks to the program
    // folder.
    SetAppDirFromProgramPath(ProgramFilePath());
    // Drops the program name, so the sizes below count only what the user typed.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // A first argument with a dash is not taken as a folder: "--summary" without DIR leads to the
    // usage text instead of a folder of that name.
    if (arguments.size() == 1 && !arguments[0].startsWith(QLatin1Char('-')))
        return MakeSample(arguments[0]);
    if (arguments.size() == 2 && arguments[0] == QLatin1String("--summary"))
        return Summary(arguments[1]);
    std::fputs("Usage: carrowick-make-sample DIR\n"
               "       carrowick-make-sample --summary DIR\n",
               stderr);
    // 2 tells wrong usage apart from 1, which MakeSample and Summary return when the work itself
    // fails.
    return 2;
}
