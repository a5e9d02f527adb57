#include "db/CheckConnection.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Every pair of a table of awkward values: the cursor's quoting is SQL's
// quote(), and QuotedIs says two values are the same exactly when SQL
// quotes them alike (a NUL ends a quoted text; a real is quoted as SQL
// writes it).
TEST(CheckCursor, QuotesAndComparesAsSqlQuotes)
{
    CCheckConnection db;
    QString error;
    ASSERT_TRUE(db.Open(error)) << error.toStdString();
    const std::unique_ptr<CCheckCursor> cursor =
        db.Query(QStringLiteral("with v(x) as (values (NULL), ('NULL'), (0), (1), (-7), (9223372036854775807), "
                                "('1'), (''), ('a'), ('a''b'), ('a''''b'), (''''), ('a' || char(0) || 'b'), "
                                "('a' || char(0) || 'c'), ('''' || char(0) || 'x'), (x''), (x'00'), (x'41'), "
                                "(x'4142'), (1.5), (0.1), (1e300), ('温度')) "
                                "select a.x, b.x, quote(a.x), quote(b.x) from v a, v b;"),
                 error);
    ASSERT_TRUE(cursor) << error.toStdString();
    int pairs = 0;
    while (cursor->Next()) {
        ++pairs;
        const std::string_view want = cursor->Text(2);
        const std::string_view other = cursor->Text(3);
        SCOPED_TRACE(std::string(want) + " / " + std::string(other));
        std::string quoted;
        cursor->AppendQuoted(0, quoted);
        EXPECT_EQ(quoted, want);
        EXPECT_EQ(cursor->QuotedIs(1, quoted), want == other);
    }
    EXPECT_TRUE(cursor->Error().isEmpty()) << cursor->Error().toStdString();
    EXPECT_EQ(pairs, 23 * 23);
}
} // namespace
