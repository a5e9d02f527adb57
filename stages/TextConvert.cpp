/*
 * Turns text into pieces and numbers without reporting errors: unusable input gives an empty list
 * or zero. The three number readers pass over leading blanks, take the longest prefix they
 * understand and ignore the rest, so "12abc" reads as 12. The 32-bit reader narrows the result of
 * the 64-bit one, so both share one digit loop and one rule for values that are too large.
 */
#include "stages/TextConvert.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || (c.unicode() >= 0x09 && c.unicode() <= 0x0D);
}

bool IsDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

qsizetype SkipBlanks(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text.at(i)))
        ++i;
    return i;
}
} // namespace

QStringList Split(const QString& text, const QString& delimiters)
{
    QStringList pieces;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && delimiters.contains(text.at(i)))
            ++i;
        const qsizetype start = i;
        while (i < n && !delimiters.contains(text.at(i)))
            ++i;
        if (i > start)
            pieces.append(text.mid(start, i - start));
    }
    return pieces;
}

qint64 TextToInt64(const QString& text)
{
    qsizetype i = SkipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // The magnitude of the most negative value; larger ones stay there.
    constexpr quint64 kLimit = quint64(std::numeric_limits<qint64>::max()) + 1;
    quint64 value = 0;
    // The test runs before the multiplication, so the unsigned value cannot wrap. With
    // 922337203685477580 read so far, a next digit 8 gives exactly kLimit, while 9 exceeds the
    // quotient and is set to kLimit. From there each further digit keeps it at kLimit.
    for (; i < text.size() && IsDigit(text.at(i)); ++i) {
        const quint64 digit = text.at(i).unicode() - '0';
        value = value > (kLimit - digit) / 10 ? kLimit : value * 10 + digit;
    }
    // kLimit has no positive counterpart in qint64, so it is mapped to the minimum instead of
    // being cast and negated.
    if (negative)
        return value == kLimit ? std::numeric_limits<qint64>::min() : -static_cast<qint64>(value);
    return static_cast<qint64>(std::min(value, kLimit - 1));
}

int TextToInt(const QString& text)
{
    return static_cast<int>(
        std::clamp<qint64>(TextToInt64(text), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

double TextToDouble(const QString& text)
{
    const qsizetype start = SkipBlanks(text);
    qsizetype i = start;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    qsizetype digits = 0;
    while (i < text.size() && IsDigit(text.at(i))) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < text.size() && IsDigit(text.at(i))) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;
    // The exponent counts only if a digit follows the letter and its optional sign. Otherwise end
    // stays before the letter: "2.5e+x" is read as 2.5.
    qsizetype end = i;
    if (i < text.size() && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        qsizetype e = i + 1;
        if (e < text.size() && (text.at(e) == QLatin1Char('+') || text.at(e) == QLatin1Char('-')))
            ++e;
        if (e < text.size() && IsDigit(text.at(e))) {
            while (e < text.size() && IsDigit(text.at(e)))
                ++e;
            end = e;
        }
    }
    bool ok = false;
    const double value = text.mid(start, end - start).toDouble(&ok);
    return ok ? value : 0.0;
}
