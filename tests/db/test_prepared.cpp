#include "DbTestSupport.h"

#include "db/Checkpointer.h"

#include <sqlite3.h>

#include <QFileInfo>

#include <algorithm>
#include <string>

namespace
{
// The part after the colon is SQLite's own text for SQLITE_MISUSE.
const QString kMisuse = QStringLiteral("数据库操作失败！\r\n错误信息:bad parameter or other API misuse");

class PreparedTest : public CDbTest
{
protected:
    PreparedTest() : m_strPath(m_dir.File(QStringLiteral("x.db3"))), m_db(nullptr, m_strPath)
    {
        EXPECT_EQ(m_db.Execute(QStringLiteral("create table t (n int unique, s text);")), 0);
    }

    QStringList Values()
    {
        return QueryRowsText(*Connect(m_strPath, true),
                             QStringLiteral("select n, s, typeof(s) from t order by rowid;"));
    }

    // A negative size means measuring up to the first NUL. Text with a NUL inside must state its
    // size: without the 3, "a\0b" would be bound as just "a".
    static struct_bound_value Text(const char* text, int size = -1)
    {
        struct_bound_value value;
        value.text = text;
        value.size = size < 0 ? static_cast<int>(std::strlen(text)) : size;
        return value;
    }
    static struct_bound_value Number(qint64 number)
    {
        struct_bound_value value;
        value.number = number;
        return value;
    }

    QString m_strPath;
    CDBSqlite3 m_db;
};

TEST_F(PreparedTest, RowsAreBoundAndRunInOneTransaction)
{
    const int statement = m_db.PrepareStatement(QStringLiteral("insert into t (n, s) values (?, ?);"));
    ASSERT_GE(statement, 1);
    // Texts are taken by their size: a quote needs no doubling, a NUL stays.
    const struct_bound_value rows[] = {
        Number(1),
        Text("it's"),
        Number(-2),
        Text("表 ü"),
        Number(3),
        Text("a\0b", 3),
        Number(4),
        Text(""),
    };
    m_db.SetAutoTrans(1);
    EXPECT_EQ(m_db.ExecutePrepared(statement, rows, 2, 4), 0);
    EXPECT_EQ(m_db.m_bAutoTrans, 0);
    // The statement runs again with new values.
    const struct_bound_value more[] = {Number(5), Text("5")};
    EXPECT_EQ(m_db.ExecutePrepared(statement, more, 2, 1), 0);
    EXPECT_EQ(Values(),
              QStringList({QStringLiteral("1|it's|text"),
                           QStringLiteral("-2|表 ü|text"),
                           QStringLiteral("3|a|text"),
                           QStringLiteral("4||text"),
                           QStringLiteral("5|5|text")}));
    const QStringList length =
        QueryRowsText(*Connect(m_strPath, true), QStringLiteral("select length(cast(s as blob)) from t where n = 3;"));
    EXPECT_EQ(length, QStringList({QStringLiteral("3")}));
    EXPECT_EQ(m_notices.Lines(), QStringList());
}

// A failing row rolls the whole batch back when the switch is set; without it
// the rows before it stay.
TEST_F(PreparedTest, AFailingRowEndsTheBatch)
{
    // The second row repeats n = 1 and fails. The third would be valid, but the run has ended by
    // then, so 2 is absent from both expected results.
    const struct_bound_value rows[] = {Number(1), Text("a"), Number(1), Text("b"), Number(2), Text("c")};
    for (const int autoTrans : {1, 0}) {
        SCOPED_TRACE(autoTrans);
        // Empties the table for the second pass, which would otherwise depend on what the first
        // one left.
        ASSERT_EQ(m_db.Execute(QStringLiteral("delete from t;")), 0);
        m_notices.Clear();
        const int statement = m_db.PrepareStatement(QStringLiteral("insert into t (n, s) values (?, ?);"));
        m_db.SetAutoTrans(autoTrans);

        EXPECT_EQ(m_db.ExecutePrepared(statement, rows, 2, 3), -1);

        EXPECT_EQ(m_db.m_bAutoTrans, 0);
        EXPECT_EQ(m_db.m_nLastResult, SQLITE_CONSTRAINT);
        EXPECT_EQ(m_notices.Lines(),
                  QStringList({QStringLiteral("数据库操作失败！\r\n错误信息:UNIQUE constraint failed: t.n")}));
        EXPECT_EQ(Values(), autoTrans ? QStringList() : QStringList({QStringLiteral("1|a|text")}));
        m_db.ReleaseStatement(statement);
    }
}

// A commit that fails (here a deferred foreign key, checked at the commit)
// is a failed batch: reported, rolled back, -1.
TEST_F(PreparedTest, AFailedCommitIsAFailedBatch)
{
    ASSERT_EQ(m_db.Execute(QStringLiteral("pragma foreign_keys = on; create table parent (id integer primary key); "
                                          "create table child (p int references parent (id) deferrable initially "
                                          "deferred);")),
              0);
    const int statement = m_db.PrepareStatement(QStringLiteral("insert into child (p) values (?);"));
    const struct_bound_value rows[] = {Number(7)};
    m_db.SetAutoTrans(1);

    EXPECT_EQ(m_db.ExecutePrepared(statement, rows, 1, 1), -1);

    EXPECT_EQ(m_db.m_bAutoTrans, 0);
    EXPECT_EQ(m_notices.Lines(),
              QStringList({QStringLiteral("数据库操作失败！\r\n错误信息:FOREIGN KEY constraint failed")}));
    EXPECT_EQ(QueryRowsText(*Connect(m_strPath, true), QStringLiteral("select count(*) from child;")),
              QStringList({QStringLiteral("0")}));
    // The connection is out of the transaction: the next batch runs.
    ASSERT_EQ(m_db.Execute(QStringLiteral("insert into parent values (7);")), 0);
    m_db.SetAutoTrans(1);
    EXPECT_EQ(m_db.ExecutePrepared(statement, rows, 1, 1), 0);
}

TEST_F(PreparedTest, StatementsThatCannotBeUsedAreReported)
{
    EXPECT_EQ(m_db.PrepareStatement(QStringLiteral("insert into nosuch values (?);")), -1);
    // SQLite compiles blank text to no statement without calling it an error, yet here it must
    // count as a failure and be reported as misuse.
    EXPECT_EQ(m_db.PrepareStatement(QStringLiteral("  ")), -1);
    const struct_bound_value rows[] = {Number(1), Text("a")};
    m_db.SetAutoTrans(1);
    EXPECT_EQ(m_db.ExecutePrepared(0, rows, 2, 1), -1);
    // The switch is cleared even though nothing ran, so it cannot carry over to a later batch.
    EXPECT_EQ(m_db.m_bAutoTrans, 0);

    // Released, or gone with the connection that compiled it.
    const int released = m_db.PrepareStatement(QStringLiteral("insert into t (n, s) values (?, ?);"));
    const int closed = m_db.PrepareStatement(QStringLiteral("insert into t (n, s) values (?, ?);"));
    ASSERT_GE(released, 1);
    ASSERT_GE(closed, 1);
    EXPECT_NE(released, closed);
    m_db.ReleaseStatement(released);
    EXPECT_EQ(m_db.ExecutePrepared(released, rows, 2, 1), -1);
    // Closing ends the statements compiled on the connection. The prepare further down succeeds
    // without a separate call to open it again.
    m_db.Close(1);
    EXPECT_EQ(m_db.ExecutePrepared(closed, rows, 2, 1), -1);
    // A handle is never given again: an old one cannot run a later statement.
    const int later = m_db.PrepareStatement(QStringLiteral("insert into t (n, s) values (?, ?);"));
    EXPECT_GT(later, closed);
    EXPECT_GT(later, released);
    EXPECT_EQ(m_db.ExecutePrepared(released, rows, 2, 1), -1);
    // Releasing a dead or unknown handle reports nothing: the five misuse notices below come from
    // the blank prepare and the four refused runs.
    m_db.ReleaseStatement(closed);
    m_db.ReleaseStatement(99);

    EXPECT_EQ(m_notices.Lines(),
              QStringList({QStringLiteral("数据库操作失败！\r\n错误信息:no such table: nosuch"),
                           kMisuse,
                           kMisuse,
                           kMisuse,
                           kMisuse,
                           kMisuse}));
    EXPECT_EQ(Values(), QStringList());
}

// A busy database is waited out as Execute waits it out: up to five attempts.
TEST_F(PreparedTest, BusyRowsAreRetried)
{
    struct Case
    {
        int commitAtWait; // the holder commits at this wait; 0: never
        int held;         // the value the holder writes
        int result;
        int waits;
        QStringList notices;
    };
    const Case cases[] = {
        {2, 9, 0, 2, {}},
        {0, 8, -1, 5, {QStringLiteral("数据库操作失败！\r\n错误信息:database is locked")}},
    };
    const int statement = m_db.PrepareStatement(QStringLiteral("insert into t (n, s) values (?, ?);"));
    const struct_bound_value rows[] = {Number(1), Text("a")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commitAtWait);
        m_notices.Clear();
        auto holder = Connect(m_strPath, true);
        ASSERT_EQ(holder->Execute(QStringLiteral("begin immediate; insert into t values (%1, 'x');").arg(c.held)), 0);
        int waits = 0;
        m_settings.SetBusyWait([&] {
            if (++waits == c.commitAtWait)
                holder->Execute(QStringLiteral("commit;"));
        });
        m_db.SetAutoTrans(1);

        EXPECT_EQ(m_db.ExecutePrepared(statement, rows, 2, 1), c.result);

        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(m_db.m_bAutoTrans, 0);
        EXPECT_EQ(m_notices.Lines(), c.notices);
        if (!c.commitAtWait)
            ASSERT_EQ(holder->Execute(QStringLiteral("commit;")), 0);
    }
    EXPECT_EQ(Values(),
              QStringList({QStringLiteral("9|x|text"), QStringLiteral("1|a|text"), QStringLiteral("8|x|text")}));
}
} // namespace

namespace
{
// Rows for a streamed statement, `columns` values each, from a list; they
// can end as abandoned, and their commit be asked to be durable.
class CListedRows : public IBoundRows
{
public:
    CListedRows(std::vector<struct_bound_value> values, int columns, bool abandoned = false)
        : m_values(std::move(values)), m_nColumns(columns), m_bAbandoned(abandoned)
    {}

    const struct_bound_value* NextRow() override
    {
        if (m_nNext >= m_values.size())
            return nullptr;
        const struct_bound_value* row = m_values.data() + m_nNext;
        m_nNext += static_cast<size_t>(m_nColumns);
        return row;
    }
    bool Abandoned() override { return m_bAbandoned; }
    bool MustBeDurable() override
    {
        ++m_nDurableAsked;
        return true;
    }

    int m_nDurableAsked = 0;

private:
    std::vector<struct_bound_value> m_values;
    int m_nColumns;
    size_t m_nNext = 0;
    bool m_bAbandoned;
};

TEST_F(PreparedTest, StreamedRowsRunAsOneStatementInOneTransaction)
{
    const int statement =
        m_db.PrepareStatement(QStringLiteral("insert into t (n, s) ") + StreamedRowsSelect(2) + QLatin1Char(';'));
    ASSERT_GE(statement, 1);
    // An empty text stays a text: never NULL.
    CListedRows rows({Number(1), Text("it's"), Number(2), Text(""), Number(3), Text("表 ü")}, 2);
    m_db.SetAutoTrans(1);
    EXPECT_EQ(m_db.ExecuteStreamed(statement, 2, rows), 0);
    EXPECT_EQ(m_db.m_bAutoTrans, 0);
    EXPECT_EQ(rows.m_nDurableAsked, 1);
    EXPECT_EQ(Values(),
              QStringList({QStringLiteral("1|it's|text"), QStringLiteral("2||text"), QStringLiteral("3|表 ü|text")}));
    EXPECT_TRUE(m_notices.Lines().isEmpty());
    // The connection's flushing is as it was.
    EXPECT_EQ(QueryRowsText(m_db, QStringLiteral("pragma synchronous;")), QStringList({QStringLiteral("2")}));
}

// A refused row fails the batch with a report; rows that were abandoned fail
// it in silence. Either way nothing of it stays.
TEST_F(PreparedTest, AStreamedBatchThatFailsOrIsAbandonedLeavesNothing)
{
    const int statement =
        m_db.PrepareStatement(QStringLiteral("insert into t (n, s) ") + StreamedRowsSelect(2) + QLatin1Char(';'));
    ASSERT_GE(statement, 1);
    CListedRows refused({Number(1), Text("a"), Number(1), Text("b")}, 2);
    m_db.SetAutoTrans(1);
    EXPECT_EQ(m_db.ExecuteStreamed(statement, 2, refused), -1);
    EXPECT_EQ(m_db.m_bAutoTrans, 0);
    EXPECT_EQ(m_notices.Lines(),
              QStringList({QStringLiteral("数据库操作失败！\r\n错误信息:UNIQUE constraint failed: t.n")}));
    m_notices.Clear();

    CListedRows abandoned({Number(2), Text("c")}, 2, true);
    m_db.SetAutoTrans(1);
    EXPECT_EQ(m_db.ExecuteStreamed(statement, 2, abandoned), -1);
    EXPECT_EQ(m_db.m_bAutoTrans, 0);
    EXPECT_TRUE(m_notices.Lines().isEmpty());
    EXPECT_EQ(Values(), QStringList());

    CListedRows unknown({Number(2), Text("c")}, 2);
    m_db.SetAutoTrans(1);
    EXPECT_EQ(m_db.ExecuteStreamed(0, 2, unknown), -1);
    EXPECT_EQ(m_notices.Lines(), QStringList({kMisuse}));
}

// A second connection sees the same file with the same key; a read-only one
// cannot write it.
TEST_F(PreparedTest, ASecondConnectionReachesTheSameFile)
{
    ASSERT_EQ(m_db.Execute(QStringLiteral("insert into t values (1, 'a');")), 0);
    const std::unique_ptr<CDBOperator> reader = m_db.OpenSecondConnection(true);
    reader->m_nReportMode = 0;
    EXPECT_EQ(QueryRowsText(*reader, QStringLiteral("select n, s from t;")), QStringList({QStringLiteral("1|a")}));
    EXPECT_EQ(reader->Execute(QStringLiteral("insert into t values (2, 'b');")), -1);
    EXPECT_EQ(reader->m_keptReports,
              QStringList({QStringLiteral("数据库操作失败！\r\n错误信息:attempt to write a readonly database")}));
    EXPECT_TRUE(m_notices.Lines().isEmpty());
}
} // namespace

namespace
{
// Rows of a streamed batch made on the fly: `rows` rows of a number and a
// 600-byte text.
class CMadeRows : public IBoundRows
{
public:
    CMadeRows(qint64 first, int rows) : m_nNext(first), m_nEnd(first + rows), m_strText(600, 'x') {}

    const struct_bound_value* NextRow() override
    {
        if (m_nNext == m_nEnd)
            return nullptr;
        m_row[0].number = m_nNext++;
        m_row[1].text = m_strText.data();
        m_row[1].size = static_cast<int>(m_strText.size());
        return m_row;
    }
    bool Abandoned() override { return false; }
    bool MustBeDurable() override { return false; }

private:
    qint64 m_nNext;
    qint64 m_nEnd;
    std::string m_strText;
    struct_bound_value m_row[2];
};
} // namespace

// With the checkpoints done aside, a writer that commits batch after batch
// still gets its log started again from the beginning: the log stays near
// the bound instead of growing by every page written.
TEST_F(PreparedTest, TheLogStaysBoundedWhileCheckpointsAreDoneAside)
{
    const QString path = m_dir.File(QStringLiteral("log.db3"));
    CDBSqlite3 db(nullptr, path);
    ASSERT_EQ(db.Execute(QStringLiteral("create table big (n int primary key, s text);")), 0);
    const int pageSize = QueryRowsText(db, QStringLiteral("pragma page_size;")).value(0).toInt();
    ASSERT_GT(pageSize, 0);
    db.SetCheckpointAside(true);
    const int statement =
        db.PrepareStatement(QStringLiteral("insert into big (n, s) ") + StreamedRowsSelect(2) + QLatin1Char(';'));
    ASSERT_GE(statement, 1);
    // About five times the bound's pages, in batches of about 250 pages.
    constexpr int kBatchRows = 1500;
    qint64 largest = 0;
    for (int batch = 0; batch < 100; ++batch) {
        CMadeRows rows(static_cast<qint64>(batch) * kBatchRows, kBatchRows);
        db.SetAutoTrans(1);
        ASSERT_EQ(db.ExecuteStreamed(statement, 2, rows), 0);
        largest = std::max(largest, QFileInfo(path + QStringLiteral("-wal")).size());
    }
    db.SetCheckpointAside(false);
    EXPECT_EQ(QueryRowsText(db, QStringLiteral("select count(*) from big;")), QStringList({QStringLiteral("150000")}));
    // The bound, a batch beyond it and the checkpoint's own threshold.
    EXPECT_LT(largest, static_cast<qint64>(kLogBoundPages + 2 * kCheckpointPages) * (pageSize + 24));
    EXPECT_GT(largest, 0);
}
