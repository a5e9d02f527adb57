#include "db/SqlText.h"

namespace
{
QString Quoted(const QString& text, QChar quote)
{
    QString out;
    out.reserve(text.size() + 2);
    out.append(quote);
    for (QChar c : text) {
        out.append(c);
        if (c == quote)
            out.append(quote);
    }
    out.append(quote);
    return out;
}
} // namespace

QString SqlLiteral(const QString& text)
{
    return Quoted(text, QLatin1Char('\''));
}

QString SqlIdentifier(const QString& name)
{
    return Quoted(name, QLatin1Char('"'));
}

QString SqlBracketIdentifier(const QString& name)
{
    if (name.contains(QLatin1Char(']')))
        return SqlIdentifier(name);
    return QLatin1Char('[') + name + QLatin1Char(']');
}
