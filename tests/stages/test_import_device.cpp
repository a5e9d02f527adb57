#include "stages/ImportDevice.h"

#include "StageTest.h"

#include <QDateTime>

namespace
{
const QString kTag = QStringLiteral("CCarrowickDlg::ImportDevice");

// The order of these columns is the order of the fields in the expected row strings. quote() tells
// an empty interval, '', from NULL, and the name filter leaves out the device that is put in the
// target beforehand.
const char* const kMachinfoColumns =
    "select id, upload_code, commu_mode, sn, addr, port, ip, name, location, depart_id, quote(his_interval), "
    "quote(col_interval), kvx_type_id, authcode, concurrence, protocol, off_time, tag, is_keep from machinfo "
    "where name <> 'old' order by id;";

// A type-1 device on channels T1 and H1 in warehouse 1.
SampleRow BaseDevice()
{
    // The semicolon lists run in parallel: entry n of the top, floor and limit lists belongs to
    // entry n of mach_channel. Channel 1 thus has floor 20 and top 255, channel 2 floor 10 and top
    // 300, all in tenths.
    return {
        {S("mach_channel"), S("1;2")},
        {S("mach_id"), S("U1")},
        {S("mach_commutype"), 1},
        {S("mach_title"), S("冷库1")},
        {S("mach_listen"), false},
        {S("mach_unique"), S("SN1")},
        {S("mach_comnum"), 12},
        {S("mach_comip"), S("10.0.0.5")},
        {S("mach_comport"), 502},
        {S("mach_addr"), 3},
        {S("mach_ColTop"), S("255;300")},
        {S("mach_ColFloor"), S("20;10")},
        {S("mach_LimitTop"), S("400;500")},
        {S("mach_LimitFloor"), S("0;0")},
        {S("mach_location"), S("A区")},
        {S("mach_warehouse"), 1},
        {S("Diff_Top"), S("0;0")},
        {S("Diff_Floor"), S("0;0")},
        {S("mach_gprs"), 7},
        {S("mach_interval"), S("300")},
        {S("mach_collinter"), S("60")},
        {S("mach_pwd"), S("pw")},
        {S("mach_advance"), 0},
    };
}

// The row is taken by value, so the one passed in stays as it was. A change to an invalid QVariant
// keeps the key but takes away its value, which is how the cases express an absent field.
SampleRow With(SampleRow row, const SampleRow& changes)
{
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        row[it.key()] = it.value();
    return row;
}

QString FlagsLine(const QString& name, const QString& tag, int advance)
{
    QStringList bits;
    // The bits stand in the order of the labels in the text, from gas, bit 12, down to recorder,
    // bit 0. Bits 2, 5 and 9 are left out because they do not get a device refused. For 1 << 10
    // only the third entry, carta, is 1.
    for (int bit : {12, 11, 10, 8, 7, 6, 4, 3, 1, 0})
        bits.append(QString::number((advance >> bit) & 1));
    // The first arg call fills %1 to %9 in one pass; the second fills %10, by then the lowest
    // marker left.
    return name + QLatin1Char('(') + tag +
           S("): 设备类型不支持, gas = %1, lvhai = %2, carta = %3, wireless = %4, aucma = %5, lb = %6,"
             "\t\t\t\t\t\t\t  electrip = %7, elec = %8, udp = %9, recorder = %10")
               .arg(bits[0], bits[1], bits[2], bits[3], bits[4], bits[5], bits[6], bits[7], bits[8])
               .arg(bits[9]);
}

class ImportDeviceTest : public StageTest
{
protected:
    // Fresh source and target with the lookups below and `devices`, opened.
    void Build(const QList<SampleRow>& devices, bool withSequence = true)
    {
        m_pSourceDb.reset();
        m_pTargetDb.reset();
        m_log.Clear();
        m_notices.Clear();
        m_devices.clear();
        m_strResult.clear();
        m_source = OldEditionSource();
        m_source.Rows(S("ChannelInfo"),
                      {{{S("id"), 1}, {S("mark"), S("T1")}, {S("format"), 0}},
                       {{S("id"), 2}, {S("mark"), S("H1")}, {S("format"), 1}},
                       {{S("id"), 3}, {S("format"), 0}},
                       {{S("id"), 4}, {S("mark"), S("X9")}, {S("format"), 0}},
                       {{S("id"), 5}, {S("mark"), S("P1")}, {S("format"), 2}},
                       {{S("id"), 6}, {S("mark"), S("E1")}, {S("format"), 3}}});
        m_source.Rows(S("warehouse"),
                      {{{S("id"), 1}, {S("name"), S("一号库")}},
                       {{S("id"), 2}, {S("name"), S("二号库")}},
                       {{S("id"), 3}, {S("name"), S("无部门库")}}});
        m_source.Rows(S("machinfo"), devices);
        m_target = Edition2021Config();
        m_target.Rows(S("channelInfo"),
                      {{{S("id"), 11}, {S("mark"), S("T1")}, {S("decimal"), 1}},
                       {{S("id"), 12}, {S("mark"), S("H1")}, {S("decimal"), 2}},
                       {{S("id"), 16}, {S("mark"), S("E1")}, {S("decimal"), 1}}});
        m_target.Rows(S("depart"),
                      {{{S("id"), 3}, {S("name"), S("一号库")}},
                       {{S("id"), 8}, {S("name"), S("一号库")}},
                       {{S("id"), 5}, {S("name"), S("二号库")}},
                       {{S("id"), 2}, {S("name"), S("总部")}}});
        if (withSequence) {
            m_target.Row(S("machinfo"),
                         {{S("id"), 20},
                          {S("name"), S("old")},
                          {S("tag"), S("10.0.0.9:502-01")},
                          {S("create_date"), S("2020-01-01 00:00:00")}});
        }
        OpenDatabases();
    }

    bool Run() { return ImportDevice(*m_pSourceDb, *m_pTargetDb, m_devices, m_strResult); }

    QStringList Records() const
    {
        QStringList records;
        for (const struct_device_info& device : m_devices) {
            records.append(device.tag + QLatin1Char('|') + QString::number(device.col_interval));
            // It has to be an EXPECT: an ASSERT returns without a value and would not compile in a
            // function that returns a list.
            EXPECT_EQ(device.history_db, nullptr);
        }
        return records;
    }

    DeviceList m_devices;
    QString m_strResult;
};
} // namespace

TEST_F(ImportDeviceTest, EachDeviceIsCreatedOrNamedWithItsReason)
{
    struct Case
    {
        QString name;
        SampleRow device;
        QStringList rows;    // the new machinfo rows
        QStringList records; // the device list: tag|col_interval
        QString result;
        QStringList log;
    };
    const QString created = S("21|U1|1|SN1|3|12|10.0.0.5|冷库1|A区|3|'300'|'60'|99wz|pw|0|0|90|12-03|1");
    std::vector<Case> cases = {
        {S("type 1"), BaseDevice(), {created}, {S("12-03|60")}, {}, {}},
        {S("type 1 pads to two digits"),
         With(BaseDevice(), {{S("mach_comnum"), 3}, {S("mach_addr"), 1}}),
         {S("21|U1|1|SN1|1|3|10.0.0.5|冷库1|A区|3|'300'|'60'|99wz|pw|0|0|90|03-01|1")},
         {S("03-01|60")},
         {},
         {}},
        {S("type 2 without listen"),
         With(BaseDevice(), {{S("mach_commutype"), 2}, {S("mach_addr"), 7}, {S("mach_listen"), QVariant()}}),
         {S("21|U1|2|SN1|7|502|10.0.0.5|冷库1|A区|3|'300'|'60'|99wz|pw|0|0|90|10.0.0.5:502-07|1")},
         {S("10.0.0.5:502-07|60")},
         {},
         {}},
        {S("type 4"),
         With(BaseDevice(), {{S("mach_commutype"), 4}}),
         {S("21|U1|4|SN1|3|7|10.0.0.5|冷库1|A区|3|'300'|'60'|99wz|pw|0|0|90|SN1|1")},
         {S("SN1|60")},
         {},
         {}},
        {S("type 5"),
         With(BaseDevice(), {{S("mach_commutype"), 5}, {S("mach_unique"), S("A-b:1")}}),
         {S("21|U1|5|A-b:1|3|0|10.0.0.5|冷库1|A区|3|'300'|'60'|99wz|pw|0|0|90|A-b:1|1")},
         {S("A-b:1|60")},
         {},
         {}},
        {S("intervals 0 and abc"),
         With(BaseDevice(), {{S("mach_interval"), S("0")}, {S("mach_collinter"), S("abc")}}),
         {S("21|U1|1|SN1|3|12|10.0.0.5|冷库1|A区|3|''|''|99wz|pw|0|0|90|12-03|1")},
         {S("12-03|0")},
         {},
         {}},
        {S("intervals abc and 0"),
         With(BaseDevice(), {{S("mach_interval"), S("abc")}, {S("mach_collinter"), S("0")}}),
         {S("21|U1|1|SN1|3|12|10.0.0.5|冷库1|A区|3|''|''|99wz|pw|0|0|90|12-03|1")},
         {S("12-03|0")},
         {},
         {}},
        {S("type 2 with listen"),
         With(BaseDevice(), {{S("mach_commutype"), 2}, {S("mach_listen"), true}}),
         {},
         {},
         S("设备类型不符合的设备：冷库1\r\n"),
         {S("冷库1: 设备类型（2）不支持, listen : 1")}},
        {S("type absent"),
         With(BaseDevice(), {{S("mach_commutype"), QVariant()}}),
         {},
         {},
         S("设备类型不符合的设备：冷库1\r\n"),
         {S("冷库1: 设备类型（0）不支持, listen : 0")}},
        {S("tag already in the target"),
         With(BaseDevice(), {{S("mach_commutype"), 2}, {S("mach_comip"), S("10.0.0.9")}, {S("mach_addr"), 1}}),
         {},
         {},
         S("已经存在设备：冷库1\r\n"),
         {}},
        {S("existing tag is checked before the flags"),
         With(
             BaseDevice(),
             {{S("mach_commutype"), 2}, {S("mach_comip"), S("10.0.0.9")}, {S("mach_addr"), 1}, {S("mach_advance"), 1}}),
         {},
         {},
         S("已经存在设备：冷库1\r\n"),
         {}},
        {S("channel unknown in the target"),
         With(BaseDevice(), {{S("mach_channel"), S("1;4")}}),
         {},
         {},
         S("通道类型不符合的设备：冷库1\r\n"),
         {}},
        {S("channel without a mark"),
         With(BaseDevice(), {{S("mach_channel"), S("3")}}),
         {},
         {},
         S("通道类型不符合的设备：冷库1\r\n"),
         {}},
        {S("no such source channel"),
         With(BaseDevice(), {{S("mach_channel"), S("1;99")}}),
         {},
         {},
         S("通道类型不符合的设备：冷库1\r\n"),
         {}},
        {S("flags are checked before the channels"),
         With(BaseDevice(), {{S("mach_channel"), S("99")}, {S("mach_advance"), 1 << 12}}),
         {},
         {},
         S("设备类型不符合的设备：冷库1\r\n"),
         {S("冷库1(12-03): 设备类型不支持, gas = 1, lvhai = 0, carta = 0, wireless = 0, aucma = 0, lb = 0,"
            "\t\t\t\t\t\t\t  electrip = 0, elec = 0, udp = 0, recorder = 0")}},
        {S("lists shorter than the floor list"),
         With(BaseDevice(), {{S("mach_ColFloor"), S("20;10;5")}}),
         {},
         {},
         S("通道参数不完整的设备：冷库1\r\n"),
         {S("冷库1(12-03): 通道参数不完整, 未导入: mach_channel只有2项，少于mach_ColFloor的3项")}},
    };
    for (int type : {0, 3, 6}) {
        cases.push_back({S("type %1").arg(type),
                         With(BaseDevice(), {{S("mach_commutype"), type}}),
                         {},
                         {},
                         S("设备类型不符合的设备：冷库1\r\n"),
                         {S("冷库1: 设备类型（%1）不支持, listen : 0").arg(type)}});
    }
    for (int advance : {4, 4 | 32 | 512, 32, 512 | (1 << 13)}) {
        QString row = created;
        if (advance & 4)
            row.replace(S("|pw|0|"), S("|pw|1|"));
        cases.push_back({S("flags %1").arg(advance),
                         With(BaseDevice(), {{S("mach_advance"), advance}}),
                         {row},
                         {S("12-03|60")},
                         {},
                         {}});
    }
    for (int bit : {0, 1, 3, 4, 6, 7, 8, 10, 11, 12}) {
        cases.push_back({S("rejecting bit %1").arg(bit),
                         With(BaseDevice(), {{S("mach_advance"), (1 << bit) | 4}}),
                         {},
                         {},
                         S("设备类型不符合的设备：冷库1\r\n"),
                         {FlagsLine(S("冷库1"), S("12-03"), 1 << bit)}});
    }
    // Warehouse 0 and an absent one go to the lowest department; a warehouse
    // without a department of its name, or no warehouse at all, to none.
    for (const auto& [warehouse, depart] : std::vector<std::pair<QVariant, int>>{
             {QVariant(0), 2}, {QVariant(2), 5}, {QVariant(3), 0}, {QVariant(9), 0}, {QVariant(), 2}}) {
        QString row = created;
        row.replace(S("|A区|3|"), S("|A区|%1|").arg(depart));
        cases.push_back({S("warehouse %1").arg(warehouse.isValid() ? warehouse.toString() : S("absent")),
                         With(BaseDevice(), {{S("mach_warehouse"), warehouse}}),
                         {row},
                         {S("12-03|60")},
                         {},
                         {}});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Build({c.device});
        EXPECT_TRUE(Run());
        EXPECT_EQ(Target(S(kMachinfoColumns)), c.rows);
        EXPECT_EQ(Records(), c.records);
        EXPECT_EQ(m_strResult, c.result);
        EXPECT_EQ(LogTexts(kTag), c.log);
        EXPECT_TRUE(m_notices.Notices().isEmpty());
        if (c.rows.isEmpty())
            EXPECT_EQ(Target(S("select count(*) from devicechannel;")), QStringList{S("0")});
    }
}

TEST_F(ImportDeviceTest, CreatedDeviceGetsItsChannelRowsAndCreationTime)
{
    // The devices with one channel get a floor list of one entry, since a floor list longer than
    // the channel list gets a device refused. Their other lists keep two entries, and the surplus
    // one goes unused.
    Build({BaseDevice(),
           With(BaseDevice(),
                {{S("mach_title"), S("只有格式2")}, {S("mach_channel"), S("5")}, {S("mach_ColFloor"), S("1")}}),
           With(BaseDevice(), {{S("mach_title"), S("E")}, {S("mach_channel"), S("6")}, {S("mach_ColFloor"), S("1")}})});
    EXPECT_TRUE(Run());
    // Limits are divided by ten and written with as many decimals as the target channel has: 255
    // becomes 25.5 for channel 11, 300 becomes 30.00 for channel 12. The order column counts from
    // 0 within a device. The format 3 channel of device 23 gets editable 0, and device 22 has no
    // row here.
    EXPECT_EQ(Target(S("select machinfo_id, col_top, col_floor, limit_top, limit_floor, quote(pre_col_top), "
                       "quote(pre_col_floor), channelinfo_id, [order], editable from devicechannel order by id;")),
              (QStringList{S("21|25.5|2.0|40.0|0.0|''|''|11|0|1"),
                           S("21|30.00|1.00|50.00|0.00|''|''|12|1|1"),
                           S("23|25.5|0.1|40.0|0.0|''|''|16|0|0")}));
    EXPECT_EQ(Target(S("select id, name from machinfo where id > 20 order by id;")),
              (QStringList{S("21|冷库1"), S("22|只有格式2"), S("23|E")}));

    const QStringList dates = Target(S("select create_date from machinfo where id = 21;"));
    ASSERT_EQ(dates.size(), 1);
    const QDateTime created = QDateTime::fromString(dates.front(), S("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(created.isValid()) << dates.front().toStdString();
    // Two minutes of leeway cover a slow run between the stage's timestamp and this one. The
    // stored text is read as local time.
    EXPECT_LT(std::abs(created.secsTo(QDateTime::currentDateTime())), 120);
}

TEST_F(ImportDeviceTest, NotesFollowInTheirOrder)
{
    Build({With(BaseDevice(), {{S("mach_title"), S("A")}, {S("mach_commutype"), 3}}),
           With(BaseDevice(), {{S("mach_title"), S("B")}, {S("mach_channel"), S("4")}}),
           With(BaseDevice(),
                {{S("mach_title"), S("C")},
                 {S("mach_commutype"), 2},
                 {S("mach_comip"), S("10.0.0.9")},
                 {S("mach_addr"), 1}}),
           With(BaseDevice(), {{S("mach_title"), S("D")}, {S("mach_advance"), 2}}),
           With(BaseDevice(), {{S("mach_title"), S("E")}}),
           With(BaseDevice(), {{S("mach_title"), S("F")}, {S("mach_channel"), S("1;3")}})});
    m_strResult = S("before\r\n");
    EXPECT_TRUE(Run());
    EXPECT_EQ(m_strResult,
              S("before\r\n设备类型不符合的设备：A, D\r\n通道类型不符合的设备：B, F\r\n已经存在设备：C\r\n"));
    EXPECT_EQ(Records(), QStringList{S("12-03|60")});
}

TEST_F(ImportDeviceTest, SameNewTagTwiceMakesTwoDevices)
{
    // The check for existing devices goes by the tags that were in the target before the run. Both
    // devices therefore get the tag 12-03, each with its own id and its own two channel rows.
    Build({BaseDevice(), With(BaseDevice(), {{S("mach_title"), S("冷库2")}})});
    EXPECT_TRUE(Run());
    EXPECT_EQ(Target(S("select id, name, tag from machinfo where id > 20 order by id;")),
              (QStringList{S("21|冷库1|12-03"), S("22|冷库2|12-03")}));
    EXPECT_EQ(Target(S("select machinfo_id, count(*) from devicechannel group by machinfo_id;")),
              (QStringList{S("21|2"), S("22|2")}));
    EXPECT_EQ(Records(), (QStringList{S("12-03|60"), S("12-03|60")}));
}

TEST_F(ImportDeviceTest, WithoutSequenceRowTheFirstIdIsOne)
{
    Build({BaseDevice()}, false);
    EXPECT_TRUE(Run());
    EXPECT_EQ(Target(S("select id, tag from machinfo;")), QStringList{S("1|12-03")});
    // The channel rows must carry the id that the device row received, also when there is no
    // sequence entry to count from.
    EXPECT_EQ(Target(S("select distinct machinfo_id from devicechannel;")), QStringList{S("1")});
}

TEST_F(ImportDeviceTest, SourceWithoutDevicesWritesNothing)
{
    Build({});
    EXPECT_TRUE(Run());
    EXPECT_EQ(Target(S(kMachinfoColumns)), QStringList());
    EXPECT_TRUE(m_devices.empty());
    EXPECT_EQ(m_strResult, QString());
    EXPECT_TRUE(m_log.Entries().isEmpty());
}

TEST_F(ImportDeviceTest, ADevicesRowsNeverSpanTwoBatches)
{
    constexpr int kDevices = 100;
    constexpr int kChannels = 20;
    QStringList channels;
    QStringList values;
    for (int i = 0; i < kChannels; ++i) {
        channels.append(S("1"));
        values.append(QString::number(100 + i));
    }
    QList<SampleRow> devices;
    for (int i = 0; i < kDevices; ++i) {
        devices.append(With(BaseDevice(),
                            {{S("mach_title"), S("D%1").arg(i)},
                             {S("mach_addr"), i},
                             {S("mach_channel"), channels.join(QLatin1Char(';'))},
                             {S("mach_ColTop"), values.join(QLatin1Char(';'))},
                             {S("mach_ColFloor"), values.join(QLatin1Char(';'))},
                             {S("mach_LimitTop"), values.join(QLatin1Char(';'))},
                             {S("mach_LimitFloor"), values.join(QLatin1Char(';'))}}));
    }
    struct Case
    {
        const char* name;
        bool conflict; // a target device already holds id 70
    };
    for (const Case& c : {Case{"all batches succeed", false}, Case{"a later batch fails", true}}) {
        SCOPED_TRACE(c.name);
        Build(devices, false);
        if (c.conflict) {
            ASSERT_NE(m_pTargetDb->Execute(S("insert into machinfo (id, name, tag) values (70, 'old', 'x');"
                                             "update sqlite_sequence set seq = 0 where name = 'machinfo';")),
                      -1);
        }
        EXPECT_EQ(Run(), !c.conflict);
        const QStringList perDevice =
            Target(S("select count(*), min(n), max(n) from (select m.id, count(d.id) as n from machinfo m left join "
                     "devicechannel d on d.machinfo_id = m.id where m.name <> 'old' group by m.id);"));
        ASSERT_EQ(perDevice.size(), 1);
        const QStringList stats = perDevice.front().split(QLatin1Char('|'));
        const int count = stats[0].toInt();
        // Every device that landed has all of its rows, and no row is orphaned.
        EXPECT_EQ(stats[1], QString::number(kChannels));
        EXPECT_EQ(stats[2], QString::number(kChannels));
        EXPECT_EQ(Target(S("select count(*) from devicechannel where machinfo_id not in (select id from machinfo);")),
                  QStringList{S("0")});
        if (!c.conflict) {
            EXPECT_EQ(count, kDevices);
            continue;
        }
        // One device's statements are about 4500 code units: earlier
        // batches of about a dozen devices stay, the failing one is gone.
        EXPECT_GT(count, 12);
        EXPECT_LT(count, 69);
        EXPECT_EQ(Target(S("select max(id) from machinfo where name <> 'old';")), QStringList{QString::number(count)});
        ASSERT_EQ(m_notices.Notices().size(), 1);
        EXPECT_TRUE(m_notices.Notices().front().text.contains(S("UNIQUE")));
    }
}

TEST(DecodeAdvanceFlags, EachOutputReceivesItsBit)
{
    // Preset to -1, which no bit can yield, so that an output left unwritten shows up.
    int outputs[13];
    for (int& output : outputs)
        output = -1;
    // Output n belongs to bit n, so bits 12, 9, 2 and 0 give a 1 at the same positions in
    // expected. Bit 13 has no output and must not spill into another one.
    DecodeAdvanceFlags((1 << 13) | (1 << 12) | (1 << 9) | (1 << 2) | 1,
                       &outputs[0],
                       &outputs[1],
                       &outputs[2],
                       &outputs[3],
                       &outputs[4],
                       &outputs[5],
                       &outputs[6],
                       &outputs[7],
                       &outputs[8],
                       &outputs[9],
                       &outputs[10],
                       &outputs[11],
                       &outputs[12]);
    const int expected[13] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1};
    for (int bit = 0; bit < 13; ++bit)
        EXPECT_EQ(outputs[bit], expected[bit]) << "bit " << bit;

    int concurrence = -1;
    // Null outputs are skipped, and those at the end can be left out of the call. The value 4 is
    // bit 2, hence the third output.
    DecodeAdvanceFlags(4, nullptr, nullptr, &concurrence);
    EXPECT_EQ(concurrence, 1);
}

// Two digits are a minimum and not a limit: 3 and 1 give 03-01, while 123 and 45 stay whole. Types
// 4 and 5 ignore ip, port and address and take the unique text as it is. Its quote is not doubled,
// so a caller that puts the tag into SQL has to quote it. An unsupported type such as 3 gives an
// empty tag.
TEST(MakeDeviceTag, FollowsTheCommunicationType)
{
    struct Case
    {
        int type;
        int port;
        int addr;
        QString tag;
    };
    const std::vector<Case> cases = {
        {1, 12, 3, S("12-03")},
        {1, 3, 1, S("03-01")},
        {1, 123, 45, S("123-45")},
        {2, 502, 7, S("10.0.0.5:502-07")},
        {4, 9, 9, S("u'1")},
        {5, 0, 0, S("u'1")},
        {3, 1, 1, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(MakeDeviceTag(c.type, S("u'1"), S("10.0.0.5"), c.port, c.addr), c.tag);
    }
}
