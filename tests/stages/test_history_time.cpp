#include "stages/HistoryTime.h"

#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <QString>

#include <ctime>

namespace
{
struct CalendarCase
{
    int year, month, day, hour, minute;
    const char* expected;
};

// What the time functions made of these fields before the conversion became
// calendar arithmetic, in China's zone (no daylight saving outside 1919,
// 1940-1949 and 1986-1991): the carries of every field, 29 February in leap,
// common and century years, and the years where a C runtime's range ends.
const CalendarCase kCalendarCases[] = {
    {2019, 3, 5, 8, 7, "2019-03-05 08:07:00"},
    {2021, 2, 30, 10, 0, "2021-03-02 10:00:00"},
    {2021, 4, 31, 23, 59, "2021-05-01 23:59:00"},
    {2021, 12, 32, 0, 0, "2022-01-01 00:00:00"},
    {2021, 13, 1, 0, 0, "2022-01-01 00:00:00"},
    {2021, 25, 1, 0, 0, "2023-01-01 00:00:00"},
    {2021, 0, 1, 0, 0, "2020-12-01 00:00:00"},
    {2021, -11, 1, 0, 0, "2020-01-01 00:00:00"},
    {2021, 3, 0, 0, 0, "2021-02-28 00:00:00"},
    {2020, 3, 0, 0, 0, "2020-02-29 00:00:00"},
    {2021, 1, -1, 0, 0, "2020-12-30 00:00:00"},
    {2021, 1, 1, 24, 0, "2021-01-02 00:00:00"},
    {2021, 1, 1, -1, 0, "2020-12-31 23:00:00"},
    {2021, 1, 1, 0, 60, "2021-01-01 01:00:00"},
    {2021, 1, 1, 0, -1, "2020-12-31 23:59:00"},
    {2021, 1, 1, 0, -1441, "2020-12-30 23:59:00"},
    {2021, 1, 1, 0, 525600, "2022-01-01 00:00:00"},
    {2021, 1, 1, 100000, 0, "2032-05-29 16:00:00"},
    {2021, 1, 1, -100000, -100000, "2009-05-27 21:20:00"},
    {2020, 2, 29, 12, 0, "2020-02-29 12:00:00"},
    {2019, 2, 29, 12, 0, "2019-03-01 12:00:00"},
    {2024, 2, 30, 0, 0, "2024-03-01 00:00:00"},
    {1900, 2, 29, 0, 0, "1900-03-01 00:00:00"},
    {2000, 2, 29, 0, 0, "2000-02-29 00:00:00"},
    {2100, 2, 29, 0, 0, "2100-03-01 00:00:00"},
    {2400, 2, 29, 0, 0, "2400-02-29 00:00:00"},
    {1900, 1, 1, 0, 0, "1900-01-01 00:00:00"},
    {1900, 1, 1, 0, -1, "1899-12-31 23:59:00"},
    {1969, 12, 31, 23, 59, "1969-12-31 23:59:00"},
    {1970, 1, 1, 0, 0, "1970-01-01 00:00:00"},
    {1970, 1, 1, 0, -1, "1969-12-31 23:59:00"},
    {2038, 1, 19, 11, 14, "2038-01-19 11:14:00"},
    {2038, 1, 19, 11, 15, "2038-01-19 11:15:00"},
    {3000, 12, 31, 23, 59, "3000-12-31 23:59:00"},
    {3001, 1, 1, 0, 0, "3001-01-01 00:00:00"},
    {9999, 12, 31, 23, 59, "9999-12-31 23:59:00"},
    {9999, 12, 31, 23, 60, "10000-01-01 00:00:00"},
    {2147483647, 12, 31, 23, 59, "2147483647-12-31 23:59:00"},
    {1, 1, 1, 0, -1, "0000-12-31 23:59:00"},
    {0, 2, 29, 0, 0, "0000-02-29 00:00:00"},
    {-1, 1, 1, 0, 0, "-0001-01-01 00:00:00"},
    // Daylight saving changes elsewhere: the clock reading stays.
    {2019, 3, 10, 2, 38, "2019-03-10 02:38:00"},
    {2019, 11, 3, 1, 30, "2019-11-03 01:30:00"},
    {2019, 3, 31, 2, 30, "2019-03-31 02:30:00"},
};

QString TimeText(int year, int month, int day, int hour, int minute)
{
    struct_time_text text;
    MakeTimeText(year, month, day, hour, minute, text);
    return QString::fromLatin1(text.View().data(), text.size);
}

#ifndef _WIN32
// The fields as mktime normalises them and localtime gives them back, in
// the form of a time text. Windows has no counterpart: its C runtime refuses
// years before 1970 and after 3000 and takes an Olson name in TZ for UTC with
// US daylight saving, the very faults the calendar arithmetic removes.
QString MktimeText(int year, int month, int day, int hour, int minute)
{
    std::tm calendar{};
    calendar.tm_year = year - 1900;
    calendar.tm_mon = month - 1;
    calendar.tm_mday = day;
    calendar.tm_hour = hour;
    calendar.tm_min = minute;
    calendar.tm_isdst = -1;
    const std::time_t value = std::mktime(&calendar);
    std::tm local{};
    if (value == static_cast<std::time_t>(-1) || !localtime_r(&value, &local))
        return QStringLiteral("(no time)");
    const qint64 localYear = qint64(local.tm_year) + 1900;
    return QString::asprintf("%s%04lld-%02d-%02d %02d:%02d:%02d",
                             localYear < 0 ? "-" : "",
                             qAbs(localYear),
                             local.tm_mon + 1,
                             local.tm_mday,
                             local.tm_hour,
                             local.tm_min,
                             local.tm_sec);
}

TEST(HistoryTimeTest, InChinasZoneMktimeGaveTheSameTexts)
{
    CScopedTimeZone zone("Asia/Shanghai");
    for (const CalendarCase& c : kCalendarCases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(MktimeText(c.year, c.month, c.day, c.hour, c.minute), QString::fromLatin1(c.expected));
    }
}
#endif

// The texts depend on no zone: not on TZ as glibc reads it (New York's
// spring-forward hour, Berlin's), nor as the Windows C runtime misreads it,
// nor on the system's zone when TZ is unset.
TEST(HistoryTimeTest, TextsAreCalendarArithmeticWhateverTheZone)
{
    for (const char* tz : {"Asia/Shanghai",
                           "America/New_York",
                           "Europe/Berlin",
                           "XST-1XDT,M3.5.0/2:30,M10.5.0/3:30",
                           static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(tz ? tz : "TZ unset");
        CScopedTimeZone zone(tz);
        for (const CalendarCase& c : kCalendarCases) {
            SCOPED_TRACE(c.expected);
            EXPECT_EQ(TimeText(c.year, c.month, c.day, c.hour, c.minute), QString::fromLatin1(c.expected));
        }
    }
}

// What counts as a history time, the same on every platform.
TEST(HistoryTimeTest, HistoryTimeTextsAreReadOrRefused)
{
    struct Case
    {
        const char* text;
        const char* expected; // nullptr: no valid time
    };
    const Case cases[] = {
        {"2019年3月5日8时7分", "2019-03-05 08:07:00"},
        {"2019年3月5日8时7分30秒", "2019-03-05 08:07:00"},
        {" 2019年 +3月\t5日 8时 -0分", "2019-03-05 08:00:00"},
        {"2019年3月10日2时38分", "2019-03-10 02:38:00"},
        {"2021年2月30日10时0分", "2021-03-02 10:00:00"},
        {"2021年4月31日23时59分", "2021-05-01 23:59:00"},
        {"2021年12月31日23时59分", "2021-12-31 23:59:00"},
        {"2019年2月29日0时0分", "2019-03-01 00:00:00"},
        {"1900年2月29日0时0分", "1900-03-01 00:00:00"},
        {"2000年2月29日0时0分", "2000-02-29 00:00:00"},
        {"1900年1月1日0时0分", "1900-01-01 00:00:00"},
        {"1969年12月31日23时59分", "1969-12-31 23:59:00"},
        {"3001年1月1日0时0分", "3001-01-01 00:00:00"},
        {"9999年12月31日23时59分", "9999-12-31 23:59:00"},
        {"2147483647年12月31日23时59分", "2147483647-12-31 23:59:00"},
        {"1899年12月31日23时59分", nullptr},
        {"-2019年3月5日8时7分", nullptr},
        {"2147483648年1月1日0时0分", nullptr},
        {"2019年0月5日8时7分", nullptr},
        {"2019年13月5日8时7分", nullptr},
        {"2019年3月0日8时7分", nullptr},
        {"2019年3月32日8时7分", nullptr},
        {"2019年3月5日-1时7分", nullptr},
        {"2019年3月5日24时0分", nullptr},
        {"2019年3月5日8时-1分", nullptr},
        {"2019年3月5日8时60分", nullptr},
        {"2019-03-05 08:07:00", nullptr},
        {"2019年3月5日8时", nullptr},
        {"2019年3月5日8分7时", nullptr},
        {"", nullptr},
    };
    for (const char* tz : {"Asia/Shanghai", "America/New_York"}) {
        CScopedTimeZone zone(tz);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            struct_time_text text;
            const bool valid = ConvertHistoryTime(c.text, text);
            EXPECT_EQ(valid, c.expected != nullptr);
            if (valid && c.expected)
                EXPECT_EQ(text.View(), std::string_view(c.expected));
        }
    }
    struct_time_text text;
    EXPECT_FALSE(ConvertHistoryTime(nullptr, text));
}
} // namespace
