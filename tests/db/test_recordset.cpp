/*
 * Checks what a query leaves in a Recordset: the type a column gets from its declared type, the
 * value each stored cell turns into, and how rows are moved through and filtered. The fixture
 * builds a table, the tests fill it through Execute, and OpenRecordset hands back 1 when there are
 * rows, 0 when there are none and -1 on failure. Its second argument is the caller's pointer,
 * whose state after each outcome is part of what is tested. GetCollect reads the current row, so
 * the tests call MoveFirst or Filter before it. Errors are also collected as notices, and their
 * text is compared.
 */
#include "DbTestSupport.h"

#include "db/Recordset.h"
#include "support/ScopedTimeZone.h"

#include <QDateTime>

namespace
{
class RecordsetTest : public CDbTest
{
protected:
    RecordsetTest()
    {
        // The declarations differ in spelling on purpose, as the reading rules depend on them:
        // upper INTEGER and int(1) each have a case below. EXPECT is used because googletest's
        // fatal ASSERT macros cannot be used in a constructor.
        EXPECT_EQ(m_db.Execute(QStringLiteral("create table v (t text, i integer, upper INTEGER, n int, b int(1), "
                                              "bl blob, d datetime, vc varchar(20));")),
                  0);
    }

    // The base class is constructed before this member, so m_dir is ready when the path is built
    // from it.
    CDBSqlite3 m_db{nullptr, m_dir.File(QStringLiteral("x.db3"))};
};

// A value and its type as GetCollect gives them; an invalid QVariant for an
// absent value.
void ExpectValue(const QVariant& actual, const QVariant& expected)
{
    // Validity is compared first, and an expected absent value ends the check there, as it has no
    // type or content to compare.
    EXPECT_EQ(actual.isValid(), expected.isValid());
    if (!expected.isValid())
        return;
    // The type needs its own check, since QVariant compares numbers across types: an int 42 equals
    // a qint64 42.
    EXPECT_EQ(actual.typeId(), expected.typeId()) << actual.typeName();
    EXPECT_EQ(actual, expected);
}

TEST(TypeFromDecl, MapsDeclaredTypes)
{
    struct Case
    {
        const char* declared;
        int code;
    };
    // Case matters for some names only. Every spelling of integer, int and blob listed here is
    // recognised, but DATETIME and INT(1) fall back to text while their lower-case forms do not. A
    // declaration counts as a whole, so bigint is not taken for int. The null pointer stands for a
    // column without a declared type.
    const std::vector<Case> cases = {
        {"integer", adInteger},
        {"INTEGER", adInteger},
        {"Int", adInteger},
        {"int", adInteger},
        {"blob", adLongVarBinary},
        {"BLOB", adLongVarBinary},
        {"datetime", adDate},
        {"DATETIME", adBSTR},
        {"int(1)", adBoolean},
        {"INT(1)", adBSTR},
        {"varchar(20)", adBSTR},
        {"bigint", adBSTR},
        {"", adBSTR},
        {nullptr, adBSTR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declared ? c.declared : "<none>");
        EXPECT_EQ(TypeFromDecl(c.declared), c.code);
    }
}

TEST_F(RecordsetTest, ReadsValuesByTheirRules)
{
    struct Case
    {
        const char* column;
        const char* stored; // SQL expression inserted into the column
        int type;
        QVariant value;
    };
    const QVariant absent;
    // Text loses its outer blanks and keeps the inner ones; what is then empty or reads (null)
    // counts as absent, so ' (null) ' is absent too. 9876543210 does not fit in 32 bits, which is
    // why integers are expected as qint64. Any nonzero number in an int(1) column is true, as the
    // 2 shows. A blob of nothing but blanks is absent, although blanks beside other bytes are
    // kept. The length 3 is given for the first blob because its literal starts with a zero byte.
    const std::vector<Case> cases = {
        {"t", "'  abc  '", adBSTR, QStringLiteral("abc")},
        {"t", "'a  b'", adBSTR, QStringLiteral("a  b")},
        {"t", "'   '", adBSTR, absent},
        {"t", "'(null)'", adBSTR, absent},
        {"t", "' (null) '", adBSTR, absent},
        {"t", "''", adBSTR, absent},
        {"t", "null", adBSTR, absent},
        {"t", "' 007 '", adBSTR, QStringLiteral("007")},
        {"i", "42", adInteger, QVariant(qint64(42))},
        {"i", "' 7 '", adInteger, QVariant(qint64(7))},
        {"i", "-12", adInteger, QVariant(qint64(-12))},
        {"i", "9876543210", adInteger, QVariant(qint64(9876543210))},
        {"i", "null", adInteger, absent},
        {"upper", "5", adInteger, QVariant(qint64(5))},
        {"n", "1234567890", adInteger, QVariant(qint64(1234567890))},
        {"b", "1", adBoolean, QVariant(true)},
        {"b", "0", adBoolean, QVariant(false)},
        {"b", "2", adBoolean, QVariant(true)},
        {"bl", "x'00ff10'", adLongVarBinary, QVariant(QByteArray("\x00\xff\x10", 3))},
        // Bytes are kept as stored, blanks included.
        {"bl", "x'0a41200a'", adLongVarBinary, QVariant(QByteArray("\nA \n"))},
        {"bl", "x'2020'", adLongVarBinary, absent},
        {"d", "'2021-03-04 05:06:07'", adDate, QVariant(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC))},
        {"vc", "' x '", adBSTR, QStringLiteral("x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << " = " << c.stored);
        const QString column = QString::fromLatin1(c.column);
        // The row of the previous case is deleted first, so the query finds just the value under
        // test.
        ASSERT_EQ(m_db.Execute(QStringLiteral("delete from v; insert into v (%1) values (%2);")
                                   .arg(column, QString::fromLatin1(c.stored))),
                  0);
        RecordsetPtr rs;
        ASSERT_EQ(m_db.OpenRecordset(QStringLiteral("select %1 from v;").arg(column), rs), 1);
        ASSERT_NE(rs, nullptr);
        ASSERT_EQ(rs->FieldCount(), 1);
        EXPECT_EQ(rs->FieldName(0), column);
        EXPECT_EQ(rs->FieldType(0), c.type);
        EXPECT_EQ(rs->State(), 1);
        rs->MoveFirst();
        ASSERT_FALSE(rs->IsEOF());
        ExpectValue(rs->GetCollect(column), c.value);
    }
    // Absent values are ordinary results and must not raise a notice.
    EXPECT_EQ(m_notices.Lines(), QStringList());
}

// A date is a calendar date and a clock time, whatever the local time zone
// makes of it: 02:30 on 14 March 2021 does not exist in New York.
TEST_F(RecordsetTest, DateInADaylightSavingGapIsRead)
{
    ASSERT_EQ(m_db.Execute(QStringLiteral("insert into v (d) values ('2021-03-14 02:30:00');")), 0);
    RecordsetPtr rs;
    int result = 0;
    {
        // The zone is in force only while the rows are read. The clocks there jump from 02:00 to
        // 03:00 that day, so building the value as local time could not give 02:30.
        CScopedTimeZone zone("America/New_York");
        result = m_db.OpenRecordset(QStringLiteral("select d from v;"), rs);
    }

    ASSERT_EQ(result, 1);
    EXPECT_EQ(m_notices.Lines(), QStringList());
    rs->MoveFirst();
    const QVariant value = rs->GetCollect(QStringLiteral("d"));
    EXPECT_EQ(value.toDateTime().date(), QDate(2021, 3, 14));
    EXPECT_EQ(value.toDateTime().time(), QTime(2, 30));
    EXPECT_EQ(ValueText(value), QStringLiteral("2021-03-14 02:30:00"));
    // The column holds a date but is filtered by text, which has to equal the date's text form;
    // one second more finds no row and leaves the recordset at its end.
    rs->Filter(QStringLiteral("d"), QStringLiteral("2021-03-14 02:30:00"));
    EXPECT_FALSE(rs->IsEOF());
    rs->Filter(QStringLiteral("d"), QStringLiteral("2021-03-14 02:30:01"));
    EXPECT_TRUE(rs->IsEOF());
}

TEST_F(RecordsetTest, ExpressionColumnIsText)
{
    // Two inserts bring the autoincrement counter in sqlite_sequence to 2, so the query yields 3.
    // SQLite reports no declared type for an expression, which makes the column text, and the
    // number comes back as the string "3".
    ASSERT_EQ(m_db.Execute(QStringLiteral("create table channelInfo (id integer primary key autoincrement, name text);"
                                          "insert into channelInfo (name) values ('a'), ('b');")),
              0);
    RecordsetPtr rs;
    ASSERT_EQ(m_db.OpenRecordset(
                  QStringLiteral("select seq + 1 as seq from sqlite_sequence where name = 'channelInfo';"), rs),
              1);
    ASSERT_EQ(rs->FieldCount(), 1);
    EXPECT_EQ(rs->FieldName(0), QStringLiteral("seq"));
    EXPECT_EQ(rs->FieldType(0), adBSTR);
    rs->MoveFirst();
    ExpectValue(rs->GetCollect(QStringLiteral("seq")), QStringLiteral("3"));
}

TEST_F(RecordsetTest, TextInIntegerColumnFailsWithMessage106)
{
    // SQLite keeps 'abc' as text even in an integer column, because it cannot be converted.
    // Ordering by rowid puts the good 1 before it, so one row has been read when the mismatch is
    // met.
    ASSERT_EQ(m_db.Execute(QStringLiteral("insert into v (i) values (1), ('abc'), (3);")), 0);
    RecordsetPtr rs;

    EXPECT_EQ(m_db.OpenRecordset(QStringLiteral("select i from v order by rowid;"), rs), -1);

    const QStringList lines = m_notices.Lines();
    ASSERT_EQ(lines.size(), 1);
    // Only the start and the final line break are fixed here; the description between them is left
    // open.
    EXPECT_TRUE(lines[0].startsWith(
        QStringLiteral("错误代码: 80020005\n含义: Type mismatch.\n来自 : Recordset.Fields\n描述 : ")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QLatin1Char('\n')));
    // What was read before the failure stays in the pointer.
    ASSERT_NE(rs, nullptr);
    rs->MoveFirst();
    ASSERT_FALSE(rs->IsEOF());
    ExpectValue(rs->GetCollect(QStringLiteral("i")), QVariant(qint64(1)));
}

TEST_F(RecordsetTest, SteppingErrorKeepsTheRowsSoFar)
{
    RecordsetPtr rs;
    // Preparing succeeds and the first row gives 1. The second row is the smallest 64-bit integer,
    // whose absolute value does not fit, so SQLite fails while stepping. It is written as a
    // subtraction because 9223372036854775808 alone would be read as a floating-point number.
    EXPECT_EQ(m_db.OpenRecordset(QStringLiteral("select abs(x) as a from (select 1 as x union all "
                                                "select -9223372036854775807 - 1);"),
                                 rs),
              -1);
    EXPECT_EQ(m_notices.Lines(), QStringList({QStringLiteral("SQL error or missing database")}));
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->RecordCount(), 1);
}

TEST_F(RecordsetTest, FailedPrepareLeavesThePointerEmpty)
{
    ASSERT_EQ(m_db.Execute(QStringLiteral("insert into v (t) values ('x');")), 0);
    RecordsetPtr rs;
    // The pointer is filled first, so the null check below shows that the failed open cleared it.
    // This differs from an error while stepping, where the rows already read are kept.
    ASSERT_EQ(m_db.OpenRecordset(QStringLiteral("select t from v;"), rs), 1);
    EXPECT_EQ(m_db.OpenRecordset(QStringLiteral("select * from nosuch;"), rs), -1);
    EXPECT_EQ(rs, nullptr);
    EXPECT_EQ(m_notices.Lines(), QStringList({QStringLiteral("数据库操作失败！\r\n错误信息:no such table: nosuch")}));
}

TEST_F(RecordsetTest, QueryWithoutRowsReleasesTheOldRecordset)
{
    ASSERT_EQ(m_db.Execute(QStringLiteral("insert into v (t) values ('x');")), 0);
    RecordsetPtr rs;
    ASSERT_EQ(m_db.OpenRecordset(QStringLiteral("select t from v;"), rs), 1);
    ASSERT_NE(rs, nullptr);

    // An empty result is no error: the return value is 0 and no notice appears, yet the pointer
    // becomes null. Callers must look at one of the two before using the recordset.
    EXPECT_EQ(m_db.OpenRecordset(QStringLiteral("select t from v where t = 'none';"), rs), 0);

    EXPECT_EQ(rs, nullptr);
    EXPECT_EQ(m_notices.Lines(), QStringList());
}

TEST_F(RecordsetTest, LaterLongerTextIsKeptWhole)
{
    ASSERT_EQ(
        m_db.Execute(QStringLiteral("insert into v (t, i) values ('ab', null), ('abcdefghijklmnopqrstuvwxyz', 5);")),
        0);
    RecordsetPtr rs;
    ASSERT_EQ(m_db.OpenRecordset(QStringLiteral("select t, i from v order by rowid;"), rs), 1);
    // The sizes reflect the first row, 2 for 'ab' and 1 where the value is null. They are no limit
    // for later rows, whose 26 letters must come back uncut.
    EXPECT_EQ(rs->FieldDefinedSize(0), 2);
    EXPECT_EQ(rs->FieldDefinedSize(1), 1);
    rs->MoveFirst();
    rs->MoveNext();
    ASSERT_FALSE(rs->IsEOF());
    ExpectValue(rs->GetCollect(QStringLiteral("t")), QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
    ExpectValue(rs->GetCollect(QStringLiteral("i")), QVariant(qint64(5)));
}

TEST_F(RecordsetTest, HoldsACopyOfTheRows)
{
    ASSERT_EQ(m_db.Execute(QStringLiteral("insert into v (t) values ('a');")), 0);
    RecordsetPtr rs;
    ASSERT_EQ(m_db.OpenRecordset(QStringLiteral("select t from v;"), rs), 1);
    // Both statements run after the recordset was opened; it must still show one row holding 'a'.
    ASSERT_EQ(m_db.Execute(QStringLiteral("insert into v (t) values ('b'); update v set t = 'c' where t = 'a';")), 0);
    EXPECT_EQ(rs->RecordCount(), 1);
    rs->MoveFirst();
    ExpectValue(rs->GetCollect(QStringLiteral("t")), QStringLiteral("a"));
    rs->Close();
    EXPECT_EQ(rs->State(), 0);
}

class FilterTest : public RecordsetTest
{
protected:
    FilterTest()
    {
        // The doubled quote is SQL escaping, so the stored name is it's. Row 5 has no tag, and row
        // 6 has one that merely begins with 'a'; both must stay out of a filter for "a".
        EXPECT_EQ(m_db.Execute(QStringLiteral("insert into v (i, t, vc) values (1, 'a', 'x'), (2, 'b', 'it''s'), "
                                              "(3, 'a', 'y'), (4, 'c', 'x'), (5, null, 'z'), (6, 'ab', 'w');")),
                  0);
        EXPECT_EQ(m_db.OpenRecordset(QStringLiteral("select i as id, t as tag, vc as name from v order by i;"), m_pRs),
                  1);
    }

    // The ids of the filtered view, walked from its first row.
    QList<qint64> View()
    {
        QList<qint64> ids;
        // The walk moves the recordset itself and leaves it at its end, so a caller that wants a
        // current row must move again.
        for (m_pRs->MoveFirst(); !m_pRs->IsEOF(); m_pRs->MoveNext())
            ids.append(m_pRs->GetCollect(QStringLiteral("id")).toLongLong());
        return ids;
    }

    // As a member of the derived class it is destroyed before m_db in the base.
    RecordsetPtr m_pRs;
};

TEST_F(FilterTest, ViewsTheMatchingRows)
{
    ASSERT_NE(m_pRs, nullptr);
    struct Case
    {
        const char* field;
        QVariant value;
        QList<qint64> ids;
    };
    // The whole value must match, without trimming: "a" does not find 'ab', and "a " finds
    // nothing. An empty string does not match the null tag of row 5. A number may be given as int
    // or qint64.
    const std::vector<Case> cases = {
        {"tag", QStringLiteral("a"), {1, 3}},
        {"tag", QStringLiteral("ab"), {6}},
        {"tag", QStringLiteral("a "), {}},
        {"tag", QStringLiteral("zz"), {}},
        {"tag", QStringLiteral(""), {}},
        {"name", QStringLiteral("it's"), {2}},
        {"name", QStringLiteral("x"), {1, 4}},
        {"id", QVariant(qint64(4)), {4}},
        {"id", QVariant(2), {2}},
        {"id", QVariant(7), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " = " << c.value.toString().toStdString());
        // From the second case on, the previous View has left the recordset at its end, so the
        // checks below show that Filter moves it to the first match.
        m_pRs->Filter(QString::fromLatin1(c.field), c.value);
        // The first match is current at once.
        EXPECT_EQ(m_pRs->IsEOF(), c.ids.isEmpty());
        if (!c.ids.isEmpty())
            EXPECT_EQ(m_pRs->GetCollect(QStringLiteral("id")).toLongLong(), c.ids.first());
        EXPECT_EQ(View(), c.ids);
    }
}

TEST_F(FilterTest, MoveNextEndsAtTheLastMatch)
{
    m_pRs->Filter(QStringLiteral("tag"), QStringLiteral("a"));
    m_pRs->MoveNext();
    ASSERT_FALSE(m_pRs->IsEOF());
    EXPECT_EQ(m_pRs->GetCollect(QStringLiteral("id")).toLongLong(), 3);
    // Rows 4 to 6 follow, but none of them matches.
    m_pRs->MoveNext();
    EXPECT_TRUE(m_pRs->IsEOF());
    m_pRs->MoveFirst();
    EXPECT_FALSE(m_pRs->IsEOF());
    EXPECT_EQ(m_pRs->GetCollect(QStringLiteral("id")).toLongLong(), 1);

    // A new filter replaces the old one.
    m_pRs->Filter(QStringLiteral("name"), QStringLiteral("x"));
    // Added to the earlier filter on tag, this one would leave row 1 alone.
    EXPECT_EQ(View(), QList<qint64>({1, 4}));
}

TEST(ValueText, GivesTheTextForm)
{
    // Booleans become 1 and 0, unlike QVariant's own true and false, and an invalid value gives
    // empty text.
    EXPECT_EQ(ValueText(QVariant(QStringLiteral("温度"))), QStringLiteral("温度"));
    EXPECT_EQ(ValueText(QVariant(qint64(-9876543210))), QStringLiteral("-9876543210"));
    EXPECT_EQ(ValueText(QVariant(true)), QStringLiteral("1"));
    EXPECT_EQ(ValueText(QVariant(false)), QStringLiteral("0"));
    EXPECT_EQ(ValueText(QVariant()), QString());
}

} // namespace
