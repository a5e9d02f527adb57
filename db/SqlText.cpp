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

// SQLite reads a statement only up to a NUL, so a NUL inside a literal would
// cut the statement short. A text that holds one is written as the quoted
// pieces between its NULs joined with char(0), in parentheses so that it
// stays one operand wherever a literal may stand.
void AppendLiteral(QString& out, QStringView text)
{
    const QChar nul(u'\0');
    if (!text.contains(nul)) {
        AppendQuoted(out, text, QLatin1Char('\''));
        return;
    }
    out.append(QLatin1Char('('));
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(nul); at >= 0; at = text.indexOf(nul, from)) {
        AppendQuoted(out, text.mid(from, at - from), QLatin1Char('\''));
        out.append(QLatin1String(" || char(0) || "));
        from = at + 1;
    }
    AppendQuoted(out, text.mid(from), QLatin1Char('\''));
    out.append(QLatin1Char(')'));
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
    QString out;
    out.reserve(text.size() + 2);
    AppendLiteral(out, text);
    return out;
}

void AppendSqlLiteral(QString& sql, QStringView text)
{
    AppendLiteral(sql, text);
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
