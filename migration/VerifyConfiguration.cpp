/*
 * Works out from the source database which configuration rows the import rules should give, and
 * compares them with the target, reading the source under the schema name src and the target under
 * cfg. Channels and departments are matched as sets of text, while devices and their channel rows
 * are derived again in SQL from shared common table expressions. The device step must come before
 * the devicechannel step, because it supplies the tag, rank and target id that the latter looks
 * up. It also hands the caller the compared devices and the note text naming source devices that
 * were left out or already present. A read failure travels in the error string and ends the
 * sequence.
 */
#include "migration/VerifyConfiguration.h"

#include "db/CheckConnection.h"
#include "db/SqlText.h"
#include "messages/Messages.h"
#include "migration/CheckSql.h"
#include "platform/AppDir.h"
#include "platform/IniReader.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <limits>
#include <memory>

namespace
{
// The explicit length means the bytes need no terminating zero, and the returned QString holds its
// own copy that outlives the view.
QString Utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Counts one expected item by its key, found in the target or missing.
void CountPresence(struct_table_check& check, const QString& key, bool present)
{
    // Each call raises expected and exactly one of compared and missing, so expected stays their
    // sum. A repeated key counts once per source row: two warehouses of the same name that the
    // target lacks give expected 2 and missing 2.
    ++check.expected;
    if (present) {
        ++check.compared;
    } else {
        ++check.missing;
        check.NoteDifference(key, QStringLiteral("missing from the target"));
    }
}

// The [chan] map of the configuration file: code prefix to channel kind, a
// line without "=" under the empty key, the last of equal keys winning.
QMap<QString, QString> ChannelCodeMap()
{
    QMap<QString, QString> map;
    const QString section = CIniReader(ConfigIniPath()).GetSection(QStringLiteral("chan"));
    // A CRLF counts as two breaks with an empty piece between them. Dropping empty pieces keeps
    // these from being stored under the empty key, where they would replace a line without "=".
    for (const QString& line : section.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts)) {
        // The first "=" ends the key and nothing is trimmed, so "T=A=B" gives the key "T" with the
        // value "A=B".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            map.insert(QString(), line);
        else
            map.insert(line.left(equals), line.mid(equals + 1));
    }
    return map;
}

// Collects the first column of the query's rows as a set, so duplicates collapse. If no cursor
// comes back the set is empty; a failure while reading leaves the rows read so far and is reported
// only when error holds nothing yet.
QSet<QString> TextSet(CCheckConnection& db, const QString& sql, QString& error)
{
    QSet<QString> set;
    const std::unique_ptr<CCheckCursor> cursor = db.Query(sql, error);
    while (cursor && cursor->Next())
        set.insert(Utf8(cursor->Text(0)));
    if (cursor && error.isEmpty())
        error = cursor->Error();
    return set;
}

// Channels: each source channel with a mark whose code prefix the map knows
// and whose kind chanbase holds is in channelInfo under its mark.
bool CheckChannels(CCheckConnection& db, std::vector<struct_table_check>& tables, QString& error)
{
    struct_table_check check;
    check.kind = QStringLiteral("channels");
    check.table = QStringLiteral("channelInfo");
    const QMap<QString, QString> map = ChannelCodeMap();
    const QSet<QString> kinds = TextSet(db, QStringLiteral("select cast(acronym as text) from cfg.chanbase;"), error);
    const QSet<QString> marks = TextSet(db, QStringLiteral("select cast(mark as text) from cfg.channelInfo;"), error);
    // The second column is the code prefix: rtrim strips digits from the end alone, so "AB12"
    // gives "AB" and "A1B2" gives "A1B".
    const std::unique_ptr<CCheckCursor> cursor =
        db.Query(QStringLiteral("select %1, rtrim(%1, '0123456789') from src.ChannelInfo;")
                     .arg(CheckTextOf(QStringLiteral("mark"))),
                 error);
    if (!cursor)
        return false;
    while (cursor->Next()) {
        const QString mark = Utf8(cursor->Text(0));
        const auto kind = map.constFind(Utf8(cursor->Text(1)));
        // Channels the rules do not import are passed over without being counted as expected. A
        // mark made of digits alone has the empty prefix, so it matches the entry kept for a line
        // without "=".
        if (mark.isEmpty() || kind == map.constEnd() || !kinds.contains(*kind))
            continue;
        CountPresence(check, mark, marks.contains(mark));
    }
    // This is the number of distinct mark texts, not of rows. Target marks that no source channel
    // asks for are not counted as extra.
    check.target = marks.size();
    error = cursor->Error();
    tables.push_back(check);
    return error.isEmpty();
}

// Departments: each warehouse's name is a department's name.
bool CheckDepartments(CCheckConnection& db, std::vector<struct_table_check>& tables, QString& error)
{
    struct_table_check check;
    check.kind = QStringLiteral("departments");
    check.table = QStringLiteral("depart");
    // Names are matched exactly, including case. Only their presence is checked here; which
    // department id a device gets is compared with the device's own row.
    const QSet<QString> names = TextSet(db, QStringLiteral("select cast(name as text) from cfg.depart;"), error);
    const std::unique_ptr<CCheckCursor> cursor =
        db.Query(QStringLiteral("select cast(name as text) from src.warehouse where name is not null;"), error);
    if (!cursor)
        return false;
    while (cursor->Next()) {
        const QString name = Utf8(cursor->Text(0));
        CountPresence(check, name, names.contains(name));
    }
    check.target = names.size();
    error = cursor->Error();
    tables.push_back(check);
    return error.isEmpty();
}

// A device the rules create, found in the target: its tag, which of the
// devices with that tag it is (from 1) and its machinfo id.
struct struct_made_device
{
    QString tag;
    // Separates devices that share a tag: the second created source device of a tag, in rowid
    // order, is paired with the second machinfo row of that tag, in id order.
    qint64 rank;
    qint64 id;
};

// The common table expressions over the source devices: pos (0, 1, ...),
// chanmap (source channel id to target channel id and format) and e, one row
// per source device with its tag and whether the rules create it (created).
QString DeviceCtes()
{
    // These helpers wrap a source column in the check's SQL conversion to text or integer, so that
    // the expressions below work on one type whatever the column stores.
    const auto text = [](const char* column) { return CheckTextOf(QLatin1StringView(column)); };
    const auto number = [](const char* column) { return CheckIntOf(QLatin1StringView(column)); };
    // For ct 1 the tag is port and address with at least two digits each, so port 3 and address 5
    // give "03-05"; for ct 2 it is comip followed by, say, ":4001-05". The columns sup, flg and
    // chk test the type, the adv bits and the channel list, and known needs all three. A channel
    // of format 2 gets target 0 instead of null, so it passes chk without a target channel. The
    // text ends after the last expression with no comma, so a caller can append either a select or
    // a comma and more expressions.
    return QStringLiteral(
               "with recursive pos(i) as (select 0 union all select i + 1 from pos where i < 4096), "
               "chanmap(id, target, format) as (select %1, case when %2 = 2 then 0 else (select t.id from "
               "cfg.channelInfo t where t.mark = c.mark and t.id is not null order by t.rowid limit 1) end, %2 "
               "from src.ChannelInfo c where c.id is not null), "
               "m as (select rowid as rid, %3 as ct, %4 as listen, %5 as addr, %6 as adv, %7 as wh, "
               "mach_channel as chans, mach_ColFloor as floors, mach_ColTop as tops, mach_LimitTop as ltops, "
               "mach_LimitFloor as lfloors, Diff_Top as dtops, Diff_Floor as dfloors, %8 as title, %9 as collinter, "
               "%10 as interval, %14 as comip, %15 as uniq, * from src.machinfo), "
               "p as (select *, case ct when 1 then %11 when 2 then %12 when 4 then %13 else 0 end as port from m), "
               "d0 as (select *, case ct when 1 then printf('%.2d-%.2d', port, addr) when 2 then comip || "
               "printf(':%d-%.2d', port, addr) when 4 then uniq when 5 then uniq end as tag, "
               "(ct in (1, 4, 5) or (ct = 2 and listen = 0)) as sup, (adv & 7643) = 0 as flg, not exists (select 1 "
               "from pos where i < check_pieces(chans) and cast(check_piece(chans, i) as integer) not in (select id "
               "from chanmap where target is not null)) as chk from p), "
               "d as (select *, sup and flg and chk as known from d0), "
               "e as (select *, known and not exists (select 1 from pos join chanmap on chanmap.id = "
               "cast(check_piece(chans, i) as integer) where i < check_pieces(floors) and chanmap.format <> 2 and "
               "(i >= check_pieces(tops) or i >= check_pieces(ltops) or i >= check_pieces(lfloors) or "
               "(select %16 from cfg.channelInfo where id = chanmap.target) not between 0 and 99)) and "
               "not exists (select 1 from pos where i < check_pieces(floors) and i >= check_pieces(chans)) as created "
               "from d), "
               "f as (select *, row_number() over (partition by tag, created order by rid) as k from e), "
               "tm as (select *, row_number() over (partition by tag order by id) as k from cfg.machinfo) ")
        .arg(CheckInt64Of(QStringLiteral("c.id")),
             CheckIntOf(QStringLiteral("c.format")),
             number("mach_commutype"),
             number("mach_listen"),
             number("mach_addr"),
             number("mach_advance"),
             CheckInt64Of(QStringLiteral("mach_warehouse")),
             text("mach_title"),
             text("mach_collinter"))
        .arg(text("mach_interval"),
             number("mach_comnum"),
             number("mach_comport"),
             number("mach_gprs"),
             text("mach_comip"),
             text("mach_unique"),
             CheckIntOf(QStringLiteral("decimal")));
}

// The source devices with what the rules make of them: e_* the values of
// their machinfo row, created whether the rules create them, and the target
// row of their tag (t_*), if any.
QString DeviceSql()
{
    const auto text = [](const char* column) { return CheckTextOf(QLatin1StringView(column)); };
    // Here e is an alias of f, which adds the rank k. The join on tag, rank and created leaves the
    // t columns null for a device the rules do not create or the target lacks. The column order is
    // a contract with kDeviceColumns and the index constants: five leading columns, the expected
    // values, the target values in the same order, then sup, flg, chk and k. Bit 2 of adv is
    // outside the mask 7643, so adv 4 passes flg and gives concurrence 1. An interval whose
    // integer value is 0 is expected as empty text.
    return DeviceCtes() +
           QStringLiteral(
               "select e.tag, e.created, e.title, %4, t.id, "
               "%1 as e_upload_code, e.ct as e_commu_mode, e.uniq as e_sn, e.addr as e_addr, e.port as e_port, "
               "e.comip as e_ip, e.title as e_name, %2 as e_location, "
               "case when %3 <> 0 then e.interval else '' end as e_his_interval, "
               "case when %4 <> 0 then e.collinter else '' end as e_col_interval, '99wz' as e_kvx_type_id, "
               "%5 as e_authcode, (e.adv >> 2) & 1 as e_concurrence, 0 as e_protocol, 90 as e_off_time, "
               "1 as e_is_keep, case when exists (select 1 from src.warehouse w join cfg.depart dp on dp.name = "
               "w.name where w.id = e.wh) then (select min(dp.id) from cfg.depart dp where dp.name = (select w.name "
               "from src.warehouse w where w.id = e.wh and exists (select 1 from cfg.depart x where x.name = w.name) "
               "order by w.rowid desc limit 1)) when e.wh = 0 then (select min(id) from cfg.depart) else 0 end as "
               "e_depart_id, "
               "t.upload_code, t.commu_mode, t.sn, t.addr, t.port, t.ip, t.name, t.location, t.his_interval, "
               "t.col_interval, t.kvx_type_id, t.authcode, t.concurrence, t.protocol, t.off_time, t.is_keep, "
               "t.depart_id, e.sup, e.flg, e.chk, e.k "
               "from f as e left join tm t on t.tag = e.tag and t.k = e.k and e.created order by e.rid;")
               .arg(text("e.mach_id"),
                    text("e.mach_location"),
                    CheckIntOf(QStringLiteral("e.interval")),
                    CheckIntOf(QStringLiteral("e.collinter")),
                    text("e.mach_pwd"));
}

// The devicechannel rows the rules give the `rank`-th created device of `tag` (x) and
// those the target holds for its machinfo id `id` (y), each column as text;
// the query counts x except y, y except x and both, and names a row of x
// that the target lacks (or one of y that the rules do not give).
QString DeviceChannelSql(const QString& tag, qint64 rank, qint64 id)
{
    // Limits are divided by 10 before formatting, so a piece "255" stands for 25.5. The piece
    // index q_i is the same in each list, which ties a channel to its limits.
    const QString value = QStringLiteral("cast(check_piece(q.%1, q.q_i) as real) / 10");
    // The margin lists are not among those whose length decides whether a device is created, so a
    // piece that comes back null counts as margin 0.
    const QString margin = QStringLiteral("ifnull(cast(check_piece(q.%1, q.q_i) as real), 0) / 10");
    const QString fixed = QStringLiteral("check_fixed(%1, q.q_dc)");
    // Either margin being non-zero fills both pre columns. With tops 800, dtops 50, floors 200 and
    // dfloors 0, the upper value is 80 - 5 = 75 and the lower is 20 + 0 = 20; with both margins 0
    // the two columns are empty text.
    const QString pre = QStringLiteral("case when %1 <> 0 or %2 <> 0 then check_fixed(%3, q.q_dc) else '' end");
    const QString topMargin = margin.arg(QStringLiteral("dtops"));
    const QString floorMargin = margin.arg(QStringLiteral("dfloors"));
    // The leading comma continues the with clause of DeviceCtes. Both sides are cast to text
    // because except applies no type conversion, so an integer 3 and a text '3' would count as
    // different rows. The nine-argument call fills %1 to %9 in one pass and leaves %10 for the
    // rank. Channels of format 2 give no row, and their positions stay unused in ord.
    return DeviceCtes() +
           QStringLiteral(
               ", dev as (select * from f where created and tag = %1 and k = %10), "
               "q as (select dev.*, pos.i as q_i, chanmap.target as q_target, chanmap.format as q_format, "
               "(select %9 from cfg.channelInfo t where t.id = chanmap.target) as q_dc from dev join pos on pos.i < "
               "check_pieces(dev.floors) join chanmap on chanmap.id = cast(check_piece(dev.chans, pos.i) as integer) "
               "where chanmap.format <> 2), "
               "x as (select %2 as col_top, %3 as col_floor, %4 as limit_top, %5 as limit_floor, %6 as pre_col_top, "
               "%7 as pre_col_floor, '%8' as machinfo_id, cast(q_target as text) as channelinfo_id, "
               "cast(q_i as text) as ord, case q_format when 3 then '0' else '1' end as editable from q), "
               "y as (select cast(col_top as text), cast(col_floor as text), cast(limit_top as text), "
               "cast(limit_floor as text), cast(pre_col_top as text), cast(pre_col_floor as text), "
               "cast(machinfo_id as text), cast(channelinfo_id as text), cast(\"order\" as text), "
               "cast(editable as text) from cfg.devicechannel where machinfo_id = %8) "
               "select (select count(*) from (select * from x except select * from y)), "
               "(select count(*) from (select * from y except select * from x)), (select count(*) from x), "
               "(select count(*) from y), "
               "(select 'order ' || ord || ': ' || col_top || ', ' || col_floor || ', ' || limit_top || ', ' || "
               "limit_floor || ', ' || pre_col_top || ', ' || pre_col_floor || ', channel ' || channelinfo_id || "
               "', editable ' || editable from (select * from x except select * from y) limit 1);")
               .arg(SqlLiteral(tag),
                    fixed.arg(value.arg(QStringLiteral("tops"))),
                    fixed.arg(value.arg(QStringLiteral("floors"))),
                    fixed.arg(value.arg(QStringLiteral("ltops"))),
                    fixed.arg(value.arg(QStringLiteral("lfloors"))),
                    pre.arg(
                        topMargin, floorMargin, value.arg(QStringLiteral("tops")) + QStringLiteral(" - ") + topMargin),
                    pre.arg(topMargin,
                            floorMargin,
                            value.arg(QStringLiteral("floors")) + QStringLiteral(" + ") + floorMargin),
                    QString::number(id),
                    CheckIntOf(QStringLiteral("t.decimal")))
               .arg(rank);
}

// Compares the devicechannel rows of each device in `devices` (tag and
// target id) with those the rules give it.
bool CheckDeviceChannels(CCheckConnection& db,
                         const std::vector<struct_made_device>& devices,
                         std::vector<struct_table_check>& tables,
                         QString& error)
{
    struct_table_check check;
    check.kind = QStringLiteral("devicechannel");
    check.table = QStringLiteral("devicechannel");
    for (const auto& [tag, rank, id] : devices) {
        // Only devices that CheckDevices found in the target and compared get here, so a missing
        // device, or one left alone as present before, adds nothing to this table.
        const std::unique_ptr<CCheckCursor> cursor = db.Query(DeviceChannelSql(tag, rank, id), error);
        if (!cursor)
            return false;
        // The statement selects scalar subqueries without a from clause, which gives exactly one
        // row, so having no row means that the read failed.
        if (!cursor->Next()) {
            error = cursor->Error();
            return false;
        }
        // A row with one changed value has no partner on either side, so it counts as missing and
        // as extra, and different stays 0. If 4 rows are expected and 1 of them has another limit,
        // the result is compared 3, missing 1 and extra 1.
        const qint64 missing = cursor->Int(0);
        const qint64 extra = cursor->Int(1);
        check.expected += cursor->Int(2);
        check.target += cursor->Int(3);
        check.compared += cursor->Int(2) - missing;
        check.missing += missing;
        check.extra += extra;
        if (missing > 0)
            check.NoteDifference(tag, QStringLiteral("missing from the target: ") + Utf8(cursor->Text(4)));
        else if (extra > 0)
            check.NoteDifference(tag, QStringLiteral("%1 rows in the target that the rules do not give").arg(extra));
    }
    tables.push_back(check);
    return true;
}

// The order must match both the e_ columns and the t columns of DeviceSql, since values are paired
// by position and these names serve only to describe a difference. A new column has to be added in
// all three places.
constexpr const char* kDeviceColumns[] = {"upload_code",
                                          "commu_mode",
                                          "sn",
                                          "addr",
                                          "port",
                                          "ip",
                                          "name",
                                          "location",
                                          "his_interval",
                                          "col_interval",
                                          "kvx_type_id",
                                          "authcode",
                                          "concurrence",
                                          "protocol",
                                          "off_time",
                                          "is_keep",
                                          "depart_id"};
constexpr int kDeviceColumnCount = static_cast<int>(std::size(kDeviceColumns));
// Columns 0 to 4 come first: tag, created, title, the collection interval as an integer and the
// target id.
constexpr int kFirstExpected = 5;                                     // the e_* columns of DeviceSql
// With 17 columns this is 5 + 2 * 17 = 39, so sup, flg and chk are columns 39 to 41 and the rank k
// is column 42.
constexpr int kRuleColumns = kFirstExpected + 2 * kDeviceColumnCount; // sup, flg, chk: type, flags, channels pass

void AppendName(QString& list, const QString& name)
{
    if (!list.isEmpty())
        list += QStringLiteral(", ");
    list += name;
}

// An empty list adds no line, so a note appears only when there are names to report.
void AppendNote(QString& notes, int message, const QString& names)
{
    if (!names.isEmpty())
        notes += FormatMessage(message, {names}) + QStringLiteral("\r\n");
}

// Works in two passes. The first reads the source devices, sorts their names into the notes and
// records those that have a target row; the second decides which of these count as compared, which
// needs the lowest matching id over all rows. A null existing means that no run account is
// available and that devices present before must be inferred. Lists are appended to, and a false
// return leaves the reason in error.
bool CheckDevices(CCheckConnection& db,
                  const QStringList* existing,
                  std::vector<struct_table_check>& tables,
                  std::vector<struct_checked_device>& devices,
                  std::vector<struct_made_device>& created,
                  QString& notes,
                  QString& error)
{
    struct_table_check check;
    check.kind = QStringLiteral("devices");
    check.table = QStringLiteral("machinfo");
    const std::unique_ptr<CCheckCursor> cursor = db.Query(DeviceSql(), error);
    if (!cursor)
        return false;
    // The devices the rules create that the target holds, with what differs.
    struct struct_found
    {
        QString tag;
        qint64 rank;
        qint64 id;
        int col_interval;
        // The differing columns joined by "; ", or empty when the whole row matches.
        QString differs;
    };
    std::vector<struct_found> found;
    // The lowest target id among devices whose row matches fully, used as the boundary between
    // older devices and those the migration made.
    qint64 lowestMatching = std::numeric_limits<qint64>::max();
    // The names each note of the device import lists, checked in its order:
    // type, already present, flags, channels, channel lists.
    QString unsupported, mismatched, present, incomplete;
    while (cursor->Next()) {
        const QString tag = Utf8(cursor->Text(0));
        const QString name = Utf8(cursor->Text(2));
        const bool before = existing && existing->contains(tag);
        // The order of these tests decides which single note names a device. A device of an
        // unsupported type is listed as unsupported even if its tag was already present, while one
        // already present is not tested further for flags or channels.
        if (cursor->Int(kRuleColumns) == 0)
            AppendName(unsupported, name);
        else if (before)
            AppendName(present, name);
        else if (cursor->Int(kRuleColumns + 1) == 0)
            AppendName(unsupported, name);
        else if (cursor->Int(kRuleColumns + 2) == 0)
            AppendName(mismatched, name);
        else if (cursor->Int(1) == 0)
            AppendName(incomplete, name);
        // This comes after the naming above, so a device the rules do not create still appears in
        // a note but is not expected in the target.
        if (cursor->Int(1) == 0)
            continue;
        // Its values are not compared, and it is not passed on for the channel check, because the
        // migration left it as it was.
        if (before) {
            ++check.present_before;
            continue;
        }
        // A null target id means that no machinfo row has this tag and rank. If two created
        // devices share a tag and the target has one such row, the second device is missing.
        if (cursor->IsNull(4)) {
            ++check.expected;
            ++check.missing;
            check.NoteDifference(tag, QStringLiteral("missing from the target"));
            continue;
        }
        QStringList differs;
        for (int i = 0; i < kDeviceColumnCount; ++i) {
            const int e = kFirstExpected + i;
            // The target value lies one block of 17 after the expected one: for addr, i is 3, e is
            // 8 and t is 25.
            const int t = e + kDeviceColumnCount;
            // Values are compared in text form, so it does not matter whether a number is stored
            // as integer or text. A null in the target differs even where empty text is expected.
            if (cursor->IsNull(t) || cursor->Text(e) != cursor->Text(t))
                differs.append(QLatin1StringView(kDeviceColumns[i]) + QStringLiteral(": '") + Utf8(cursor->Text(e)) +
                               QStringLiteral("' expected, '") + Utf8(cursor->Text(t)) + QStringLiteral("' found"));
        }
        if (differs.isEmpty())
            lowestMatching = std::min(lowestMatching, cursor->Int(4));
        found.push_back({tag,
                         cursor->Int(kRuleColumns + 3),
                         cursor->Int(4),
                         static_cast<int>(cursor->Int(3)),
                         differs.join(QStringLiteral("; "))});
    }
    for (const struct_found& device : found) {
        // Without the run's own account, a device that differs and is older
        // than every device the migration made as the rules say was there
        // before: the migration left it, and its history, alone.
        if (!existing && !device.differs.isEmpty() && device.id < lowestMatching) {
            ++check.present_before;
            continue;
        }
        ++check.expected;
        ++check.compared;
        if (!device.differs.isEmpty()) {
            ++check.different;
            check.NoteDifference(device.tag, device.differs);
        }
        // A device with differing values is still passed on, so its channel rows are checked as
        // well. The interval handed over is the one from the source, not the one stored in the
        // target.
        devices.push_back({device.tag, device.col_interval});
        created.push_back({device.tag, device.rank, device.id});
    }
    // Counts the whole machinfo table, including devices with tags unknown to the source, so
    // target can exceed expected without extra being raised.
    check.target = db.Number(QStringLiteral("select count(*) from cfg.machinfo;"), 0, error);
    // The notes are written in this fixed order of message numbers, whatever the order of the
    // devices in the source.
    AppendNote(notes, 117, unsupported);
    AppendNote(notes, 118, mismatched);
    AppendNote(notes, 120, present);
    AppendNote(notes, 126, incomplete);
    if (error.isEmpty())
        error = cursor->Error();
    tables.push_back(check);
    return error.isEmpty();
}
} // namespace

bool CheckConfiguration(CCheckConnection& db,
                        const QStringList* existing,
                        std::vector<struct_table_check>& tables,
                        std::vector<struct_checked_device>& devices,
                        QString& notes,
                        QString& error)
{
    // The created devices are needed only between the last two steps. Because && stops at the
    // first failure, CheckDeviceChannels never works from a partly read device list, and results
    // already appended to tables stay there.
    std::vector<struct_made_device> created;
    return CheckChannels(db, tables, error) && CheckDepartments(db, tables, error) &&
           CheckDevices(db, existing, tables, devices, created, notes, error) &&
           CheckDeviceChannels(db, created, tables, error);
}

// Lists devices from the target alone, without applying the source rules, so devices that were
// there before are included. Rows without a tag are left out, a null col_interval is read as 1,
// and a tag held by two rows is listed twice.
bool TargetDevices(CCheckConnection& db, std::vector<struct_checked_device>& devices, QString& error)
{
    const std::unique_ptr<CCheckCursor> cursor = db.Query(
        QStringLiteral("select cast(tag as text), case when col_interval is null then 1 else %1 end from cfg.machinfo "
                       "where tag is not null order by rowid;")
            .arg(CheckIntOf(QStringLiteral("col_interval"))),
        error);
    if (!cursor)
        return false;
    while (cursor->Next())
        devices.push_back({Utf8(cursor->Text(0)), static_cast<int>(cursor->Int(1))});
    error = cursor->Error();
    return error.isEmpty();
}
