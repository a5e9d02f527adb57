#pragma once

#include <QString>
#include <QStringList>

// The message catalogue: the numbered texts that the tool shows or puts into
// the run result text. An id the catalogue does not hold gives an empty text.
QString LoadMessageText(int id);

// Fills a printf-style pattern: each conversion ("%s", "%d", "%08lx", ...) in
// turn takes the next argument, which the caller has already formatted; "%%"
// is a percent sign. Missing arguments are empty texts.
QString FormatText(const QString& pattern, const QStringList& args);

// LoadMessageText(id) filled with `args`.
QString FormatMessage(int id, const QStringList& args);
