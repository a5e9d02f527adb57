/*
 * Hands query results to callbacks and runs statements with bound blobs, without building a
 * recordset. GetTable passes the whole result in one call, while QueryRows passes one cell at a
 * time. Both return 1 when there were rows, 0 when there were none and -1 on failure; ExecuteBlob
 * returns 1 or -1.
 */
#include "db/DBSqlite3.h"
#include "db/Utf8.h"

#include "messages/Messages.h"

#include <sqlite3.h>

#include <cstdarg>
#include <cstring>

int CDBSqlite3::GetTable(const QString& sql, TableCallback callback)
{
    if (!Open())
        return -1;
    char** table = nullptr;
    int rows = 0;
    int columns = 0;
    char* error = nullptr;
    int result = -1;
    if (sqlite3_get_table(m_db, ToUtf8(sql).constData(), &table, &rows, &columns, &error) != SQLITE_OK) {
        ReportError(this, FormatMessage(104, {FromUtf8(error)}));
    } else if (rows == 0) {
        result = 0;
    } else {
        // The table has rows + 1 lines, the column names first, so 2 rows of 3 columns make 9
        // entries. It is freed below, so the callback must copy what it keeps.
        if (callback)
            callback(m_pContext, table, rows, columns);
        result = 1;
    }
    sqlite3_free(error);
    sqlite3_free_table(table);
    return result;
}

int CDBSqlite3::QueryRows(const QString& sql, CellCallback callback)
{
    if (!Open())
        return -1;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare(m_db, ToUtf8(sql).constData(), -1, &statement, nullptr) != SQLITE_OK) {
        ReportLastError(104);
        sqlite3_finalize(statement);
        return -1;
    }
    int result = 0;
    QByteArray buffer;
    for (int row = 0; sqlite3_step(statement) == SQLITE_ROW; ++row) {
        result = 1;
        const int columns = sqlite3_column_count(statement);
        for (int column = 0; column < columns; ++column) {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            const int length = sqlite3_column_bytes(statement, column);
            // One buffer serves every cell, so a value lasts only until its callback returns.
            buffer.resize(length);
            if (length)
                std::memcpy(buffer.data(), text, static_cast<size_t>(length));
            // NULL and empty text both arrive as nullptr. The last argument marks the start of a
            // row: with 3 columns it is true for the first and fourth calls.
            if (callback)
                callback(m_pContext,
                         sqlite3_column_name(statement, column),
                         length ? buffer.constData() : nullptr,
                         row,
                         column == 0);
        }
    }
    // A stepping error after some rows is not reported: those rows were delivered.
    sqlite3_finalize(statement);
    return result;
}

// Expects one blob pointer per name, in the order of names and sizes. SQLITE_STATIC binds without
// copying, so the blobs must stay valid until the call returns.
int CDBSqlite3::ExecuteBlob(const QString& sql, int count, const int* sizes, const char* const* names, ...)
{
    if (!Open())
        return -1;
    sqlite3_stmt* statement = nullptr;
    bool ok = sqlite3_prepare(m_db, ToUtf8(sql).constData(), -1, &statement, nullptr) == SQLITE_OK;
    va_list arguments;
    va_start(arguments, names);
    for (int i = 0; ok && i < count; ++i) {
        // Taken before the name is looked up, so that a skipped name does not shift the later
        // blobs.
        const void* blob = va_arg(arguments, const void*);
        const int index = sqlite3_bind_parameter_index(statement, names[i]);
        // A name the statement does not have is skipped with its blob and size.
        if (index >= 1)
            ok = sqlite3_bind_blob(statement, index, blob, sizes[i], SQLITE_STATIC) == SQLITE_OK;
    }
    va_end(arguments);
    if (ok && sqlite3_step(statement) != SQLITE_DONE) {
        // A statement from sqlite3_prepare answers a failed step with the bare
        // SQLITE_ERROR; the reset puts the real reason into the connection.
        sqlite3_reset(statement);
        ok = false;
    }
    if (!ok)
        ReportLastError(104);
    if (statement)
        sqlite3_clear_bindings(statement);
    sqlite3_finalize(statement);
    return ok ? 1 : -1;
}
