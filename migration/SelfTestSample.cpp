/*
 * Builds a fixed migration input on disk and holds the answers that migrating it must give.
 * WriteSelfTestSample makes the target folder, then config.ini, then the two databases, whose
 * contents are lists of SQL statements run by WritePlain. Tags, row counts and times in those
 * statements reappear in the expected text and digests, so a change on one side needs the other
 * worked out again. Nothing is random or read from the clock, so the rows are the same on each
 * run.
 */
#include "migration/SelfTestSample.h"

#include "db/DBSqlite3.h"
#include "db/SqlText.h"
#include "platform/NativePath.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace
{
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Writes `statements` into a new plain file at `path`, in one transaction.
bool WritePlain(const QString& path, const QStringList& statements, QString& error)
{
    // The tables are created without "if not exists", so a file left at this path would make the
    // script fail. A missing file is the ordinary case, and the result of the removal is not
    // looked at.
    QFile::remove(path);
    CDBSqlite3 database(nullptr, path);
    database.m_bUseKey = 0;
    database.m_nReportMode = -1;
    if (!database.Open()) {
        error = path + QStringLiteral(": cannot be made");
        return false;
    }
    database.SetAutoTrans(1);
    // -1 is the failure value. The statements carry no terminator of their own, so the join puts
    // one between them and one follows the last; semicolons inside quoted values such as '1;2' are
    // plain text.
    const bool ok = database.Execute(statements.join(QLatin1Char(';')) + QLatin1Char(';')) != -1;
    database.Close(1);
    if (!ok)
        error = path + QStringLiteral(": cannot be written");
    return ok;
}

// One imported device's history: 2016 rows of five-minute records from
// 2024-01-29 00:00, then a day past the month's end, a time that is none and
// a repeat of the first time, and 12 alarms.
void AddHistory(QStringList& sql, const QString& table, const QString& alarms, int device)
{
    // The integer primary key is SQLite's rowid: verification reads the table in that order and,
    // of several rows with one time, keeps the one with the highest.
    sql.append(QStringLiteral("create table %1 (id integer primary key, his_time varchar(30), his_recordinterval "
                              "integer, his_reason varchar(50), his_data varchar(200), his_chan varchar(100))")
                   .arg(SqlIdentifier(table)));
    sql.append(QStringLiteral("create table %1 (id integer primary key, coll_time varchar(30), coll_data "
                              "varchar(200), coll_chan varchar(100), coll_reason varchar(100), coll_solve "
                              "varchar(200), coll_solve_time varchar(30), coll_solve_user varchar(50))")
                   .arg(SqlIdentifier(alarms)));
    QStringList rows;
    for (int i = 0; i < 2016; ++i) {
        const int minutes = i * 5;
        // Row 0 is day 29 at 0:00. Row 864 is minute 4320, day 32, written as 1 February; the
        // last, row 2015, is minute 10075, day 35, written as 4 February 23:55.
        const int day = 29 + minutes / 1440; // January has 31 days: past them the month turns
        const int month = day > 31 ? 2 : 1;
        // Month, day, hour and minute are not padded with zeros, as in 2024年1月29日0时5分. Each
        // hundredth row has a reason containing quote marks, to take escaping through the whole
        // migration. `device` shifts the figures so that the tables differ: row 0 is '3.0;51.1'
        // for device 1 and '4.0;52.2' for device 2.
        rows.append(QStringLiteral("(%1, %2, 300, %3, '%4.%5;%6.%7', '1;2')")
                        .arg(i + 1)
                        .arg(SqlLiteral(QStringLiteral("2024年%1月%2日%3时%4分")
                                            .arg(month)
                                            .arg(month == 2 ? day - 31 : day)
                                            .arg(minutes / 60 % 24)
                                            .arg(minutes % 60)),
                             SqlLiteral(i % 100 == 0 ? S("超限'记录'") : S("定时记录")))
                        .arg(2 + (i * 7 + device) % 6)
                        .arg(i % 10)
                        .arg(50 + (i * 3 + device) % 30)
                        .arg((i + device) % 10));
    }
    rows.append(QStringLiteral("(3001, %1, 300, '', '9.9;99.9', '1;2')").arg(SqlLiteral(S("2024年2月30日10时0分"))));
    rows.append(QStringLiteral("(3002, %1, 300, '', '0;0', '1;2')").arg(SqlLiteral(S("未知"))));
    // Its time lies before those of the rows above it, so verification finds the table out of
    // order and reads it again sorted. There this row, with the higher id, replaces row 1. The
    // channel list names the same two channels with empty entries around them.
    rows.append(QStringLiteral("(3003, %1, 300, %2, '8.8;88.8', ';1;;2;')")
                    .arg(SqlLiteral(S("2024年1月29日0时0分")), SqlLiteral(S("补录"))));
    // The table name is filled in before the rows are appended, so arg() never searches the row
    // values for place markers.
    sql.append(QStringLiteral("insert into %1 (id, his_time, his_recordinterval, his_reason, his_data, his_chan) "
                              "values ")
                   .arg(SqlIdentifier(table)) +
               rows.join(QStringLiteral(", ")));
    QStringList alarmRows;
    // Six alarms on the 29th and six on the 30th, at 10:07 to 15:07. Minute 7 meets no five-minute
    // record, so no alarm replaces a history row.
    for (int i = 0; i < 12; ++i)
        alarmRows.append(
            QStringLiteral("(%1, '2024-01-%2 %3:07:00', '9.%4;90', '1;2', %5, %6, '2024-01-%2 %3:30:00', %7)")
                .arg(i + 1)
                .arg(29 + i / 6)
                .arg(10 + i % 6)
                .arg(i)
                .arg(SqlLiteral(S("温度超上限")), SqlLiteral(S("已处理")), SqlLiteral(S("张三"))));
    sql.append(QStringLiteral("insert into %1 (id, coll_time, coll_data, coll_chan, coll_reason, coll_solve, "
                              "coll_solve_time, coll_solve_user) values ")
                   .arg(SqlIdentifier(alarms)) +
               alarmRows.join(QStringLiteral(", ")));
}

// Devices 1 to 3 are the ones imported, reached by port and address, by IP and by unique code.
// Device 4 has an unsupported type, device 5 uses channel P1, for which config.ini has no mapping,
// and device 6 has port 3 and address 9, the tag 03-09 already in the target.
QStringList SourceStatements()
{
    QStringList sql{
        QStringLiteral("create table ChannelInfo (id integer primary key, mark varchar(20), name varchar(50), "
                       "decimal integer, format integer)"),
        QStringLiteral("create table warehouse (id integer primary key, name varchar(50), type integer, upid "
                       "varchar(20))"),
        QStringLiteral("create table machinfo (id integer primary key, mach_channel varchar(200), mach_id "
                       "varchar(50), mach_commutype integer, mach_title varchar(100), mach_listen int(1), "
                       "mach_unique varchar(50), mach_comnum integer, mach_comip varchar(50), mach_comport integer, "
                       "mach_addr integer, mach_ColTop varchar(200), mach_ColFloor varchar(200), mach_LimitTop "
                       "varchar(200), mach_LimitFloor varchar(200), mach_location varchar(100), mach_warehouse "
                       "integer, Diff_Top varchar(200), Diff_Floor varchar(200), mach_gprs integer, mach_interval "
                       "varchar(20), mach_collinter varchar(20), mach_pwd varchar(50), mach_advance integer)"),
        S("insert into ChannelInfo values (1, 'T1', '温度', 1, 1), (2, 'H1', '湿度', 1, 1), (3, 'P1', '压力', 2, 1)"),
        S("insert into warehouse values (1, '冷库', 1, NULL), (2, '常温库', 1, 'A')"),
        S("insert into machinfo (id, mach_channel, mach_id, mach_commutype, mach_title, mach_listen, mach_unique, "
          "mach_comnum, mach_comip, mach_comport, mach_addr, mach_ColTop, mach_ColFloor, mach_LimitTop, "
          "mach_LimitFloor, mach_location, mach_warehouse, Diff_Top, Diff_Floor, mach_gprs, mach_interval, "
          "mach_collinter, mach_pwd, mach_advance) values "
          "(1, '1;2', 'KV1001', 1, '冷库探头', 0, '', 3, '', 0, 1, '80;750', '20;350', '100;800', '0;300', '冷库一号', "
          "1, '0;0', '0;0', 0, '300', '60', '', 4), "
          "(2, '1;2', 'KV1002', 2, '网关', 0, '', 0, '192.168.1.20', 502, 2, '255;300', '20;350', '100;800', "
          "'0;300', '常温库', 2, '20;0', '0;10', 0, '300', '60', 'pw''d', 0), "
          "(3, '1;2', 'KV1003', 4, '运输车', 0, 'GS86012345', 0, '', 0, 0, '80;750', '20;350', '100;800', '0;300', "
          "'车载', 0, '0;0', '0;0', 7, '600', '120', '', 0), "
          "(4, '1', 'KV1004', 3, '旧记录仪', 0, '', 3, '', 0, 4, '80', '20', '100', '0', '', 1, '0', '0', 0, '300', "
          "'60', '', 0), "
          "(5, '1;3', 'KV1005', 1, '压力监测', 0, '', 3, '', 0, 5, '80;750', '20;350', '100;800', '0;300', '', 1, "
          "'0;0', '0;0', 0, '300', '60', '', 0), "
          "(6, '1;2', 'KV1006', 1, '收货区', 0, '', 3, '', 0, 9, '80;750', '20;350', '100;800', '0;300', '', 1, "
          "'0;0', '0;0', 0, '300', '60', '', 0)"),
    };
    AddHistory(sql, QStringLiteral("h03i01"), QStringLiteral("w03i01"), 1);
    AddHistory(sql, QStringLiteral("h192t168t1t20s502i02"), QStringLiteral("w192t168t1t20s502i02"), 2);
    AddHistory(sql, QStringLiteral("hGS86012345"), QStringLiteral("wGS86012345"), 3);
    return sql;
}

// The one device present holds tag 03-09, which makes source device 6 a duplicate. `order` is an
// SQL keyword, hence the brackets around that column.
QStringList TargetStatements()
{
    return {
        QStringLiteral("create table chanbase (id integer primary key autoincrement, acronym varchar(20), name "
                       "varchar(50))"),
        QStringLiteral("create table channelInfo (id integer primary key autoincrement, name varchar(50), decimal "
                       "integer, mark varchar(20), chanbase_id varchar(20))"),
        QStringLiteral("create table depart (id integer primary key autoincrement, name varchar(50), type integer, "
                       "upid varchar(50), parent_id integer, level integer)"),
        QStringLiteral("create table machinfo (id integer primary key autoincrement, upload_code varchar(50), "
                       "commu_mode integer, sn varchar(50), addr integer, port integer, ip varchar(50), name "
                       "varchar(100), location varchar(100), depart_id integer, his_interval varchar(20), "
                       "col_interval varchar(20), kvx_type_id varchar(20), authcode varchar(50), concurrence "
                       "integer, protocol integer, off_time integer, tag varchar(100), is_keep integer, create_date "
                       "datetime)"),
        QStringLiteral("create table devicechannel (id integer primary key autoincrement, col_top varchar(20), "
                       "col_floor varchar(20), limit_top varchar(20), limit_floor varchar(20), pre_col_top "
                       "varchar(20), pre_col_floor varchar(20), machinfo_id integer, channelinfo_id integer, [order] "
                       "integer, editable integer)"),
        S("insert into chanbase (id, acronym, name) values (1, 'TEMP', '温度'), (2, 'HUMI', '湿度')"),
        S("insert into machinfo (id, name, tag, commu_mode, addr, port, col_interval, create_date) values "
          "(1, '收货区', '03-09', 1, 9, 3, '60', '2023-05-01 08:00:00')"),
    };
}
} // namespace

QString SelfTestSourcePath(const QString& folder)
{
    return JoinPath(folder, QStringLiteral("gsp_export.gdb"));
}

QString SelfTestTargetDir(const QString& folder)
{
    return JoinPath(folder, QStringLiteral("database"));
}

QString SelfTestConfigPath(const QString& folder)
{
    return JoinPath(folder, QStringLiteral("config.ini"));
}

bool WriteSelfTestSample(const QString& folder, const QByteArray& databaseSection, QString& error)
{
    // mkdir also fails when the folder exists already, so a second call with the same `folder`
    // returns false here.
    if (!QDir(folder).mkdir(QStringLiteral("database"))) {
        error = SelfTestTargetDir(folder) + QStringLiteral(": cannot be made");
        return false;
    }
    QFile config(SelfTestConfigPath(folder));
    // Opened without text mode, so the CRLF line ends are written as they stand on every system.
    // `databaseSection` follows its heading directly and must hold only the lines below it.
    if (!config.open(QIODevice::WriteOnly) ||
        config.write("[chan]\r\nT=TEMP\r\nH=HUMI\r\n\r\n[database]\r\n" + databaseSection) < 0) {
        error = config.fileName() + QStringLiteral(": cannot be written");
        return false;
    }
    config.close();
    // The target is not written once the source has failed, so `error` keeps the first reason.
    return WritePlain(SelfTestSourcePath(folder), SourceStatements(), error) &&
           WritePlain(
               JoinPath(SelfTestTargetDir(folder), QStringLiteral("kvx2020_main.db3")), TargetStatements(), error);
}

// Each imported device has 2019 history rows; one has no valid time and one is replaced by the
// repeat, which leaves 2017, and 12 alarms make 2029. Three such tables give 6087 of the 6105
// records; the other 18 come from the remaining tables checked.
QString SelfTestExpectedResult()
{
    return S("设备类型不符合的设备：旧记录仪\r\n通道类型不符合的设备：压力监测\r\n已经存在设备：收货区\r\n"
             "时间无效未导入的记录：03-01(1), 192.168.1.20:502-02(1), GS86012345(1)\r\n"
             "设备03-01, 192.168.1.20:502-02, GS86012345的历史数据导入成功\r\n"
             "校验通过：8 张表、6105 条记录与源数据一致\r\n");
}

// Alarm rows carry the device's collection interval, so an edit to machinfo in the sample can
// change these digests just as an edit to AddHistory can.
const std::vector<struct_sample_digest>& SelfTestExpectedDigests()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<struct_sample_digest> digests{
        {"h03i01", "8addbde628327e699df2e71a2f125f0e7f1a52892b787eb6ceb41ee9765f08d6"},
        {"h192t168t1t20s502i02", "513b3c00ac2116b040eec5339cdadd287f50b73587fe75268dfd3609c060c8f0"},
        {"hGS86012345", "6cd4697e7fe8001e36a7e56afe50c0cd438f24e298852d7dd24386755765fd98"},
    };
    return digests;
}
