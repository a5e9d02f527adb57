#include "db/StreamedRows.h"

#include "db/DBSqlite3.h"

#include <sqlite3.h>

namespace
{
constexpr const char* kTableName = "carrowick_rows";

struct struct_rows_table
{
    sqlite3_vtab base; // first: SQLite sees a table as this
    CDBSqlite3* owner;
};

struct struct_rows_cursor
{
    sqlite3_vtab_cursor base; // first, as above
    const struct_bound_value* row = nullptr;
    sqlite3_int64 rowid = 0;
};

CDBSqlite3* Owner(sqlite3_vtab_cursor* cursor)
{
    return reinterpret_cast<struct_rows_table*>(cursor->pVtab)->owner;
}

int ConnectRows(sqlite3* db, void* owner, int, const char* const*, sqlite3_vtab** table, char**)
{
    const int code = sqlite3_declare_vtab(db, "create table x(c0, c1, c2, c3, c4, c5, c6, c7)");
    if (code != SQLITE_OK)
        return code;
    auto* rows = new struct_rows_table{};
    rows->owner = static_cast<CDBSqlite3*>(owner);
    *table = &rows->base;
    return SQLITE_OK;
}

int DisconnectRows(sqlite3_vtab* table)
{
    delete reinterpret_cast<struct_rows_table*>(table);
    return SQLITE_OK;
}

int PlanRows(sqlite3_vtab*, sqlite3_index_info* plan)
{
    plan->estimatedCost = 1e6;
    return SQLITE_OK;
}

int OpenCursor(sqlite3_vtab*, sqlite3_vtab_cursor** cursor)
{
    *cursor = &(new struct_rows_cursor{})->base;
    return SQLITE_OK;
}

int CloseCursor(sqlite3_vtab_cursor* cursor)
{
    delete reinterpret_cast<struct_rows_cursor*>(cursor);
    return SQLITE_OK;
}

int NextRow(sqlite3_vtab_cursor* cursor)
{
    auto* rows = reinterpret_cast<struct_rows_cursor*>(cursor);
    CDBSqlite3* owner = Owner(cursor);
    rows->row = owner->m_pStreamRows ? owner->m_pStreamRows->NextRow() : nullptr;
    if (rows->row) {
        ++rows->rowid;
        ++owner->m_nStreamRowsHanded;
    }
    return SQLITE_OK;
}

int FilterRows(sqlite3_vtab_cursor* cursor, int, const char*, int, sqlite3_value**)
{
    reinterpret_cast<struct_rows_cursor*>(cursor)->rowid = 0;
    return NextRow(cursor);
}

int AtEnd(sqlite3_vtab_cursor* cursor)
{
    return reinterpret_cast<struct_rows_cursor*>(cursor)->row == nullptr;
}

int Column(sqlite3_vtab_cursor* cursor, sqlite3_context* result, int column)
{
    const struct_bound_value* row = reinterpret_cast<struct_rows_cursor*>(cursor)->row;
    if (!row || column >= Owner(cursor)->m_nStreamColumns) {
        sqlite3_result_null(result);
        return SQLITE_OK;
    }
    const struct_bound_value& value = row[column];
    // A text is never NULL: an absent source value is an empty text, whose
    // pointer is set all the same.
    if (value.text)
        sqlite3_result_text(result, value.text, value.size, SQLITE_STATIC);
    else
        sqlite3_result_int64(result, value.number);
    return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid)
{
    *rowid = reinterpret_cast<struct_rows_cursor*>(cursor)->rowid;
    return SQLITE_OK;
}

// Eponymous only (no xCreate): the table exists on every connection that
// registers it, without a create statement.
sqlite3_module RowsModule()
{
    sqlite3_module module{};
    module.xConnect = ConnectRows;
    module.xBestIndex = PlanRows;
    module.xDisconnect = DisconnectRows;
    module.xOpen = OpenCursor;
    module.xClose = CloseCursor;
    module.xFilter = FilterRows;
    module.xNext = NextRow;
    module.xEof = AtEnd;
    module.xColumn = Column;
    module.xRowid = Rowid;
    return module;
}
const sqlite3_module kRowsModule = RowsModule();
} // namespace

void RegisterStreamedRows(CDBSqlite3* db)
{
    sqlite3_create_module_v2(db->m_db, kTableName, &kRowsModule, db, nullptr);
}

QString StreamedRowsSelect(int columns)
{
    QString select = QStringLiteral("select ");
    for (int column = 0; column < columns; ++column)
        select += (column ? QStringLiteral(",c") : QStringLiteral("c")) + QString::number(column);
    return select + QStringLiteral(" from ") + QLatin1StringView(kTableName);
}
