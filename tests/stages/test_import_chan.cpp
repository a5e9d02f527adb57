/*
 * Runs ImportChan on small SQLite databases and checks what it leaves behind: its return value,
 * the rows in the target's channelInfo, the log texts and the notices. Each test first fills the
 * source and target samples and, where a mapping is wanted, the chan section; it then calls
 * OpenDatabases, and only after that runs the stage on the two opened databases. The tests
 * separate two outcomes: a channel that finds no mapping is logged and the stage still returns
 * true, while a failing query makes it return false with one notice.
 */
#include "stages/ImportChan.h"

#include "StageTest.h"

namespace
{
// Log texts are looked up by this tag, so it has to equal the one ImportChan logs under.
const QString kTag = QStringLiteral("CCarrowickDlg::ImportChan");

class ImportChanTest : public StageTest
{
protected:
    // Gives each row as one text with its columns joined by "|", in id order. The typeof column
    // shows that chanbase_id is stored as text, which the bare value 3 would not reveal.
    QStringList Channels()
    {
        return Target(
            S("select id, name, decimal, mark, chanbase_id, typeof(chanbase_id) from channelInfo order by id;"));
    }
};
} // namespace

TEST_F(ImportChanTest, NewChannelsAreMappedThroughTheChanSection)
{
    // "H " is no prefix of any mark; the later X line wins; "=kong" is the
    // empty key that digits-only marks reach.
    WriteChanSection("T=wd\r\nH = sd\r\n=kong\r\nX=sd\r\nX=wd\r\nQ=none\r\n");
    // No row has the acronym "none", so Q1 has a section line but no chanbase id: it is neither
    // imported nor logged.
    m_target.Rows(S("chanbase"),
                  {{{S("id"), 3}, {S("acronym"), S("wd")}},
                   {{S("id"), 4}, {S("acronym"), S("sd")}},
                   {{S("id"), 9}, {S("acronym"), S("kong")}}});
    m_target.Rows(
        S("channelInfo"),
        {{{S("id"), 5}, {S("name"), S("old")}, {S("decimal"), 1}, {S("mark"), S("T9")}, {S("chanbase_id"), S("3")}},
         {{S("id"), 6}, {S("name"), S("引号")}, {S("decimal"), 1}, {S("mark"), S("T'2")}, {S("chanbase_id"), S("3")}}});
    // Has to follow the rows above: an update changes only an existing sequence row, and inserting
    // into channelInfo is what creates it.
    m_target.Sql(S("update sqlite_sequence set seq = 40 where name = 'channelInfo'"));
    m_source.Rows(S("ChannelInfo"),
                  {
                      {{S("mark"), S("T1")}, {S("name"), S("温度")}, {S("decimal"), 1}},
                      {{S("mark"), S("T9")}, {S("name"), S("已有")}, {S("decimal"), 1}},
                      {{S("mark"), S("H1")}, {S("name"), S("湿度")}, {S("decimal"), 1}},
                      {{S("mark"), S("12")}, {S("name"), S("数字")}, {S("decimal"), 0}},
                      {{S("mark"), QVariant()}, {S("name"), S("空")}},
                      {{S("mark"), S("X1")}, {S("name"), S("X")}, {S("decimal"), 2}},
                      {{S("mark"), S("2T3")}, {S("name"), S("乙")}},
                      {{S("mark"), S("Q1")}, {S("name"), S("无类型")}},
                      {{S("mark"), S("T'2")}, {S("name"), S("引号")}},
                      {{S("mark"), S("T1")}, {S("name"), S("O'Brien")}, {S("decimal"), 1}},
                  });
    OpenDatabases();

    EXPECT_TRUE(ImportChan(*m_pSourceDb, *m_pTargetDb));
    // Ids continue from 40 and skipped channels use none up, hence 41 to 44 without gaps. T9 and
    // T'2 are already in the target and are passed over silently, but T1 occurs twice in the
    // source and both rows are imported.
    EXPECT_EQ(Channels(),
              (QStringList{S("5|old|1|T9|3|text"),
                           S("6|引号|1|T'2|3|text"),
                           S("41|温度|1|T1|3|text"),
                           S("42|数字|0|12|9|text"),
                           S("43|X|2|X1|3|text"),
                           S("44|O'Brien|1|T1|3|text")}));
    EXPECT_EQ(LogTexts(kTag),
              (QStringList{S("湿度(H1):没有找到对应关系"), S("空:通道代码为空"), S("乙(2T3):没有找到对应关系")}));
    EXPECT_TRUE(m_notices.Notices().isEmpty());
}

TEST_F(ImportChanTest, WithoutSequenceRowTheFirstIdIsOne)
{
    WriteChanSection("T=wd\r\n");
    m_target.Row(S("chanbase"), {{S("id"), 3}, {S("acronym"), S("wd")}});
    m_source.Rows(S("ChannelInfo"),
                  {{{S("mark"), S("T1")}, {S("name"), S("a")}}, {{S("mark"), S("T1")}, {S("name"), S("b")}}});
    OpenDatabases();

    EXPECT_TRUE(ImportChan(*m_pSourceDb, *m_pTargetDb));
    // The source rows give no decimal, which arrives as 0.
    EXPECT_EQ(Channels(), (QStringList{S("1|a|0|T1|3|text"), S("2|b|0|T1|3|text")}));
}

TEST_F(ImportChanTest, WithoutConfigurationEveryChannelIsUnmatched)
{
    m_target.Row(S("chanbase"), {{S("id"), 3}, {S("acronym"), S("wd")}});
    m_source.Row(S("ChannelInfo"), {{S("mark"), S("T1")}, {S("name"), S("温度")}});
    OpenDatabases();

    EXPECT_TRUE(ImportChan(*m_pSourceDb, *m_pTargetDb));
    EXPECT_EQ(Channels(), QStringList());
    EXPECT_EQ(LogTexts(kTag), QStringList{S("温度(T1):没有找到对应关系")});
}

TEST_F(ImportChanTest, SourceWithoutChannelsWritesNothing)
{
    WriteChanSection("T=wd\r\n");
    OpenDatabases();

    EXPECT_TRUE(ImportChan(*m_pSourceDb, *m_pTargetDb));
    EXPECT_EQ(Channels(), QStringList());
    EXPECT_TRUE(m_log.Entries().isEmpty());
}

TEST_F(ImportChanTest, AFailingQueryEndsTheStage)
{
    // A target without sqlite_sequence: the sequence query fails.
    m_target = CSampleDatabase();
    // SQLite creates sqlite_sequence only along with an AUTOINCREMENT table, so the ids are plain
    // integers here.
    m_target.Table(S("create table chanbase (id integer, acronym varchar(20))"));
    m_target.Table(S("create table channelInfo (id integer, name varchar(50), decimal integer, mark varchar(20), "
                     "chanbase_id varchar(20))"));
    m_source.Row(S("ChannelInfo"), {{S("mark"), S("T1")}, {S("name"), S("温度")}});
    OpenDatabases();

    EXPECT_FALSE(ImportChan(*m_pSourceDb, *m_pTargetDb));
    ASSERT_EQ(m_notices.Notices().size(), 1);
    EXPECT_TRUE(m_notices.Notices().front().text.contains(S("sqlite_sequence")));
}

TEST_F(ImportChanTest, LargeImportsRunInSeveralBatchesAndAFailureKeepsTheEarlierOnes)
{
    constexpr int kChannels = 2000;
    WriteChanSection("T=wd\r\n");
    m_target.Row(S("chanbase"), {{S("id"), 3}, {S("acronym"), S("wd")}});
    const QString longName = QString(100, QChar(u'名'));
    for (int i = 0; i < kChannels; ++i)
        m_source.Row(S("ChannelInfo"), {{S("mark"), S("T%1").arg(i)}, {S("name"), longName}});

    struct Case
    {
        const char* name;
        bool conflict; // a target row already holds id 1500
    };
    // The source is shared by both cases; the target is rebuilt for each, so the second starts
    // without the first one's rows.
    for (const Case& c : {Case{"all batches succeed", false}, Case{"a later batch fails", true}}) {
        SCOPED_TRACE(c.name);
        m_target = Edition2021Config();
        m_target.Row(S("chanbase"), {{S("id"), 3}, {S("acronym"), S("wd")}});
        if (c.conflict) {
            m_target.Row(S("channelInfo"), {{S("id"), 1500}, {S("mark"), S("ZZ")}});
            // Inserting id 1500 moved the sequence to 1500. Back at 0, the import numbers from 1
            // and its 1500th channel hits the existing row.
            m_target.Sql(S("update sqlite_sequence set seq = 0 where name = 'channelInfo'"));
        }
        // A fatal failure inside a helper leaves only the helper; this wrapper ends the test too,
        // before unopened databases are used.
        ASSERT_NO_FATAL_FAILURE(OpenDatabases());
        m_notices.Clear();

        EXPECT_EQ(ImportChan(*m_pSourceDb, *m_pTargetDb), !c.conflict);
        // Leaves out the row placed by the test, so the figures cover imported channels only.
        const QStringList stats = Target(S("select count(*), min(id), max(id) from channelInfo where mark <> 'ZZ';"));
        ASSERT_EQ(stats.size(), 1);
        const QStringList values = stats.front().split(QLatin1Char('|'));
        const int count = values[0].toInt();
        if (!c.conflict) {
            EXPECT_EQ(count, kChannels);
            EXPECT_TRUE(m_notices.Notices().isEmpty());
            continue;
        }
        // Whole batches before the failing one stay; the failing one is gone
        // as a whole, so no id after the last kept batch is present.
        EXPECT_GT(count, 300);
        // Ids 1 to 1499 are free, so a count below 1499 shows that rows inserted ahead of the
        // collision in the same batch were undone too.
        EXPECT_LT(count, 1499);
        EXPECT_EQ(values[1], S("1"));
        // With the smallest id 1 and unique ids, a largest id equal to the count means there are
        // no gaps.
        EXPECT_EQ(values[2].toInt(), count);
        ASSERT_EQ(m_notices.Notices().size(), 1);
        EXPECT_TRUE(m_notices.Notices().front().text.contains(S("UNIQUE")));
        m_pSourceDb.reset();
        m_pTargetDb.reset();
    }
}
