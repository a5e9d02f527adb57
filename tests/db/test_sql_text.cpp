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

} // namespace
