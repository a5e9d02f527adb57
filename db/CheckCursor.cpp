#include "db/CheckCursor.h"

#include <sqlite3.h>

#include <charconv>

namespace
{
constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHex(std::string& out, const unsigned char* bytes, size_t size)
{
    const size_t at = out.size();
    out.resize(at + 2 * size);
    char* to = out.data() + at;
    for (size_t i = 0; i < size; ++i) {
        *to++ = kHexDigits[bytes[i] >> 4];
        *to++ = kHexDigits[bytes[i] & 15];
    }
}

void AppendHexChar(std::string& out, char c)
{
    const auto byte = static_cast<unsigned char>(c);
    AppendHex(out, &byte, 1);
}
} // namespace

CCheckCursor::CCheckCursor(sqlite3_stmt* statement) : m_pStatement(statement) {}

CCheckCursor::~CCheckCursor()
{
    sqlite3_finalize(m_pQuote);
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

void CCheckCursor::AppendHexQuoted(int column, std::string& out)
{
    switch (sqlite3_column_type(m_pStatement, column)) {
    case SQLITE_NULL:
        out += "4E554C4C"; // NULL
        return;
    case SQLITE_INTEGER: {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, sqlite3_column_int64(m_pStatement, column)).ptr;
        AppendHex(out, reinterpret_cast<const unsigned char*>(digits), static_cast<size_t>(end - digits));
        return;
    }
    case SQLITE_TEXT: {
        // quote() stops at a NUL inside the text.
        const auto* text = sqlite3_column_text(m_pStatement, column);
        AppendHexChar(out, '\'');
        const auto* from = text;
        for (const auto* at = text; *at; ++at) {
            if (*at == '\'') {
                AppendHex(out, from, static_cast<size_t>(at + 1 - from));
                from = at;
            }
        }
        AppendHex(out, from, std::char_traits<char>::length(reinterpret_cast<const char*>(from)));
        AppendHexChar(out, '\'');
        return;
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(m_pStatement, column));
        const auto size = static_cast<size_t>(sqlite3_column_bytes(m_pStatement, column));
        out += "5827"; // X'
        std::string digits;
        AppendHex(digits, bytes, size);
        AppendHex(out, reinterpret_cast<const unsigned char*>(digits.data()), digits.size());
        out += "27";
        return;
    }
    default:
        break;
    }
    // A real: SQLite's own text of it, which is rare in these tables.
    if (!m_pQuote &&
        sqlite3_prepare_v2(sqlite3_db_handle(m_pStatement), "select hex(quote(?1));", -1, &m_pQuote, nullptr) !=
            SQLITE_OK)
        return;
    sqlite3_bind_value(m_pQuote, 1, sqlite3_column_value(m_pStatement, column));
    if (sqlite3_step(m_pQuote) == SQLITE_ROW)
        out.append(reinterpret_cast<const char*>(sqlite3_column_text(m_pQuote, 0)),
                   static_cast<size_t>(sqlite3_column_bytes(m_pQuote, 0)));
    sqlite3_reset(m_pQuote);
}
