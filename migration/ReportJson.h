#pragma once

#include "migration/MigrationReport.h"

#include <QByteArray>

// The report as indented UTF-8 JSON, for scripts: keys tool, version,
// started, finished, seconds, source, target, cipher, result, channels,
// departments, devices, history. Unknown figures are null. Any thread.
QByteArray ReportJson(const MigrationReport& report);

// A time as ISO 8601 with its UTC offset, "2026-03-05T08:07:00+08:00".
QString IsoTimeWithOffset(const QDateTime& time);

// The JSON name of a device outcome: imported, existing, unsupported_type,
// unsupported_channel or skipped.
QString DeviceOutcomeName(DeviceOutcome outcome);
