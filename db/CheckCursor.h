#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;
struct sqlite3_value;

// The rows of one query of a CCheckConnection, read one at a time. Several
// cursors of one connection may be read side by side. Owned by the caller;
// the connection must outlive it. One thread at a time.
class CCheckCursor
{
public:
    explicit CCheckCursor(sqlite3_stmt* statement);
    ~CCheckCursor();
    CCheckCursor(const CCheckCursor&) = delete;
    CCheckCursor& operator=(const CCheckCursor&) = delete;

    // Moves to the next row: true when there is one; false at the end or on
    // a failure, which Error() then names.
    bool Next();
    const QString& Error() const { return m_strError; }

    // The current row's value in `column` as UTF-8 text (valid until the next
    // Next), and whether it is NULL.
    std::string_view Text(int column) const;
    bool IsNull(int column) const;
    qint64 Int(int column) const;

    // Appends the value in `column` as SQL's quote(value) writes it: NULL, a
    // decimal integer, a real as quote() gives it, a text between single
    // quotes with each quote doubled, a blob as X'..' in upper-case
    // hexadecimal digits.
    void AppendQuoted(int column, std::string& out);
    // Whether AppendQuoted would write `quoted`, itself a text AppendQuoted
    // wrote; a plain text or an integer is compared where it stands, without
    // being written out.
    bool QuotedIs(int column, std::string_view quoted);

private:
    sqlite3_stmt* m_pStatement;
    std::vector<sqlite3_value*> m_values; // the current row's, taken once a row
    sqlite3_stmt* m_pQuote = nullptr;     // "select quote(?1)" for reals
    std::string m_strQuoted;              // QuotedIs's text of any other value
    QString m_strError;
};
