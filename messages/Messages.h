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

// The id of the catalogue text that `text` was made from: the one whose
// literal parts, in order, `text` starts with and holds between the filled
// places (anything may follow, as lines added after it), the longest such
// when several fit. 0 when no catalogue text fits.
int CatalogueIdOf(const QString& text);
