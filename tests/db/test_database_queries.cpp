#include "DbTestSupport.h"

#include "db/DatabaseQueries.h"

namespace
{
class DatabaseQueriesTest : public CDbTest
{};

// The answers the run and the stages build on: a missing table and a file
// that cannot be opened are told apart, and the numbers are asked in silence.
TEST_F(DatabaseQueriesTest, TablesAndNumbers)
{
    const QString path = m_dir.File(QStringLiteral("q.db3"));
    MakePlainDatabase(path,
                      QStringLiteral("create table t (x integer); create table e (x integer);"
                                     "insert into t values (1), (2), (3); delete from t where x = 3;"),
                      false);
    std::unique_ptr<CDBSqlite3> db = Connect(path, false);
    db->m_nReportMode = 1;
    EXPECT_EQ(HasTable(*db, QStringLiteral("t")), std::optional<bool>(true));
    EXPECT_EQ(HasTable(*db, QStringLiteral("T")), std::optional<bool>(true));
    EXPECT_EQ(HasTable(*db, QStringLiteral("missing")), std::optional<bool>(false));
    EXPECT_EQ(LargestRowid(*db, QStringLiteral("t")), 2);
    EXPECT_EQ(LargestRowid(*db, QStringLiteral("e")), 0);
    EXPECT_EQ(LargestRowid(*db, QStringLiteral("missing")), -1);
    EXPECT_EQ(QueryNumber(*db, QStringLiteral("select count(*) from t;")), 2);
    EXPECT_EQ(QueryNumber(*db, QStringLiteral("select null;")), 0);
    EXPECT_EQ(QueryNumber(*db, QStringLiteral("select * from missing;")), -1);
    EXPECT_EQ(db->m_nReportMode, 1);
    EXPECT_EQ(m_notices.Lines(), QStringList());

    CDBSqlite3 nowhere(nullptr, m_dir.File(QStringLiteral("missing/x.db3")));
    nowhere.m_nReportMode = -1;
    EXPECT_EQ(HasTable(nowhere, QStringLiteral("t")), std::nullopt);
}
} // namespace
