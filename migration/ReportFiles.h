#pragma once

#include "migration/MigrationReport.h"

#include <QString>

// The default place of a run's report: Carrowick_report_<yyyyMMddHHmmss>.json
// (or another `prefix`) in the run-log folder, with _2, _3 ... after the time
// when a report of that second is there already. Any thread.
QString DefaultReportPath(const QDateTime& started, const QString& prefix = QStringLiteral("Carrowick_report_"));

// The HTML page beside a report's JSON file: its name with the last suffix
// replaced by .html (added when there is none; a JSON path that already ends
// in .html gets a second one, so the two files never coincide).
QString ReportHtmlPath(const QString& jsonPath);

// Whether a report could be written at `jsonPath` (and its HTML page beside
// it) without opening anything: the folder exists and may be written, and
// neither path is a folder, a device, a pipe or a read-only file, and each
// of them, and the longer name it is first written under, fits the system's
// limits of a name and a path. False with the reason in `problem`. Any thread.
bool CanWriteReport(const QString& jsonPath, QString& problem);

// Writes the report's JSON to `jsonPath` and its HTML page to
// ReportHtmlPath(jsonPath), each into a temporary file renamed over the
// final name, so a half-written report never exists. False with the reason
// in `error` when either could not be written. Any thread.
bool WriteReportFiles(const MigrationReport& report, const QString& jsonPath, QString& error);

// The same for a report already rendered: `json` to `jsonPath`, `html` beside it.
bool WriteReportPair(const QString& jsonPath, const QByteArray& json, const QByteArray& html, QString& error);
