#include "stages/HistoryTime.h"

#include <charconv>
#include <limits>

namespace
{
// The marks after the first four numbers of a history time, as UTF-8.
constexpr std::string_view kTimeMarks[] = {"年", "月", "日", "时"};

constexpr qint64 kMinutesPerDay = 24 * 60;

// a / b rounded towards minus infinity, for b > 0.
qint64 FloorDiv(qint64 a, qint64 b)
{
    return a / b - (a % b < 0 ? 1 : 0);
}

// Days from 1970-01-01 to the given date (month 1 to 12, day counted on from
// the month's first even beyond its end), in the Gregorian calendar. The
// year is taken from March, so that a leap day is the last day of its year;
// 400 years are 146097 days.
qint64 DaysFromCivil(qint64 year, int month, qint64 day)
{
    const qint64 fromMarch = month <= 2 ? year - 1 : year;
    const qint64 era = FloorDiv(fromMarch, 400);
    const qint64 yearOfEra = fromMarch - era * 400;
    const qint64 dayOfYear = (153 * ((month + 9) % 12) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of DaysFromCivil for a day within its month.
void CivilFromDays(qint64 days, qint64& year, int& month, int& day)
{
    const qint64 shifted = days + 719468;
    const qint64 era = FloorDiv(shifted, 146097);
    const qint64 dayOfEra = shifted - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 monthFromMarch = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

void AppendChar(struct_time_text& text, char c)
{
    text.chars[text.size++] = c;
}

// `value` in decimal with at least `width` digits, after a "-" if negative.
void AppendNumber(struct_time_text& text, qint64 value, int width)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const char* from = digits;
    if (*from == '-')
        AppendChar(text, *from++);
    for (auto n = end - from; n < width; ++n)
        AppendChar(text, '0');
    for (; from != end; ++from)
        AppendChar(text, *from);
}

bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads a number as scanf's %d does: blanks skipped, an optional sign, at
// least one digit. False when there is none or it does not fit an int.
bool ReadNumber(const char*& at, int& value)
{
    while (IsBlank(*at))
        ++at;
    const bool negative = *at == '-';
    if (*at == '+' || *at == '-')
        ++at;
    const char* const digitsFrom = at;
    qint64 number = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
        if (number <= std::numeric_limits<int>::max())
            number = number * 10 + (*at - '0');
    }
    if (at == digitsFrom || number > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(negative ? -number : number);
    return true;
}
} // namespace

void MakeTimeText(int year, int month, int day, int hour, int minute, struct_time_text& out)
{
    const qint64 monthsFromJanuary = qint64(month) - 1;
    const qint64 yearsCarried = FloorDiv(monthsFromJanuary, 12);
    const int monthOfYear = static_cast<int>(monthsFromJanuary - yearsCarried * 12) + 1;
    const qint64 minutes =
        DaysFromCivil(year + yearsCarried, monthOfYear, day) * kMinutesPerDay + qint64(hour) * 60 + minute;
    const qint64 days = FloorDiv(minutes, kMinutesPerDay);
    const qint64 minuteOfDay = minutes - days * kMinutesPerDay;
    qint64 normalYear = 0;
    int normalMonth = 0;
    int normalDay = 0;
    CivilFromDays(days, normalYear, normalMonth, normalDay);
    out.size = 0;
    AppendNumber(out, normalYear, 4);
    AppendChar(out, '-');
    AppendNumber(out, normalMonth, 2);
    AppendChar(out, '-');
    AppendNumber(out, normalDay, 2);
    AppendChar(out, ' ');
    AppendNumber(out, minuteOfDay / 60, 2);
    AppendChar(out, ':');
    AppendNumber(out, minuteOfDay % 60, 2);
    AppendChar(out, ':');
    AppendNumber(out, 0, 2);
}

bool ConvertHistoryTime(const char* text, struct_time_text& out)
{
    if (!text)
        return false;
    int fields[5];
    const char* at = text;
    for (int i = 0; i < 5; ++i) {
        if (!ReadNumber(at, fields[i]))
            return false;
        if (i < 4) {
            if (std::string_view(at).substr(0, kTimeMarks[i].size()) != kTimeMarks[i])
                return false;
            at += kTimeMarks[i].size();
        }
    }
    const auto [year, month, day, hour, minute] = fields;
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59)
        return false;
    MakeTimeText(year, month, day, hour, minute, out);
    return true;
}
