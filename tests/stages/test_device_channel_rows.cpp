/*
 * Checks how the semicolon-separated lists of one device become devicechannel rows of the target.
 * The fixture fills both channel tables and opens them as recordsets; each case sends its lists
 * through Append, which builds an SQL batch and runs it, and reads the table back with Rows. The
 * source channel gives the format, the target channel the number of decimals, and m_channelMap
 * leads from one to the other. Lists that fit must give exact rows, inconsistent ones a problem
 * text and no row.
 */
#include "stages/DeviceChannelRows.h"

#include "StageTest.h"

#include "db/Recordset.h"
#include "stages/StatementBatch.h"

namespace
{
class DeviceChannelRowsTest : public StageTest
{
protected:
    void SetUp() override
    {
        m_source.Rows(S("ChannelInfo"),
                      {
                          {{S("id"), 1}, {S("mark"), S("T1")}, {S("format"), 0}},
                          {{S("id"), 2}, {S("mark"), S("H1")}, {S("format"), 1}},
                          {{S("id"), 5}, {S("mark"), S("T5")}, {S("format"), 0}},
                          {{S("id"), 6}, {S("mark"), S("P6")}, {S("format"), 2}},
                          {{S("id"), 7}, {S("mark"), S("T7")}, {S("format"), 4}},
                          {{S("id"), 8}, {S("mark"), S("E8")}, {S("format"), 3}},
                          {{S("id"), 9}, {S("mark"), S("N9")}, {S("format"), 0}},
                      });
        // Decimals 1, 2 and 0 shape the number texts; the -1 of channel 19 is there to be refused.
        // Rows have to be set before OpenDatabases, which writes them to the files.
        m_target.Rows(S("channelInfo"),
                      {
                          {{S("id"), 11}, {S("mark"), S("T1")}, {S("decimal"), 1}},
                          {{S("id"), 12}, {S("mark"), S("H1")}, {S("decimal"), 2}},
                          {{S("id"), 13}, {S("mark"), S("Z0")}, {S("decimal"), 0}},
                          {{S("id"), 19}, {S("mark"), S("N9")}, {S("decimal"), -1}},
                      });
        OpenDatabases();
        ASSERT_EQ(m_pSourceDb->OpenRecordset(S("select * from ChannelInfo;"), m_pSourceChannels), 1);
        ASSERT_EQ(m_pTargetDb->OpenRecordset(S("select * from channelInfo;"), m_pTargetChannels), 1);
    }

    // Appends the rows of device 4 and, when that succeeds, writes them.
    bool Append(const struct_device_channel_lists& lists, QString& problem)
    {
        QString batch;
        const bool ok =
            AppendDeviceChannelRows(lists, 4, *m_pSourceChannels, *m_pTargetChannels, m_channelMap, batch, problem);
        if (!ok)
            EXPECT_EQ(batch, QString());
        // Runs after a failure too: the batch must be empty then, and the table read afterwards
        // shows that nothing was written.
        EXPECT_TRUE(ExecuteBatch(*m_pTargetDb, batch));
        return ok;
    }

    QStringList Rows()
    {
        // quote() shows an empty text as '' and a null as NULL, which would otherwise be hard to
        // tell apart.
        return Target(S("select col_top, col_floor, limit_top, limit_floor, quote(pre_col_top), quote(pre_col_floor), "
                        "machinfo_id, channelinfo_id, [order], editable from devicechannel order by id;"));
    }

    RecordsetPtr m_pSourceChannels;
    RecordsetPtr m_pTargetChannels;
    // Channels 1, 5 and 8 share target 11 and so its one decimal. Channel 6 leads to 0, an id no
    // target row has, which does no harm because format 2 makes no row. Channel 3 is left out for
    // the case of a missing entry.
    const ChannelMap m_channelMap{{1, 11}, {2, 12}, {5, 11}, {6, 0}, {7, 13}, {8, 11}, {9, 19}};
};

// channels, top margins, floor margins, limit tops, limit floors, tops, floors
struct_device_channel_lists Lists(const char* channels,
                                  const char* topMargins,
                                  const char* floorMargins,
                                  const char* limitTops,
                                  const char* limitFloors,
                                  const char* tops,
                                  const char* floors)
{
    return {S(channels), S(topMargins), S(floorMargins), S(limitTops), S(limitFloors), S(tops), S(floors)};
}
} // namespace

TEST_F(DeviceChannelRowsTest, ValuesInTenthsBecomeTextsWithTheTargetChannelsDecimals)
{
    struct Case
    {
        const char* name;
        struct_device_channel_lists lists;
        QStringList rows;
    };
    // Values count tenths: 255 with one decimal is 25.5, -55 with two is -5.50. Margins move the
    // pre values inwards: top 300 less 20 gives 28.0, floor 20 plus 15 gives 3.5; with both
    // margins zero, missing or no number, both stay empty. The floor list sets the number of
    // positions, and a format-2 position is skipped but still counted, so channels 5;6;7 get
    // orders 0 and 2. 1.25 tenths is 0.125, exact in binary, and prints as 0.12, while 3.75 gives
    // 0.38.
    const std::vector<Case> cases = {
        {"decimal 1 and 2",
         Lists("1;2", "0;0", "0;0", "400;500", "0;-55", "255;300", "20;10"),
         {S("25.5|2.0|40.0|0.0|''|''|4|11|0|1"), S("30.00|1.00|50.00|-5.50|''|''|4|12|1|1")}},
        {"pre values when the top margin alone is set",
         Lists("5", "20", "0", "350", "0", "300", "20"),
         {S("30.0|2.0|35.0|0.0|'28.0'|'2.0'|4|11|0|1")}},
        {"pre values when the floor margin alone is set",
         Lists("5", "0", "15", "350", "0", "300", "20"),
         {S("30.0|2.0|35.0|0.0|'30.0'|'3.5'|4|11|0|1")}},
        {"margins that are no numbers",
         Lists("5", "x", "y", "350", "0", "300", "20"),
         {S("30.0|2.0|35.0|0.0|''|''|4|11|0|1")}},
        {"missing margins read as none",
         Lists("1;5", "", "", "1;2", "3;4", "5;6", "7;8"),
         {S("0.5|0.7|0.1|0.3|''|''|4|11|0|1"), S("0.6|0.8|0.2|0.4|''|''|4|11|1|1")}},
        {"format 2 keeps its position",
         Lists("5;6;7", "0;0;0", "0;0;0", "1;2;3", "1;2;3", "1;2;3", "1;2;3"),
         {S("0.1|0.1|0.1|0.1|''|''|4|11|0|1"), S("0|0|0|0|''|''|4|13|2|1")}},
        {"format 3 is not editable", Lists("8", "0", "0", "1", "1", "1", "1"), {S("0.1|0.1|0.1|0.1|''|''|4|11|0|0")}},
        {"floor list shorter than the others",
         Lists("1;5;7", "0;0;0", "0;0;0", "1;2;3", "1;2;3", "1;2;3", "1;2"),
         {S("0.1|0.1|0.1|0.1|''|''|4|11|0|1"), S("0.2|0.2|0.2|0.2|''|''|4|11|1|1")}},
        {"empty pieces are dropped",
         Lists("1;;5", "0;0", "0;;0", "1;;2", "1;2", "255;;300", "1;;2"),
         {S("25.5|0.1|0.1|0.1|''|''|4|11|0|1"), S("30.0|0.2|0.2|0.2|''|''|4|11|1|1")}},
        {"an empty floor list makes no rows", Lists("1;5", "0;0", "0;0", "1;2", "1;2", "1;2", ""), {}},
        {"short value lists at a format-2 position",
         Lists("1;6", "", "", "1", "1", "1", "1;2"),
         {S("0.1|0.1|0.1|0.1|''|''|4|11|0|1")}},
        {"exact ties round to even, as printf does",
         Lists("2", "0", "0", "3.75", "0", "1.25", "1.5"),
         {S("0.12|0.15|0.38|0.00|''|''|4|12|0|1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so rows left by the case before would show up in Rows().
        ASSERT_TRUE(m_pTargetDb->Execute(S("delete from devicechannel;")) != -1);
        QString problem;
        EXPECT_TRUE(Append(c.lists, problem));
        EXPECT_EQ(problem, QString());
        EXPECT_EQ(Rows(), c.rows);
    }
    EXPECT_TRUE(m_notices.Notices().isEmpty());
}

TEST_F(DeviceChannelRowsTest, InconsistentListsMakeNoRowAtAll)
{
    struct Case
    {
        const char* name;
        struct_device_channel_lists lists;
        QString problem;
    };
    // The channel, top and limit lists are counted against the floor list, two pieces here; an
    // empty text counts as 0. The last two cases fail at their second position only, so a row for
    // the first would show that the batch was not dropped as a whole. The bad decimal is reported
    // with the target id 19, the missing map entry with the source id 3.
    const std::vector<Case> cases = {
        {"channel list shorter than the floor list",
         Lists("1", "0;0", "0;0", "1;2", "1;2", "1;2", "1;2"),
         S("mach_channel只有1项，少于mach_ColFloor的2项")},
        {"top list shorter",
         Lists("1;5", "0;0", "0;0", "1;2", "1;2", "1", "1;2"),
         S("mach_ColTop只有1项，少于mach_ColFloor的2项")},
        {"limit-top list shorter",
         Lists("1;5", "0;0", "0;0", "", "1;2", "1;2", "1;2"),
         S("mach_LimitTop只有0项，少于mach_ColFloor的2项")},
        {"limit-floor list shorter",
         Lists("1;5", "0;0", "0;0", "1;2", "1", "1;2", "1;2"),
         S("mach_LimitFloor只有1项，少于mach_ColFloor的2项")},
        {"negative decimal", Lists("1;9", "0;0", "0;0", "1;2", "1;2", "1;2", "1;2"), S("通道19的小数位数-1无效")},
        {"channel without a map entry",
         Lists("1;3", "0;0", "0;0", "1;2", "1;2", "1;2", "1;2"),
         S("通道3没有对应的通道")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString problem;
        EXPECT_FALSE(Append(c.lists, problem));
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(Rows(), QStringList());
    }
}
