/*
 * Table-driven tests for how Split, TextToInt, TextToInt64 and TextToDouble treat untidy text.
 * Each test walks a list of cases and puts the input in a SCOPED_TRACE, so a failure names the
 * text behind it, and EXPECT lets the remaining cases run. The number tests expect a value for
 * whatever text comes in: the leading numeric part, zero when there is none, and the nearest limit
 * when an integer does not fit.
 */
#include "stages/TextConvert.h"

#include <gtest/gtest.h>

#include <limits>

// Empty pieces vanish wherever they stand, so ";" gives an empty list and not one empty string.
// Blanks stay in the pieces unless the blank is itself a delimiter, as in the ", " case.
TEST(Split, DropsEmptyPiecesAndKeepsBlanks)
{
    struct Case
    {
        QString text;
        QString delimiters;
        QStringList pieces;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("a;;b;"), QStringLiteral(";"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral(";"), QStringLiteral(";"), {}},
        {QString(), QStringLiteral(";"), {}},
        {QStringLiteral(";;5;6"), QStringLiteral(";"), {QStringLiteral("5"), QStringLiteral("6")}},
        {QStringLiteral(" a ; b"), QStringLiteral(";"), {QStringLiteral(" a "), QStringLiteral(" b")}},
        {QStringLiteral("abc"), QStringLiteral(";"), {QStringLiteral("abc")}},
        // Every character of the delimiter text is a delimiter.
        {QStringLiteral("id, name,,time"),
         QStringLiteral(", "),
         {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("time")}},
        {QStringLiteral("x=1\r\n\r\ny=2\r"), QStringLiteral("\r\n"), {QStringLiteral("x=1"), QStringLiteral("y=2")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Split(c.text, c.delimiters), c.pieces);
    }
}

TEST(TextToInt, ReadsTheLeadingInteger)
{
    struct Case
    {
        QString text;
        int value;
    };
    // A sign counts only with a digit right behind it, so "- 5" is 0. "3.9" stops at the point and
    // gives 3, without rounding.
    const std::vector<Case> cases = {
        {QStringLiteral("300"), 300},
        {QStringLiteral("  -7x"), -7},
        {QStringLiteral("\t+5"), 5},
        {QStringLiteral("12abc"), 12},
        {QStringLiteral("3.9"), 3},
        {QStringLiteral("abc"), 0},
        {QString(), 0},
        {QStringLiteral("- 5"), 0},
        {QStringLiteral("-"), 0},
        {QStringLiteral("99999999999"), std::numeric_limits<int>::max()},
        {QStringLiteral("-99999999999"), std::numeric_limits<int>::min()},
        {QStringLiteral("-2147483648"), std::numeric_limits<int>::min()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TextToInt(c.text), c.value);
    }
}

TEST(TextToInt64, ReadsSqliteIntegersWhole)
{
    struct Case
    {
        QString text;
        qint64 value;
    };
    // The first two values lie one step outside the 32-bit range and would come out wrong if they
    // passed through an int. 9223372036854775808 is one more than a qint64 holds and is clamped.
    const std::vector<Case> cases = {
        {QStringLiteral("2147483648"), 2147483648LL},
        {QStringLiteral(" -2147483649;"), -2147483649LL},
        {QStringLiteral("9223372036854775807"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("9223372036854775808"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("99999999999999999999999"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("-9223372036854775808"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("-99999999999999999999999"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("x1"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TextToInt64(c.text), c.value);
    }
}

TEST(TextToDouble, ReadsTheLongestNumericPrefix)
{
    struct Case
    {
        QString text;
        double value;
    };
    // An exponent needs digits: "1e+" falls back to 1, while " -1.5e2x" is -1.5 times 100. One
    // digit on either side of the point is enough.
    const std::vector<Case> cases = {
        {QStringLiteral("255"), 255.0},
        {QStringLiteral("25.5"), 25.5},
        {QStringLiteral(" -1.5e2x"), -150.0},
        {QStringLiteral("2E3"), 2000.0},
        {QStringLiteral("1e"), 1.0},
        {QStringLiteral("1e+"), 1.0},
        {QStringLiteral(".5"), 0.5},
        {QStringLiteral("5."), 5.0},
        {QStringLiteral("-20;"), -20.0},
        {QStringLiteral("abc"), 0.0},
        {QStringLiteral("."), 0.0},
        {QStringLiteral("+"), 0.0},
        {QString(), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_DOUBLE_EQ(TextToDouble(c.text), c.value);
    }
}
