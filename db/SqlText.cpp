#include "db/SqlText.h"

namespace
{
// Appends without reserving: a reserve per piece would defeat the geometric
// growth of a long statement text.
void AppendQuoted(QString& out, QStringView text, QChar quote)
{
    out.append(quote);
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(quote); at >= 0; at = text.indexOf(quote, from)) {
        out.append(text.mid(from, at + 1 - from));
        out.append(quote);
        from = at + 1;
    }
    out.append(text.mid(from));
    out.append(quote);
}

QString Quoted(const QString& text, QChar quote)
{
    QString out;
    out.reserve(text.size() + 2);
    AppendQuoted(out, text, quote);
    return out;
}
} // namespace

QString SqlLiteral(const QString& text)
{
    return Quoted(text, QLatin1Char('\''));
}

void AppendSqlLiteral(QString& sql, QStringView text)
{
    AppendQuoted(sql, text, QLatin1Char('\''));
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
