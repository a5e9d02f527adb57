#include "db/CheckFunctions.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace
{
std::string_view ValueText(sqlite3_value* value)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text ? std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(value))) : std::string_view();
}

// The non-empty pieces of a ";" list, one after the other. ";" is one byte
// that no longer UTF-8 sequence contains.
class CPieces
{
public:
    explicit CPieces(std::string_view list) : m_rest(list) {}

    bool Next(std::string_view& piece)
    {
        const size_t from = m_rest.find_first_not_of(';');
        if (from == std::string_view::npos)
            return false;
        m_rest.remove_prefix(from);
        const size_t end = m_rest.find(';');
        piece = m_rest.substr(0, end);
        m_rest.remove_prefix(end == std::string_view::npos ? m_rest.size() : end);
        return true;
    }

private:
    std::string_view m_rest;
};

// scanf's "%d": white space, a sign, at least one digit, within an int.
bool ScanInt(std::string_view& text, long long& number)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool minus = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        minus = text[at++] == '-';
    const size_t digits = at;
    long long value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + (text[at++] - '0');
        if (value > 2147483648LL)
            return false;
    }
    if (at == digits || value > (minus ? 2147483648LL : 2147483647LL))
        return false;
    number = minus ? -value : value;
    text.remove_prefix(at);
    return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back
// (H. Hinnant's algorithms); no time zone is involved.
long long DaysFromCivil(long long year, long long month, long long day)
{
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yoe = year - era * 400;
    const long long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(long long days, long long& year, long long& month, long long& day)
{
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = yoe + era * 400 + (month <= 2);
}

// Writes the decimal digits of `number` (not negative) at `at`, with leading
// zeros to at least `width` digits; returns the end.
char* AppendPadded(char* at, long long number, int width)
{
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    for (auto length = end - digits; length < width; ++length)
        *at++ = '0';
    std::memcpy(at, digits, static_cast<size_t>(end - digits));
    return at + (end - digits);
}

// Writes `separator` and the two decimal digits of `number` (0 to 99) at
// `at`; returns the end.
char* AppendTwoDigits(char* at, char separator, long long number)
{
    at[0] = separator;
    at[1] = static_cast<char>('0' + number / 10);
    at[2] = static_cast<char>('0' + number % 10);
    return at + 3;
}

void CheckTime(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    std::string_view text = ValueText(argv[0]);
    // Each mark is three bytes of UTF-8, compared as such without a call.
    static constexpr char marks[4][4] = {"年", "月", "日", "时"};
    long long field[5];
    for (int i = 0; i < 5; ++i) {
        if (!ScanInt(text, field[i]))
            return;
        if (i < 4) {
            if (text.size() < 3 || std::memcmp(text.data(), marks[i], 3) != 0)
                return;
            text.remove_prefix(3);
        }
    }
    const long long year = field[0], month = field[1], day = field[2], hour = field[3], minute = field[4];
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59)
        return;
    // A day past the month's end counts on into the next month; no month
    // ends before its 28th.
    long long y = year, m = month, d = day;
    if (day > 28)
        CivilFromDays(DaysFromCivil(year, month, 1) + day - 1, y, m, d);
    // "%04lld-%02lld-%02lld %02lld:%02lld:00" without printf, which was a
    // tenth of a check's time; every field but the year is below 100.
    char out[48];
    char* at = AppendPadded(out, y, 4);
    at = AppendTwoDigits(at, '-', m);
    at = AppendTwoDigits(at, '-', d);
    at = AppendTwoDigits(at, ' ', hour);
    at = AppendTwoDigits(at, ':', minute);
    std::memcpy(at, ":00", 3);
    sqlite3_result_text(context, out, static_cast<int>(at + 3 - out), SQLITE_TRANSIENT);
}

void CheckPairs(sqlite3_context* context, int, sqlite3_value** argv)
{
    const std::string_view channelList = ValueText(argv[0]);
    const std::string_view valueList = ValueText(argv[1]);
    CPieces channels{channelList};
    CPieces values{valueList};
    // Each pair takes a channel of at least one byte, its ":" and its value,
    // and a ";" before it: at most twice the channels and the values. A
    // usual text is built on the stack, which SQLite copies into the room it
    // keeps for the result from one row to the next.
    char local[1024];
    std::unique_ptr<char[]> large;
    const size_t most = 2 * channelList.size() + valueList.size();
    char* const out = most <= sizeof local ? local : (large = std::make_unique<char[]>(most)).get();
    char* at = out;
    std::string_view channel;
    std::string_view value;
    while (channels.Next(channel) && values.Next(value)) {
        if (at != out)
            *at++ = ';';
        std::memcpy(at, channel.data(), channel.size());
        at += channel.size();
        *at++ = ':';
        std::memcpy(at, value.data(), value.size());
        at += value.size();
    }
    sqlite3_result_text64(context, out, static_cast<sqlite3_uint64>(at - out), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void CheckPiece(sqlite3_context* context, int, sqlite3_value** argv)
{
    CPieces pieces{ValueText(argv[0])};
    const sqlite3_int64 wanted = sqlite3_value_int64(argv[1]);
    std::string_view piece;
    for (sqlite3_int64 i = 0; pieces.Next(piece); ++i) {
        if (i == wanted) {
            sqlite3_result_text(context, piece.data(), static_cast<int>(piece.size()), SQLITE_TRANSIENT);
            return;
        }
    }
}

// printf's "%.Nf" of a number, with a full stop whatever the locale.
void CheckFixed(sqlite3_context* context, int, sqlite3_value** argv)
{
    const double value = sqlite3_value_double(argv[0]);
    const int decimals = static_cast<int>(sqlite3_value_int64(argv[1]));
    if (decimals < 0 || decimals > 99)
        return;
    char out[512];
    const int n = std::snprintf(out, sizeof out, "%.*f", decimals, value);
    if (n < 0 || n >= static_cast<int>(sizeof out))
        return;
    std::string text(out, static_cast<size_t>(n));
    const std::string point = std::localeconv()->decimal_point;
    if (point != ".") {
        const size_t at = text.find(point);
        if (at != std::string::npos)
            text.replace(at, point.size(), ".");
    }
    sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// An integer within 32 bits as it is; NULL for any other value, which the
// caller reads the general way.
void CheckInt32(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_INTEGER)
        return;
    const sqlite3_int64 value = sqlite3_value_int64(argv[0]);
    sqlite3_result_int64(context, std::clamp<sqlite3_int64>(value, INT32_MIN, INT32_MAX));
}

void CheckPieceCount(sqlite3_context* context, int, sqlite3_value** argv)
{
    CPieces pieces{ValueText(argv[0])};
    std::string_view piece;
    sqlite3_int64 count = 0;
    while (pieces.Next(piece))
        ++count;
    sqlite3_result_int64(context, count);
}
} // namespace

int RegisterCheckFunctions(sqlite3* db)
{
    constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int code = sqlite3_create_function(db, "check_time", 1, kFlags, nullptr, CheckTime, nullptr, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_create_function(db, "check_pairs", 2, kFlags, nullptr, CheckPairs, nullptr, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_create_function(db, "check_piece", 2, kFlags, nullptr, CheckPiece, nullptr, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_create_function(db, "check_pieces", 1, kFlags, nullptr, CheckPieceCount, nullptr, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_create_function(db, "check_fixed", 2, kFlags, nullptr, CheckFixed, nullptr, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_create_function(db, "check_int32", 1, kFlags, nullptr, CheckInt32, nullptr, nullptr);
    return code;
}
