// Temporary: operations still being written.
#include "db/DBSqlite3.h"
#include "db/PinyinCollation.h"
#include "db/Recordset.h"
#include <sqlite3.h>
// Runs no SQL and leaves the callback uncalled: the result is -1 for any arguments.
int CDBSqlite3::QueryRows(const QString&, CellCallback)
{
    return -1;
}
int CDBSqlite3::ExecuteBlob(const QString&, int, const int*, const char* const*, ...)
{
    return -1;
}
int CDBSqlite3::GetTable(const QString&, TableCallback)
{
    return -1;
}
// The RecordsetPtr is left exactly as the caller passed it, so only the -1 tells that no rows were
// loaded.
int CDBSqlite3::OpenRecordset(const QString&, RecordsetPtr&)
{
    return -1;
}
void CDBSqlite3::ListTables(const QString&, RecordsetPtr&) {}
int CDBSqlite3::CheckTable(const QString&, int, int, const char* const*, const int*, int, int, ...)
{
    return -1;
}
QString CDBSqlite3::GetColumnNames(const QString&, const QString&)
{
    return {};
}
