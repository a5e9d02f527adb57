#pragma once

#include <QString>

// Tells the user on standard error where a report asked for went: its JSON
// `written` and the HTML page beside it, or, when `written` is empty, why it
// could not be written (`error`). Main thread.
void PrintReportOutcome(const QString& written, const QString& error);
