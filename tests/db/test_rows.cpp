/*
 * Checks how CDBSqlite3 hands query results to callbacks and binds blobs, against a real database
 * file in the fixture's folder. The address of a Seen goes in at construction and comes back as
 * the callbacks' context; they turn a call into one line of text, so a test compares a whole run
 * of callbacks with one string list. Return values are checked alongside: 1 for delivered rows or
 * a completed blob statement, 0 for an empty result, -1 for a failure. The messages that go with
 * failures are read from m_notices.
 */
#include "DbTestSupport.h"

#include "db/Recordset.h"

namespace
{
// What the callbacks saw, in order.
struct Seen
{
    QStringList calls;
};

QString Text(const char* value)
{
    return value ? QString::fromUtf8(value) : QStringLiteral("<none>");
}

void SeeTable(void* context, char** table, int rows, int columns)
{
    QStringList cells;
    // The header row comes first in the array, hence rows + 1: 3 rows of 2 columns give 8 cells,
    // with the column names in the first two.
    for (int i = 0; i < (rows + 1) * columns; ++i)
        cells.append(Text(table[i]));
    static_cast<Seen*>(context)->calls.append(QStringLiteral("%1x%2: %3").arg(rows).arg(columns).arg(cells.join(',')));
}

void SeeCell(void* context, const char* column, const char* value, int row, bool firstColumn)
{
    // The three texts go in through one arg call, so a value that itself contains something like
    // %4 is not expanded again.
    static_cast<Seen*>(context)->calls.append(
        QStringLiteral("%1 %2=%3%4").arg(row).arg(Text(column), Text(value), firstColumn ? " first" : ""));
}

class RowsTest : public CDbTest
{
protected:
    RowsTest()
    {
        // The rows cover a null, an empty text and a non-ASCII text. EXPECT is used because the
        // fatal ASSERT macros return from the function, which a constructor does not allow.
        EXPECT_EQ(m_db.Execute(QStringLiteral("create table t (a text, b text);"
                                              "insert into t values ('x', null), ('y', ''), ('温', 'z');"
                                              "create table bin (id int, b blob, c blob);")),
                  0);
    }

    Seen m_seen;
    // Declared after m_seen, so it is destroyed first and its context pointer stays valid for its
    // whole life.
    CDBSqlite3 m_db{&m_seen, m_dir.File(QStringLiteral("x.db3"))};
};

TEST_F(RowsTest, GetTableHandsTheWholeTableOnce)
{
    // The result 1 is not a row count: three rows arrive here in a single call.
    EXPECT_EQ(m_db.GetTable(QStringLiteral("select a, b from t order by rowid;"), SeeTable), 1);
    EXPECT_EQ(m_seen.calls, QStringList({QStringLiteral("3x2: a,b,x,<none>,y,,温,z")}));

    m_seen.calls.clear();
    // An empty result is no failure, but the callback is not called either, not even with the
    // header.
    EXPECT_EQ(m_db.GetTable(QStringLiteral("select a from t where a = 'none';"), SeeTable), 0);
    EXPECT_EQ(m_seen.calls, QStringList());

    EXPECT_EQ(m_db.GetTable(QStringLiteral("select * from nosuch;"), SeeTable), -1);
    EXPECT_EQ(m_seen.calls, QStringList());
    EXPECT_EQ(m_notices.Lines(), QStringList({QStringLiteral("数据库操作失败！\r\n错误信息:no such table: nosuch")}));
}

TEST_F(RowsTest, QueryRowsHandsCellByCell)
{
    // The empty text of row y arrives as a null value here, whereas GetTable hands the same cell
    // over as an empty text.
    EXPECT_EQ(m_db.QueryRows(QStringLiteral("select a, b from t order by rowid;"), SeeCell), 1);
    EXPECT_EQ(m_seen.calls,
              QStringList({QStringLiteral("0 a=x first"),
                           QStringLiteral("0 b=<none>"),
                           QStringLiteral("1 a=y first"),
                           QStringLiteral("1 b=<none>"),
                           QStringLiteral("2 a=温 first"),
                           QStringLiteral("2 b=z")}));

    m_seen.calls.clear();
    EXPECT_EQ(m_db.QueryRows(QStringLiteral("select a from t where a = 'none';"), SeeCell), 0);
    EXPECT_EQ(m_seen.calls, QStringList());
    EXPECT_EQ(m_notices.Lines(), QStringList());

    EXPECT_EQ(m_db.QueryRows(QStringLiteral("select * from nosuch;"), SeeCell), -1);
    EXPECT_EQ(m_notices.Lines(), QStringList({QStringLiteral("数据库操作失败！\r\n错误信息:no such table: nosuch")}));
}

// A stepping error after some rows ends the loop quietly: those rows were
// delivered.
TEST_F(RowsTest, QueryRowsKeepsWhatCameBeforeAStepError)
{
    // SQLite's abs fails with an integer overflow on the smallest 64-bit integer, which has no
    // positive counterpart. It is written as a subtraction because 9223372036854775808 alone would
    // be read as a floating-point number. The first row is fine, so one cell is delivered and the
    // result is still 1.
    EXPECT_EQ(m_db.QueryRows(QStringLiteral("select abs(x) as v from (select 1 as x union all "
                                            "select -9223372036854775807 - 1);"),
                             SeeCell),
              1);
    EXPECT_EQ(m_seen.calls, QStringList({QStringLiteral("0 v=1 first")}));
    EXPECT_EQ(m_notices.Lines(), QStringList());
}

TEST_F(RowsTest, ExecuteBlobBindsByName)
{
    // The length is given explicitly because the first byte is zero; measured as a C string this
    // blob would be empty.
    const QByteArray first("\x00\x01\x02", 3);
    const QByteArray second("\xff\xfe", 2);
    struct Case
    {
        const char* name;
        std::vector<const char*> names;
        QStringList rows; // quote(b)|quote(c) afterwards
    };
    const std::vector<Case> cases = {
        {"both", {":b", ":c"}, {QStringLiteral("X'000102'|X'FFFE'")}},
        // A name the statement lacks is skipped with its blob and size.
        {"first unknown", {":nosuch", ":c"}, {QStringLiteral("NULL|X'FFFE'")}},
        {"none known", {":x", ":y"}, {QStringLiteral("NULL|NULL")}},
    };
    // Sizes, names and blob pointers run in parallel, so entry i of each describes the same
    // parameter.
    const int sizes[] = {static_cast<int>(first.size()), static_cast<int>(second.size())};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the table so that the query below sees just the row of the current case.
        ASSERT_EQ(m_db.Execute(QStringLiteral("delete from bin;")), 0);
        EXPECT_EQ(m_db.ExecuteBlob(QStringLiteral("insert into bin values (1, :b, :c);"),
                                   2,
                                   sizes,
                                   c.names.data(),
                                   static_cast<const void*>(first.constData()),
                                   static_cast<const void*>(second.constData())),
                  1);
        // quote() turns a blob into X'..' hex and an unbound parameter into NULL, so the bound
        // bytes can be compared as text.
        EXPECT_EQ(QueryRowsText(m_db, QStringLiteral("select quote(b), quote(c) from bin;")), c.rows);
    }
    EXPECT_EQ(m_notices.Lines(), QStringList());
}

TEST_F(RowsTest, ExecuteBlobReportsFailures)
{
    const char* const names[] = {":b"};
    const int sizes[] = {1};
    const char byte = 'x';
    struct Case
    {
        const char* sql;
        const char* reason;
    };
    // SQLite rejects all three while compiling the statement, before a blob could be bound.
    const std::vector<Case> cases = {
        {"insert into nosuch values (:b);", "no such table: nosuch"},
        {"insert into bin (id, b) select 1, :b from nosuch;", "no such table: nosuch"},
        {"create table bin (x);", "table bin already exists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        m_notices.Clear();
        EXPECT_EQ(m_db.ExecuteBlob(QString::fromUtf8(c.sql), 1, sizes, names, static_cast<const void*>(&byte)), -1);
        EXPECT_EQ(m_notices.Lines(),
                  QStringList({QStringLiteral("数据库操作失败！\r\n错误信息:") + QString::fromUtf8(c.reason)}));
    }
    // The statement may fail only when it runs.
    m_notices.Clear();
    // With the unique index, the first insert of the byte succeeds and the second, identical one
    // compiles but fails on stepping.
    ASSERT_EQ(m_db.Execute(QStringLiteral("create unique index u on bin (b);")), 0);
    ASSERT_EQ(m_db.ExecuteBlob(
                  QStringLiteral("insert into bin (b) values (:b);"), 1, sizes, names, static_cast<const void*>(&byte)),
              1);
    EXPECT_EQ(m_db.ExecuteBlob(
                  QStringLiteral("insert into bin (b) values (:b);"), 1, sizes, names, static_cast<const void*>(&byte)),
              -1);
    EXPECT_EQ(m_notices.Lines(),
              QStringList({QStringLiteral("数据库操作失败！\r\n错误信息:UNIQUE constraint failed: bin.b")}));
}

TEST_F(RowsTest, OperationsFailWhenTheFileCannotOpen)
{
    // SQLite creates a missing database file but not a missing folder, so this path cannot be
    // opened.
    CDBSqlite3 nowhere(&m_seen, m_dir.File(QStringLiteral("missing/x.db3")));
    nowhere.m_nReportMode = -1;
    const char* const names[] = {":b"};
    const int sizes[] = {0};
    RecordsetPtr rs;
    EXPECT_EQ(nowhere.GetTable(QStringLiteral("select 1;"), SeeTable), -1);
    EXPECT_EQ(nowhere.QueryRows(QStringLiteral("select 1;"), SeeCell), -1);
    EXPECT_EQ(nowhere.ExecuteBlob(QStringLiteral("select :b;"), 1, sizes, names, static_cast<const void*>("")), -1);
    EXPECT_EQ(nowhere.OpenRecordset(QStringLiteral("select 1;"), rs), -1);
    // On an open database a missing table without the create flag gives 0; the -1 here keeps
    // "could not look" apart from "not there".
    EXPECT_EQ(nowhere.CheckTable(QStringLiteral("t"), 0, 0, nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(m_seen.calls, QStringList());
}

} // namespace
