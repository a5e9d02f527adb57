#pragma once

#include "migration/MigrationReport.h"

#include <QByteArray>

// The report as one self-contained UTF-8 HTML page for people: Chinese
// labels, no scripts, no outside resources, laid out to print on A4. Any
// thread.
QByteArray ReportHtml(const MigrationReport& report);
