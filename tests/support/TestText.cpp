/*
 * Makes QString from UTF-8 literals and prints it in quotes.
 */
#include "support/TestText.h"

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
