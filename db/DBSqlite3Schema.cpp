/*
 * Looks up, creates and lists tables through sqlite_master, and extracts column names from the
 * text of a create statement. CheckTable builds its SQL from the caller's column arrays and runs
 * it on the connection directly, while ListTables goes through OpenRecordset. GetColumnNames only
 * parses text and needs no connection.
 */
#include "db/DBSqlite3.h"
#include "db/Recordset.h"
#include "db/SqlText.h"
#include "db/Utf8.h"

#include "messages/Messages.h"

#include <sqlite3.h>

#include <cstdarg>

namespace
{
// The SQL type CheckTable writes for a field type code.
const char* TypeName(int type)
{
    // A type code without a case of its own becomes "char".
    switch (type) {
    case adInteger:
        return "int";
    case adDate:
        return "datetime";
    case adBoolean:
        return "int(1)";
    case adVariant:
        return "blob";
    case adVarChar:
        return "varchar";
    default:
        return "char";
    }
}
} // namespace

// Returns the number of matching tables when the table exists, 0 when it is missing and create is
// 0, 1 once it is created, and -1 on a reported failure. The columns of an existing table are not
// compared with the arguments. The variable arguments are keyCount column names as UTF-8 strings.
int CDBSqlite3::CheckTable(const QString& table,
                           int create,
                           int columnCount,
                           const char* const* columns,
                           const int* types,
                           int idColumn,
                           int keyCount,
                           ...)
{
    if (!Open())
        return -1;
    // SQLite's names ignore letter case: a table named H03I01 is the table
    // h03i01, and creating that one would fail.
    const QString test =
        QStringLiteral("select * from sqlite_master where type = 'table' and name = %1 collate nocase;")
            .arg(SqlLiteral(table));
    char** result = nullptr;
    int rows = 0;
    int resultColumns = 0;
    char* error = nullptr;
    if (sqlite3_get_table(m_db, ToUtf8(test).constData(), &result, &rows, &resultColumns, &error) != SQLITE_OK) {
        ReportError(this, FormatMessage(104, {FromUtf8(error)}));
        sqlite3_free(error);
        sqlite3_free_table(result);
        return -1;
    }
    sqlite3_free_table(result);
    if (rows > 0)
        return rows;
    if (!create)
        return 0;

    QString columnList;
    // The id column comes first and is added here, so the caller's columns must not name another
    // id.
    if (idColumn)
        columnList = QStringLiteral("[id] integer PRIMARY KEY AUTOINCREMENT");
    for (int i = 0; i < columnCount; ++i) {
        if (!columnList.isEmpty())
            columnList += QLatin1Char(',');
        columnList += SqlBracketIdentifier(FromUtf8(columns[i])) + QLatin1Char(' ') + QLatin1String(TypeName(types[i]));
    }
    // A table can have only one primary key, so with the id column the key names are left unread.
    // Otherwise keys a and b end the list with ",  Primary Key(a,b)".
    if (!columnList.isEmpty() && keyCount > 0 && !idColumn) {
        QStringList keys;
        va_list arguments;
        va_start(arguments, keyCount);
        for (int i = 0; i < keyCount; ++i)
            keys.append(FromUtf8(va_arg(arguments, const char*)));
        va_end(arguments);
        columnList += QStringLiteral(",  Primary Key(") + keys.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    const QString statement = QStringLiteral("create table ") + SqlBracketIdentifier(table) + QStringLiteral(" (") +
                              columnList + QLatin1Char(')');
    if (sqlite3_exec(m_db, ToUtf8(statement).constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        ReportError(this, FormatMessage(104, {FromUtf8(error)}));
        sqlite3_free(error);
        return -1;
    }
    return 1;
}

void CDBSqlite3::ListTables(const QString& condition, RecordsetPtr& recordset)
{
    const QString trimmed = condition.trimmed();
    // The name filter hides SQLite's own tables, such as sqlite_sequence, which an AUTOINCREMENT
    // column brings with it.
    QString query = QStringLiteral("select * from sqlite_master where type = 'table' and name not like 'sqlite_%'");
    // The condition is an SQL expression by design: the caller writes it.
    if (!trimmed.isEmpty())
        query += QStringLiteral(" and ") + trimmed;
    // A query that fails midway returns -1 but leaves the rows read so far in the recordset. They
    // are dropped here, so the caller gets either a complete list or null.
    if (OpenRecordset(query, recordset) != 1 && recordset) {
        if (recordset->State() == 1)
            recordset->Close();
        recordset.reset();
    }
}

// Collects the bracketed names after the first parenthesis, brackets kept: "create table [t] ([id]
// integer,[a] int)" gives "[id],[a]". Names without brackets are not found.
QString CDBSqlite3::GetColumnNames(const QString&, const QString& createSql)
{
    // Starting after the parenthesis keeps a bracketed table name out of the result.
    const qsizetype parenthesis = createSql.indexOf(QLatin1Char('('));
    const qsizetype from = parenthesis < 0 ? 0 : parenthesis + 1;
    QString names;
    qsizetype open = createSql.indexOf(QLatin1Char('['), from);
    qsizetype close = open < 0 ? -1 : createSql.indexOf(QLatin1Char(']'), open);
    // A missing or unclosed bracket sets open or close to -1, which ends the loop with the names
    // found so far.
    while (open > 0 && close > open) {
        if (!names.isEmpty())
            names += QLatin1Char(',');
        names += createSql.mid(open, close - open + 1);
        open = createSql.indexOf(QLatin1Char('['), open + 1);
        close = open < 0 ? -1 : createSql.indexOf(QLatin1Char(']'), open);
    }
    return names;
}
