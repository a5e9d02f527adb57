#pragma once

#include <QString>

// Every text that is written into SQL goes through these.

// A string literal: the text between single quotes, each quote doubled. A
// text that holds a NUL is written whole, as ('a' || char(0) || 'b').
QString SqlLiteral(const QString& text);

// Appends SqlLiteral(text) to `sql` without making the literal first, for
// statements built row by row.
void AppendSqlLiteral(QString& sql, QStringView text);

// A quoted identifier: the name between double quotes, each double quote
// doubled.
QString SqlIdentifier(const QString& name);

// A bracketed identifier, [name], as the create statements write them; a name
// that holds "]" cannot be bracketed and is written with SqlIdentifier.
QString SqlBracketIdentifier(const QString& name);
