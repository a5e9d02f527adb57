#pragma once

#include <QString>
#include <QStringList>

// Splits `text` at every character of `delimiters`. Runs of delimiters give no
// empty pieces and pieces are not trimmed: "a;;b;" gives a and b; an empty
// text or a lone delimiter gives none.
QStringList Split(const QString& text, const QString& delimiters);

// Text to integer: leading blanks skipped, an optional sign, then decimal
// digits up to the first other character; 0 without leading digits. Values
// beyond the 32-bit range saturate.
int TextToInt(const QString& text);

// TextToInt in 64 bits, the range of SQLite's integers and rowids; values
// beyond it saturate.
qint64 TextToInt64(const QString& text);

// Text to decimal: the longest numeric prefix (sign, digits, decimal point,
// digits, exponent) after leading blanks, in double precision; 0 without one.
double TextToDouble(const QString& text);
