#include "db/CheckCursor.h"

#include <sqlite3.h>

CCheckCursor::CCheckCursor(sqlite3_stmt* statement) : m_pStatement(statement) {}

CCheckCursor::~CCheckCursor()
{
    sqlite3_finalize(m_pStatement);
}

bool CCheckCursor::Next()
{
    const int code = sqlite3_step(m_pStatement);
    if (code == SQLITE_ROW)
        return true;
    if (code != SQLITE_DONE)
        m_strError = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_pStatement)));
    return false;
}

std::string_view CCheckCursor::Text(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_pStatement, column));
    return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(m_pStatement, column)))
                : std::string_view();
}

bool CCheckCursor::IsNull(int column) const
{
    return sqlite3_column_type(m_pStatement, column) == SQLITE_NULL;
}

qint64 CCheckCursor::Int(int column) const
{
    return sqlite3_column_int64(m_pStatement, column);
}
