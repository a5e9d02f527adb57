/*
 * Checks the pinyin order at three levels: the reading looked up for one code point, the
 * comparison of two UTF-8 texts built on such readings, and the collation as SQL statements reach
 * it. Direct calls go through a small wrapper that hands over explicit lengths, while the query
 * test fills a table in a temporary database and gathers rows through a callback. Expected values
 * are exact, so a change to the readings, to the result values or to the rank of characters
 * without a reading shows up here.
 */
#include "db/DBSqlite3.h"
#include "db/PinyinCollation.h"
#include "db/PinyinTable.h"
#include "db/Utf8.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

namespace
{

int Compare(std::string_view a, std::string_view b)
{
    return ComparePinyin(nullptr, int(a.size()), a.data(), int(b.size()), b.data());
}

TEST(PinyinReading, GivesTheFixedReadings)
{
    struct Case
    {
        char32_t codePoint;
        const char* reading; // nullptr: no reading
    };
    // One reading is fixed even for characters with several pronunciations, such as U+4E50 as
    // yue4. The letter ü is spelled v (lv3), and tone 5 marks the neutral tone (me5). U+4E02 shows
    // that a gap can lie between characters that have readings.
    const std::vector<Case> cases = {
        {0x4E00, "yi1"},    {0x4E01, "zheng1"}, {0x4E02, nullptr}, {0x4E03, "qi1"},   {0x4E2D, "zhong4"},
        {0x4E48, "me5"},    {0x4E50, "yue4"},   {0x4E86, "liao4"}, {0x554A, "a5"},    {0x56FD, "guo2"},
        {0x5F20, "zhang1"}, {0x674E, "li3"},    {0x7684, "di4"},   {0x738B, "wang4"}, {0x884C, "xing2"},
        {0x91CD, "zhong4"}, {0x957F, "zhang3"}, {0x963F, "e1"},    {0x9EFE, "min3"},  {0x7AE0, "zhang1"},
        {0x5415, "lv3"},    {0x9F20, nullptr},  {0x4DFF, nullptr}, {0x9F01, nullptr}, {U'a', nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << std::uppercase << uint32_t(c.codePoint));
        const char* reading = PinyinReading(c.codePoint);
        if (c.reading)
            EXPECT_STREQ(reading, c.reading);
        else
            EXPECT_EQ(reading, nullptr);
    }
}

TEST(PinyinReading, EndsWithU9EFE)
{
    EXPECT_NE(PinyinReading(0x9EFE), nullptr);
    EXPECT_EQ(PinyinReading(0x9EFF), nullptr);
    EXPECT_EQ(PinyinReading(0x9F00), nullptr);
}

TEST(PinyinReading, IsLettersAndOneToneDigit)
{
    for (char32_t codePoint = 0x4E00; codePoint <= 0x9F00; ++codePoint) {
        const char* reading = PinyinReading(codePoint);
        if (!reading)
            continue;
        const std::string text = reading;
        SCOPED_TRACE(text);
        // Must stop the test on failure: back() below is undefined on an empty string.
        ASSERT_GE(text.size(), 2u);
        // The first character that is no letter has to be the last one: in "yi1" that is index 2
        // of size 3. A reading without a digit gives npos and fails too.
        EXPECT_EQ(text.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), text.size() - 1);
        EXPECT_TRUE(text.back() >= '1' && text.back() <= '5');
    }
}

TEST(ComparePinyin, OrdersByReadingThenBytes)
{
    struct Case
    {
        const char* name;
        std::string a;
        std::string b;
        // Compared exactly, so the comparator must return -1, 0 or 1, not just a value of the
        // right sign.
        int expected; // Compare(a, b); Compare(b, a) must be its negation
    };
    // A result of 0 does not mean identical text: 张 and 章 are both zhang1, and two characters
    // without readings also tie, leaving the decision to what follows. In the four-byte case, F0
    // 9F 98 decoded as three bytes gives U+07D8, which sorts below U+4E00.
    const std::vector<Case> cases = {
        {"same reading, different characters", "张三", "章三", 0},
        {"same reading alone", "张", "章", 0},
        {"same reading, then the bytes decide", "张a", "章b", -1},
        {"li3 before wang4", "李", "王", -1},
        {"zhong4 after zhang3", "中", "长", 1},
        {"no reading after a reading", "丂", "一", 1},
        {"neither has a reading: the next character decides", "丂a", "丄b", -1},
        {"neither has a reading: equal", "丂", "丄", 0},
        {"a different last byte", "abc", "abd", -1},
        {"the shorter text first", "abc", "abcd", -1},
        {"a later byte before the length", "abcd", "abd", -1},
        {"equal texts", "abc", "abc", 0},
        {"empty texts", "", "", 0},
        {"empty before anything", "", "a", -1},
        {"ASCII before a Chinese character", "z", "一", -1},
        {"ASCII before a character without a reading", "~", "丂", -1},
        {"Chinese character before a longer text", "张", "张三", -1},
        {"above U+9F00 by code value, not by reading", "一", "鼠", -1},
        {"above U+9F00 both", "鼠", "龙", -1},
        {"below U+4E00 by code value", "〇", "丂", -1},
        {"two-byte letter by its bytes", "é", "一", -1},
        {"four-byte lead read as three bytes", "\xF0\x9F\x98\x80", "一", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Compare(c.a, c.b), c.expected);
        EXPECT_EQ(Compare(c.b, c.a), -c.expected);
    }
}

TEST(ComparePinyin, ReadsNothingPastTheLength)
{
    // The bytes after the given length would complete 一; they must count as 0,
    // which makes the cut sequence U+4000, below the table.
    const char buffer[] = "\xE4\xB8\x80";
    EXPECT_EQ(ComparePinyin(nullptr, 1, buffer, 3, buffer), -1);
    EXPECT_EQ(ComparePinyin(nullptr, 3, buffer, 1, buffer), 1);
    // With length 0 the pointers may be null, so they must not be dereferenced.
    EXPECT_EQ(ComparePinyin(nullptr, 0, nullptr, 0, nullptr), 0);
}

int CollectRow(void* argument, int columns, char** values, char**)
{
    auto* rows = static_cast<QStringList*>(argument);
    // A NULL value still adds an entry, keeping one list element per row.
    rows->append(columns > 0 && values[0] ? FromUtf8(values[0]) : QString());
    // Zero lets the query go on; sqlite3_exec stops at any other value.
    return 0;
}

TEST(PinyinCollation, WorksInQueriesOfAnOpenConnection)
{
    CTempDir tmp;
    auto db = OpenDatabase(nullptr, tmp.File("t.db3"), kCreateWhenMissing, kCheckExistence, kNoMessage);
    ASSERT_NE(db, nullptr);
    ASSERT_NE(db->Execute(QStringLiteral("create table t(name text);"
                                         "insert into t values ('中'),('鼠'),('丂'),('abc'),('王五'),('张三'),"
                                         "('长'),('一'),('李四');")),
              -1);

    QStringList rows;
    // The test registers no collation itself, so the name pinyin has to be known once the
    // connection is open.
    ASSERT_EQ(db->Execute(QStringLiteral("select name from t order by name collate pinyin;"), CollectRow, &rows), 0);
    EXPECT_EQ(rows, QStringList({"abc", "李四", "王五", "一", "张三", "长", "中", "丂", "鼠"}));

    // CollectRow appends, so rows of the previous query would remain.
    rows.clear();
    // The explicit collate governs the whole comparison, so 章三 finds the stored 张三 by equal
    // readings; the default byte comparison would match nothing.
    ASSERT_EQ(db->Execute(QStringLiteral("select name from t where name = '章三' collate pinyin;"), CollectRow, &rows),
              0);
    EXPECT_EQ(rows, QStringList({"张三"}));
}

} // namespace
