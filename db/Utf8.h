#pragma once

#include <QByteArray>
#include <QString>

#include <string_view>

// UTF-16 to zero-terminated UTF-8 and back; the only conversions at the
// SQLite interface.
QByteArray ToUtf8(const QString& text);
QString FromUtf8(const char* text);

// The bytes of ToUtf8(FromUtf8(text)) (nullptr: empty): the text itself when
// the round trip would not change it, as with any well-formed UTF-8, else
// the converted text, kept in `buffer`. Valid while both are.
std::string_view SameAsUtf16RoundTrip(const char* text, QByteArray& buffer);
