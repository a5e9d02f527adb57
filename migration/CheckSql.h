#pragma once

#include <QString>

// SQL operands with which the check reads source values as the import's
// rules read them.

// A value as text, an absent one as the empty text.
QString CheckTextOf(const QString& operand);

// A value's text read as an integer: blanks, a sign, the leading digits; 0
// without any; within 32 bits.
QString CheckIntOf(const QString& operand);

// The same within 64 bits, for ids.
QString CheckInt64Of(const QString& operand);
