/*
 * Runs a query and keeps its whole result in memory as a Recordset. The statement is compiled,
 * then stepped; the first row creates the recordset and its fields, and every row adds a record
 * filled column by column. No rows gives 0 and a null recordset, rows give 1, a failure -1.
 */
#include "db/DBSqlite3.h"
#include "db/Recordset.h"
#include "db/Utf8.h"

#include "messages/Messages.h"

#include <sqlite3.h>

namespace
{
constexpr int kPrepareAttempts = 5;

// Fills one field of the current new row from column `column`. Returns false
// with `error` set when the value does not fit the field's type.
bool FillValue(Recordset& recordset, sqlite3_stmt* statement, int column, RecordsetError& error)
{
    // The text is fetched before the byte count, because sqlite3_column_bytes then measures the
    // UTF-8 text even of a number: 42 gives 2. NULL and empty text give 0 and leave the field as
    // AddNew made it.
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int bytes = sqlite3_column_bytes(statement, column);
    if (bytes == 0)
        return true;
    const QString trimmed = QString::fromUtf8(text, bytes).trimmed();
    if (trimmed.isEmpty() || trimmed == QStringLiteral("(null)"))
        return true;
    if (recordset.FieldType(column) == adLongVarBinary) {
        const void* blob = sqlite3_column_blob(statement, column);
        recordset.SetBytes(column, QByteArray(static_cast<const char*>(blob), sqlite3_column_bytes(statement, column)));
        return true;
    }
    return recordset.SetValueFromText(column, trimmed, error);
}

// Needs a statement standing on a row: the field size is the byte length of that first row's
// value, not a declared width.
void CreateFields(Recordset& recordset, sqlite3_stmt* statement)
{
    const int columns = sqlite3_column_count(statement);
    for (int column = 0; column < columns; ++column) {
        sqlite3_column_text(statement, column);
        recordset.AppendField(FromUtf8(sqlite3_column_name(statement, column)),
                              TypeFromDecl(sqlite3_column_decltype(statement, column)),
                              sqlite3_column_bytes(statement, column));
    }
    recordset.Open();
}
} // namespace

int CDBSqlite3::OpenRecordset(const QString& sql, RecordsetPtr& recordset)
{
    if (!Open())
        return -1;
    if (recordset && recordset->State() == 1)
        recordset->Close();
    // The caller's old recordset is dropped before the query is compiled, so a failed compile
    // leaves null.
    recordset.reset();

    const QByteArray text = ToUtf8(sql);
    sqlite3_stmt* statement = nullptr;
    int code = SQLITE_OK;
    // Five tries with four waits between them; a fifth busy answer falls through to the report.
    for (int attempt = 1;; ++attempt) {
        code = sqlite3_prepare(m_db, text.constData(), -1, &statement, nullptr);
        if (code != SQLITE_BUSY || attempt >= kPrepareAttempts)
            break;
        BusyWait();
    }
    if (code != SQLITE_OK) {
        ReportLastError(104);
        sqlite3_finalize(statement);
        return -1;
    }

    int result = 0;
    RecordsetError error;
    bool filled = true;
    while (filled && (code = sqlite3_step(statement)) == SQLITE_ROW) {
        if (!recordset) {
            result = 1;
            recordset = std::make_unique<Recordset>();
            CreateFields(*recordset, statement);
        }
        recordset->AddNew();
        for (int column = 0; filled && column < recordset->FieldCount(); ++column)
            filled = FillValue(*recordset, statement, column, error);
    }
    // What was read stays readable, also after a failure.
    if (recordset)
        recordset->UpdateBatch();

    // Tested before the codes, because a value that did not fit ends the loop with code still
    // SQLITE_ROW.
    if (!filled) {
        ReportRecordsetError(error, this);
        result = -1;
    } else if (code == SQLITE_ERROR) {
        ReportError(this, QStringLiteral("SQL error or missing database"));
        result = -1;
    } else if (code == SQLITE_BUSY) {
        result = -1;
    }
    sqlite3_finalize(statement);
    return result;
}
