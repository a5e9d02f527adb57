#pragma once

#include <QtGlobal>

#include <string_view>

// A history time text, "YYYY-MM-DD HH:MM:SS", held without an allocation.
struct struct_time_text
{
    char chars[40];
    qsizetype size = 0;

    std::string_view View() const { return std::string_view(chars, static_cast<size_t>(size)); }
};

// The time text of a calendar time with second 0 once every field has been
// carried into the next larger one, as mktime normalises a broken-down time:
// day 31 of a 30-day month is the first of the next month, month 13 is
// January of the next year, minute -1 is the last minute of the hour before.
// Calendar arithmetic alone, in the Gregorian calendar extended to every
// year: no zone, no daylight saving, no limit of a C runtime, so the text is
// the same on every machine whatever its clock settings. The year has at
// least four digits (after its sign). Any thread.
void MakeTimeText(int year, int month, int day, int hour, int minute, struct_time_text& out);

// Converts a history time "2019年3月5日8时7分" (blanks and a sign allowed
// before each number, anything after the fifth number ignored) to
// "2019-03-05 08:07:00" with MakeTimeText, which carries a day beyond the
// month's end into the next month. False, `out` unchanged, when the text does
// not hold the five numbers or one is out of range: a year before 1900, a
// month outside 1 to 12, a day outside 1 to 31, an hour outside 0 to 23 or a
// minute outside 0 to 59. Any thread.
bool ConvertHistoryTime(const char* text, struct_time_text& out);
