/*
 * Pins down how text is quoted for use in SQL, as a string literal, as a double-quoted identifier
 * and as a bracketed one. The helpers only build text, so their output is compared directly and no
 * database is involved.
 */
#include "db/SqlText.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(SqlText, QuotesEveryKind)
{
    struct Case
    {
        const char* text;
        const char* literal;
        const char* identifier;
        const char* bracketed;
    };
    // A quote is doubled only inside its own kind: it's becomes 'it''s' as a literal but stays
    // "it's" as an identifier. Any closing bracket in the text makes the bracketed form fall back
    // to double quotes.
    const std::vector<Case> cases = {
        {"abc", "'abc'", "\"abc\"", "[abc]"},
        {"", "''", "\"\"", "[]"},
        {"it's", "'it''s'", "\"it's\"", "[it's]"},
        {"''", "''''''", "\"''\"", "['']"},
        {"say \"hi\"", "'say \"hi\"'", "\"say \"\"hi\"\"\"", "[say \"hi\"]"},
        {"a]b", "'a]b'", "\"a]b\"", "\"a]b\""},
        {"[x]\"", "'[x]\"'", "\"[x]\"\"\"", "\"[x]\"\"\""},
        {"温度'表", "'温度''表'", "\"温度'表\"", "[温度'表]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(SqlLiteral(text), QString::fromUtf8(c.literal));
        EXPECT_EQ(SqlIdentifier(text), QString::fromUtf8(c.identifier));
        EXPECT_EQ(SqlBracketIdentifier(text), QString::fromUtf8(c.bracketed));
    }
}

// A NUL would end the statement where SQLite reads it; the text must arrive
// whole, NULs included.
TEST(SqlText, LiteralKeepsNulsWhole)
{
    struct Case
    {
        QString text;
        QString literal;
    };
    const QChar nul(u'\0');
    // Each NUL splits the text and becomes char(0), and empty pieces are kept: two NULs after it's
    // give three quoted pieces. The parentheses hold the concatenation together as one operand.
    const std::vector<Case> cases = {
        {QStringLiteral("a") + nul + QStringLiteral("b"), QStringLiteral("('a' || char(0) || 'b')")},
        {QString(nul), QStringLiteral("('' || char(0) || '')")},
        {QStringLiteral("it's") + nul + nul, QStringLiteral("('it''s' || char(0) || '' || char(0) || '')")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SqlLiteral(c.text), c.literal);
        // Starts non-empty to show that appending keeps the text already there.
        QString appended = QStringLiteral("x");
        AppendSqlLiteral(appended, c.text);
        EXPECT_EQ(appended, QStringLiteral("x") + c.literal);
    }
}
} // namespace
