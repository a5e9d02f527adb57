#include "stages/ImportDepart.h"

#include "StageTest.h"

namespace
{
class ImportDepartTest : public StageTest
{
protected:
    // quote(upid) shows an empty text as '' and so keeps it apart from NULL.
    QStringList Departments()
    {
        return Target(S("select id, name, type, quote(upid), parent_id, level from depart order by id;"));
    }
};
} // namespace

TEST_F(ImportDepartTest, UnknownWarehouseNamesBecomeTopLevelDepartments)
{
    m_target.Rows(S("depart"),
                  {{{S("id"), 1},
                    {S("name"), S("一号库")},
                    {S("type"), 9},
                    {S("upid"), S("a")},
                    {S("parent_id"), 0},
                    {S("level"), 1}},
                   {{S("id"), 5},
                    {S("name"), S("O'Neil库")},
                    {S("type"), 9},
                    {S("upid"), S("b")},
                    {S("parent_id"), 0},
                    {S("level"), 1}}});
    m_target.Sql(S("update sqlite_sequence set seq = 9 where name = 'depart'"));
    m_source.Rows(S("warehouse"),
                  {
                      {{S("id"), 1}, {S("name"), S("一号库")}, {S("type"), 3}, {S("upid"), S("x")}},
                      {{S("id"), 2}, {S("name"), S("新库")}, {S("type"), 2}, {S("upid"), S("u7")}},
                      {{S("id"), 3}, {S("name"), S("新库")}, {S("type"), 1}},
                      {{S("id"), 4}, {S("name"), S("O'Neil库")}, {S("type"), 1}},
                      {{S("id"), 5}, {S("name"), S("乙'库")}, {S("type"), 4}, {S("upid"), S("p'q")}},
                      {{S("id"), 6}, {S("type"), 4}},
                  });
    OpenDatabases();

    EXPECT_TRUE(ImportDepart(*m_pSourceDb, *m_pTargetDb));
    EXPECT_EQ(Departments(),
              (QStringList{S("1|一号库|9|'a'|0|1"),
                           S("5|O'Neil库|9|'b'|0|1"),
                           S("10|新库|2|'u7'|0|1"),
                           S("11|新库|1|''|0|1"),
                           S("12|乙'库|4|'p''q'|0|1")}));
    EXPECT_EQ(LogTexts(S("CCarrowickDlg::ImportDepart")), QStringList{S("仓库(6):名称为空")});
    EXPECT_TRUE(m_notices.Notices().isEmpty());
}

TEST_F(ImportDepartTest, WithoutSequenceRowTheFirstIdIsOne)
{
    m_source.Rows(S("warehouse"), {{{S("id"), 1}, {S("name"), S("甲")}}, {{S("id"), 2}, {S("name"), S("乙")}}});
    OpenDatabases();

    EXPECT_TRUE(ImportDepart(*m_pSourceDb, *m_pTargetDb));
    EXPECT_EQ(Departments(), (QStringList{S("1|甲|0|''|0|1"), S("2|乙|0|''|0|1")}));
}

TEST_F(ImportDepartTest, WithoutWarehousesNoSequenceIsAskedFor)
{
    // This target has no sqlite_sequence: asking it would fail the stage.
    m_target = CSampleDatabase();
    m_target.Table(S("create table depart (id integer, name varchar(50), type integer, upid varchar(50), "
                     "parent_id integer, level integer)"));
    OpenDatabases();

    EXPECT_TRUE(ImportDepart(*m_pSourceDb, *m_pTargetDb));
    EXPECT_EQ(Departments(), QStringList());
    EXPECT_TRUE(m_notices.Notices().isEmpty());
}

TEST_F(ImportDepartTest, AFailingLaterBatchKeepsTheEarlierOnes)
{
    const QString longName = QString(150, QChar(u'库'));
    for (int i = 0; i < 1000; ++i)
        m_source.Row(S("warehouse"), {{S("id"), i}, {S("name"), longName + QString::number(i)}, {S("type"), 1}});
    m_target.Row(S("depart"), {{S("id"), 800}, {S("name"), S("占位")}});
    m_target.Sql(S("update sqlite_sequence set seq = 0 where name = 'depart'"));
    OpenDatabases();

    EXPECT_FALSE(ImportDepart(*m_pSourceDb, *m_pTargetDb));
    const QStringList stats = Target(S("select count(*), max(id) from depart where id <> 800;"));
    ASSERT_EQ(stats.size(), 1);
    const QStringList values = stats.front().split(QLatin1Char('|'));
    // At least two whole batches stayed; the failing one left no row.
    EXPECT_GT(values[0].toInt(), 2 * 50000 / 300);
    EXPECT_LT(values[0].toInt(), 799);
    EXPECT_EQ(values[1], values[0]);
    ASSERT_EQ(m_notices.Notices().size(), 1);
    EXPECT_TRUE(m_notices.Notices().front().text.contains(S("UNIQUE")));
}
