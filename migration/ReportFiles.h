#pragma once

#include "migration/MigrationReport.h"

#include <QString>

// Takes the default place of a run's report: Carrowick_report_<yyyyMMddHHmmss>.json
// (or another `prefix`) in the run-log folder (made when missing), with _2, _3 ... after the time
// when a report of that second is there already. The JSON file and its HTML
// page are created empty in one step each that fails for a name another
// process has taken, so that two runs of one second never share a report.
// When neither can be created for another reason, the name is returned as
// it is and the writing says why. Any thread.
QString TakeDefaultReportPath(const QDateTime& started, const QString& prefix = QStringLiteral("Carrowick_report_"));

// Gives up a name taken by TakeDefaultReportPath that a report could not be
// written to: removes whichever of its two files is still empty. Any thread.
void ReleaseReportPath(const QString& jsonPath);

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
