/*
 * Checks how CDBSqlite3 creates, finds and lists tables, and how it pulls column names out of a
 * create statement. After CheckTable the tests read the statement back from sqlite_master, so they
 * compare the SQL that SQLite accepted. CheckTable gives 1 for a table that exists or was created,
 * 0 for a missing one without the create flag and -1 for a failure. ListTables answers through its
 * recordset pointer instead, which stays null when no table matches or the query fails.
 */
#include "DbTestSupport.h"

#include "db/Recordset.h"
#include "db/SqlText.h"

namespace
{
class SchemaTest : public CDbTest
{
protected:
    // The create statement SQLite keeps for a table, or an empty text.
    QString StoredSql(const QString& table)
    {
        // The name goes through SqlLiteral because some cases contain quotes, such as it's, which
        // would otherwise end the literal early.
        const QStringList rows = QueryRowsText(
            m_db, QStringLiteral("select sql from sqlite_master where name = %1;").arg(SqlLiteral(table)));
        return rows.isEmpty() ? QString() : rows.first();
    }

    // Counts internal tables too. SQLite adds sqlite_sequence along with the first AUTOINCREMENT
    // table, so the tests that use this count create no table with an id column.
    int TableCount()
    {
        return QueryRowsText(m_db, QStringLiteral("select count(*) from sqlite_master where type = 'table';"))
            .value(0)
            .toInt();
    }

    // The context is null because no test here uses a row callback.
    CDBSqlite3 m_db{nullptr, m_dir.File(QStringLiteral("x.db3"))};
};

// SQLite keeps the statement as written, except that its first two words are
// stored in upper case.
QString AsStored(const QString& statement)
{
    // The prefix is 13 characters long, matching the mid(13) below; any other beginning would be
    // cut in the wrong place.
    EXPECT_TRUE(statement.startsWith(QStringLiteral("create table ")));
    return QStringLiteral("CREATE TABLE ") + statement.mid(13);
}

TEST_F(SchemaTest, CreatesTheHistoryTable)
{
    const char* const columns[] = {
        "time", "data", "reason", "status", "his_interval", "solve", "solve_time", "solve_user", "lnglat", "mars"};
    // Runs parallel to columns. The expected statement shows the mapping: adBSTR becomes char,
    // adVarChar varchar, adBoolean int(1) and adInteger int.
    const int types[] = {adBSTR, adVarChar, adVarChar, adBoolean, adInteger, adVarChar, adBSTR, adBSTR, adBSTR, adBSTR};

    // The arguments after the name are the create flag, the column count, the two arrays, the id
    // flag, the key count and then the key names.
    EXPECT_EQ(m_db.CheckTable(QStringLiteral("h01i02"), 1, 10, columns, types, 0, 1, "time"), 1);

    EXPECT_EQ(StoredSql(QStringLiteral("h01i02")),
              AsStored(QStringLiteral(
                  "create table [h01i02] ([time] char,[data] varchar,[reason] varchar,[status] int(1),[his_interval] "
                  "int,[solve] varchar,[solve_time] char,[solve_user] char,[lnglat] char,[mars] char,  Primary "
                  "Key(time))")));
    EXPECT_EQ(m_notices.Lines(), QStringList());
    // Found afterwards, with the create flag on or off, and left alone.
    EXPECT_EQ(m_db.CheckTable(QStringLiteral("h01i02"), 1, 1, columns, types, 1, 0), 1);
    EXPECT_EQ(m_db.CheckTable(QStringLiteral("h01i02"), 0, 0, nullptr, nullptr, 1, 0), 1);
    EXPECT_EQ(TableCount(), 1);
}

TEST_F(SchemaTest, WritesTheCreateStatement)
{
    struct Case
    {
        QString table;
        std::vector<const char*> columns;
        std::vector<int> types;
        int idColumn;
        std::vector<const char*> keys; // at most two
        QString statement;
    };
    // With the id flag set, [id] comes first and is the primary key, so the key passed for withId
    // adds no Primary Key clause. In codes, the types 2 and 201 end up as char, just like 8 and
    // 205. Names are bracketed except for a]b: a closing bracket cannot be escaped inside
    // brackets, so that name gets double quotes.
    const std::vector<Case> cases = {
        {QStringLiteral("withId"),
         {"a"},
         {adBSTR},
         1,
         {"a"},
         QStringLiteral("create table [withId] ([id] integer PRIMARY KEY AUTOINCREMENT,[a] char)")},
        {QStringLiteral("onlyId"),
         {},
         {},
         1,
         {},
         QStringLiteral("create table [onlyId] ([id] integer PRIMARY KEY AUTOINCREMENT)")},
        {QStringLiteral("codes"),
         {"c3", "c7", "c8", "c11", "c12", "c200", "c205", "c2", "c201"},
         {3, 7, 8, 11, 12, 200, 205, 2, 201},
         0,
         {},
         QStringLiteral("create table [codes] ([c3] int,[c7] datetime,[c8] char,[c11] int(1),[c12] blob,"
                        "[c200] varchar,[c205] char,[c2] char,[c201] char)")},
        {QStringLiteral("twoKeys"),
         {"a", "b"},
         {adInteger, adBSTR},
         0,
         {"a", "b"},
         QStringLiteral("create table [twoKeys] ([a] int,[b] char,  Primary Key(a,b))")},
        {QStringLiteral("it's"), {"x"}, {adInteger}, 0, {}, QStringLiteral("create table [it's] ([x] int)")},
        {QStringLiteral("a]b"), {"x"}, {adInteger}, 0, {}, QStringLiteral("create table \"a]b\" ([x] int)")},
        {QStringLiteral("温度\"表"),
         {"值"},
         {adVarChar},
         0,
         {},
         QStringLiteral("create table [温度\"表] ([值] varchar)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table.toStdString());
        const int keys = static_cast<int>(c.keys.size());
        // Indexing past the end of the vector is undefined, so an absent key is passed as null and
        // the key count says how many are real.
        const char* key0 = keys > 0 ? c.keys[0] : nullptr;
        const char* key1 = keys > 1 ? c.keys[1] : nullptr;

        // For onlyId the column count is 0 and the arrays are empty; the id column alone makes the
        // statement valid.
        EXPECT_EQ(m_db.CheckTable(c.table,
                                  1,
                                  static_cast<int>(c.columns.size()),
                                  c.columns.data(),
                                  c.types.data(),
                                  c.idColumn,
                                  keys,
                                  key0,
                                  key1),
                  1);

        EXPECT_EQ(StoredSql(c.table), AsStored(c.statement));
        // Looks the table up again without the create flag, which shows that names with quotes,
        // brackets or non-ASCII letters are found as well as created.
        EXPECT_EQ(m_db.CheckTable(c.table, 0, 0, nullptr, nullptr, 0, 0), 1);
    }
    EXPECT_EQ(m_notices.Lines(), QStringList());
}

TEST_F(SchemaTest, MissingTableWithoutCreateIsZero)
{
    EXPECT_EQ(m_db.CheckTable(QStringLiteral("ChannelInfo"), 0, 0, nullptr, nullptr, 1, 0), 0);
    // The name is a literal, not a pattern or an expression.
    ASSERT_EQ(m_db.Execute(QStringLiteral("create table machinfo (a);")), 0);
    // In a LIKE pattern the underscore matches any single character, so a pattern search would
    // find machinfo here.
    EXPECT_EQ(m_db.CheckTable(QStringLiteral("machinf_"), 0, 0, nullptr, nullptr, 1, 0), 0);
    // Pasted in unescaped, this name would close the literal and make the condition true for every
    // row.
    EXPECT_EQ(m_db.CheckTable(QStringLiteral("x' or '1'='1"), 0, 0, nullptr, nullptr, 1, 0), 0);
    EXPECT_EQ(m_db.CheckTable(QStringLiteral("machinfo"), 0, 0, nullptr, nullptr, 1, 0), 1);
    EXPECT_EQ(TableCount(), 1);
    EXPECT_EQ(m_notices.Lines(), QStringList());
}

TEST_F(SchemaTest, EmptyColumnListIsRefused)
{
    // In this mode the expected notice has a further heading in front of the usual failure text.
    m_db.m_nReportMode = 2;
    // With neither columns nor an id column the parentheses stay empty, which SQLite reports as a
    // syntax error near the closing one. Nothing is created.
    EXPECT_EQ(m_db.CheckTable(QStringLiteral("empty"), 1, 0, nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(m_notices.Lines(),
              QStringList({QStringLiteral("数据库操作失败！: 数据库操作失败！\r\n错误信息:near \")\": syntax error")}));
    EXPECT_EQ(TableCount(), 0);
}

TEST_F(SchemaTest, ListsUserTables)
{
    // Three of these must not be listed: the view w, the sqlite_sequence table that autoincrement
    // brings along, and sqliteab, whose name merely begins with sqlite.
    ASSERT_EQ(m_db.Execute(QStringLiteral("create table a (x); create table b (id integer primary key autoincrement);"
                                          "insert into b default values; create table sqliteab (y);"
                                          "create view w as select 1;")),
              0);
    struct Case
    {
        QString condition;
        QStringList names; // empty: no recordset
    };
    // A blank condition counts as none. Any other is applied on top of the filter for user tables,
    // with surrounding spaces allowed.
    const std::vector<Case> cases = {
        {QString(), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("   "), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral(" name = 'b' "), {QStringLiteral("b")}},
        {QStringLiteral("name = 'none'"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition.toStdString());
        // Starts out null for each case, so a null afterwards means that no recordset was handed
        // out.
        RecordsetPtr rs;
        m_db.ListTables(c.condition, rs);
        if (c.names.isEmpty()) {
            EXPECT_EQ(rs, nullptr);
            continue;
        }
        // Has to be fatal, since the lines below dereference the pointer.
        ASSERT_NE(rs, nullptr);
        QStringList fields;
        for (int i = 0; i < rs->FieldCount(); ++i)
            fields.append(rs->FieldName(i));
        EXPECT_EQ(fields,
                  QStringList({QStringLiteral("type"),
                               QStringLiteral("name"),
                               QStringLiteral("tbl_name"),
                               QStringLiteral("rootpage"),
                               QStringLiteral("sql")}));
        QStringList names;
        for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext())
            names.append(ValueText(rs->GetCollect(QStringLiteral("name"))));
        EXPECT_EQ(names, c.names);
    }
    EXPECT_EQ(m_notices.Lines(), QStringList());

    RecordsetPtr rs;
    // The condition enters the SQL as written, so the open parenthesis leaves the statement
    // unfinished.
    m_db.ListTables(QStringLiteral("nonsense ("), rs);
    EXPECT_EQ(rs, nullptr);
    EXPECT_EQ(m_notices.Lines(), QStringList({QStringLiteral("数据库操作失败！\r\n错误信息:incomplete input")}));
}

TEST_F(SchemaTest, NoUserTablesGiveNoRecordset)
{
    RecordsetPtr rs;
    // A new database has an empty sqlite_master, and no match gives a null pointer rather than an
    // empty recordset.
    m_db.ListTables(QString(), rs);
    EXPECT_EQ(rs, nullptr);
}

TEST(GetColumnNames, TakesTheBracketedNamesAfterTheParenthesis)
{
    struct Case
    {
        const char* statement;
        const char* names;
    };
    // Names keep their brackets and are joined by commas. The table's own name comes before the
    // parenthesis and is left out, as are names without brackets, including the time in Primary
    // Key(time). Without a parenthesis, names can still be found, as in " [a] int, [b]", but the
    // lone bracketed name at the very start of "[a] int" gives nothing.
    const std::vector<Case> cases = {
        {"create table [t] ([a] int,[b] char)", "[a],[b]"},
        {"create table [h01i02] ([time] char,[data] varchar,[reason] varchar,[status] int(1),[his_interval] int,"
         "[solve] varchar,[solve_time] char,[solve_user] char,[lnglat] char,[mars] char,  Primary Key(time))",
         "[time],[data],[reason],[status],[his_interval],[solve],[solve_time],[solve_user],[lnglat],[mars]"},
        {"create table t (a int, b char)", ""},
        {"", ""},
        {"[a] int", ""},
        {" [a] int, [b]", "[a],[b]"},
    };
    CDBSqlite3 db(nullptr, QString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        // Only the statement decides the result; the first argument has no influence on these
        // cases.
        EXPECT_EQ(db.GetColumnNames(QStringLiteral("ignored"), QString::fromUtf8(c.statement)),
                  QString::fromUtf8(c.names));
    }
    // The connection is still null, so the names came from the text without opening a database.
    EXPECT_EQ(db.m_db, nullptr);
}

} // namespace
