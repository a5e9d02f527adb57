#pragma once

#include <QString>

// Reads sections of an INI file the way the Windows profile API returns them.
// The file is read when the reader is made; a missing file reads as empty.
// UTF-8 (with or without BOM), UTF-16 with a BOM, and GB18030 for a file
// without a BOM that is no UTF-8 are understood.
class CIniReader
{
public:
    explicit CIniReader(const QString& path);

    // The entries of section `name` (matched ignoring letter case) as
    // "key=value" lines, each as written, joined by CR LF. Comment lines
    // (first non-blank character ';') and blank lines are not entries. A missing
    // section gives an empty text.
    QString GetSection(const QString& name) const;

    // The value of `key` in section `name`, with the blanks around key and
    // value removed, or `fallback` when there is none.
    QString GetValue(const QString& name, const QString& key, const QString& fallback) const;

    // Why the file's text could not be read (the path and the line), or an
    // empty text. A file with a problem reads as empty.
    QString Problem() const;

private:
    QString m_strText;
    QString m_strProblem;
};
