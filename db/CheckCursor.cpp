#include "db/CheckCursor.h"

#include <sqlite3.h>

#include <charconv>
#include <cstring>

CCheckCursor::CCheckCursor(sqlite3_stmt* statement) : m_pStatement(statement) {}

CCheckCursor::~CCheckCursor()
{
    sqlite3_finalize(m_pQuote);
    sqlite3_finalize(m_pStatement);
}

bool CCheckCursor::Next()
{
    const int code = sqlite3_step(m_pStatement);
    if (code == SQLITE_ROW) {
        // Each column call on the statement looks the column up again; the
        // values themselves are read with the cheaper value calls.
        m_values.resize(static_cast<size_t>(sqlite3_column_count(m_pStatement)));
        for (size_t i = 0; i < m_values.size(); ++i)
            m_values[i] = sqlite3_column_value(m_pStatement, static_cast<int>(i));
        return true;
    }
    if (code != SQLITE_DONE)
        m_strError = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_pStatement)));
    return false;
}

std::string_view CCheckCursor::Text(int column) const
{
    sqlite3_value* const value = m_values[static_cast<size_t>(column)];
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text ? std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(value))) : std::string_view();
}

bool CCheckCursor::IsNull(int column) const
{
    return sqlite3_value_type(m_values[static_cast<size_t>(column)]) == SQLITE_NULL;
}

qint64 CCheckCursor::Int(int column) const
{
    return sqlite3_value_int64(m_values[static_cast<size_t>(column)]);
}

void CCheckCursor::AppendQuoted(int column, std::string& out)
{
    sqlite3_value* const value = m_values[static_cast<size_t>(column)];
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        out += "NULL";
        return;
    case SQLITE_INTEGER: {
        const size_t at = out.size();
        out.resize(at + 24);
        const auto end = std::to_chars(out.data() + at, out.data() + out.size(), sqlite3_value_int64(value)).ptr;
        out.resize(static_cast<size_t>(end - out.data()));
        return;
    }
    case SQLITE_TEXT: {
        // quote() stops at a NUL inside the text. The room for the worst
        // case, every byte a quote, is taken at once and the rest given back.
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        const size_t length = std::strlen(text);
        const size_t start = out.size();
        out.resize(start + 2 * length + 2);
        char* to = out.data() + start;
        *to++ = '\'';
        const char* from = text;
        const char* const stop = text + length;
        // Each run ends with a quote, which the next one starts with again.
        for (const char* quote; (quote = static_cast<const char*>(std::memchr(from, '\'', stop - from)));) {
            std::memcpy(to, from, static_cast<size_t>(quote + 1 - from));
            to += quote + 1 - from;
            *to++ = '\'';
            from = quote + 1;
        }
        std::memcpy(to, from, static_cast<size_t>(stop - from));
        to += stop - from;
        *to++ = '\'';
        out.resize(static_cast<size_t>(to - out.data()));
        return;
    }
    case SQLITE_BLOB: {
        static constexpr char kHexDigits[] = "0123456789ABCDEF";
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(value));
        const auto size = static_cast<size_t>(sqlite3_value_bytes(value));
        out += "X'";
        for (size_t i = 0; i < size; ++i) {
            out += kHexDigits[bytes[i] >> 4];
            out += kHexDigits[bytes[i] & 15];
        }
        out += '\'';
        return;
    }
    default:
        break;
    }
    // A real: SQLite's own text of it, which is rare in these tables.
    if (!m_pQuote &&
        sqlite3_prepare_v2(sqlite3_db_handle(m_pStatement), "select quote(?1);", -1, &m_pQuote, nullptr) != SQLITE_OK)
        return;
    sqlite3_bind_value(m_pQuote, 1, value);
    if (sqlite3_step(m_pQuote) == SQLITE_ROW)
        out.append(reinterpret_cast<const char*>(sqlite3_column_text(m_pQuote, 0)),
                   static_cast<size_t>(sqlite3_column_bytes(m_pQuote, 0)));
    sqlite3_reset(m_pQuote);
}

bool CCheckCursor::QuotedIs(int column, std::string_view quoted)
{
    sqlite3_value* const value = m_values[static_cast<size_t>(column)];
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return quoted.size() == 4 && std::memcmp(quoted.data(), "NULL", 4) == 0;
    case SQLITE_INTEGER: {
        char digits[24];
        const char* end = std::to_chars(digits, digits + sizeof digits, sqlite3_value_int64(value)).ptr;
        return quoted == std::string_view(digits, static_cast<size_t>(end - digits));
    }
    case SQLITE_TEXT: {
        // A text that is what `quoted` holds between its quotes has no NUL
        // (quote() ends at one); it matches unless it holds a quote, which
        // quote() would double. Any other text is quoted in full.
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        const auto length = static_cast<size_t>(sqlite3_value_bytes(value));
        if (quoted.size() == length + 2 && quoted.front() == '\'' && quoted.back() == '\'' &&
            std::memcmp(quoted.data() + 1, text, length) == 0)
            return std::memchr(text, '\'', length) == nullptr;
        break;
    }
    default:
        break;
    }
    m_strQuoted.clear();
    AppendQuoted(column, m_strQuoted);
    return m_strQuoted == quoted;
}
