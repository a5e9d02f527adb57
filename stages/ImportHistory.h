#pragma once

#include "stages/DeviceInfo.h"
#include "stages/ResumeJournal.h"
#include "stages/RunObserver.h"

#include <QString>

class CDBOperator;

// Streams every device's source history and alarm tables into its device
// history table in `history`. With no device list the devices are read from
// `config`'s machinfo. Appends message 127 (each device's tag with the number
// of its history rows left out for their time), when there are such rows,
// then message 124 (the imported tags) or 125 to `result`. Tells `observer`
// where it is and, per device whose tables it read, the rows read, written
// and skipped. Returns false when a query or a batch fails.
// With a journal, each source table whose last batch committed is recorded in
// it, and a table that an interrupted run completed is not read again (its
// rows are there; its skipped rows still count for 127). A table it did not
// complete is read again from its first row: the rows are replaced by time,
// history before alarms, so the table ends as one reading would leave it.
// The journal also keeps the rows each target table held before the
// migration first wrote to it. A record the journal cannot write stops the
// import before its next write (false).
bool ImportHistory(CDBOperator& source,
                   CDBOperator& history,
                   const DeviceList* devices,
                   QString& result,
                   CDBOperator* config,
                   CRunObserver& observer = NoRunObserver(),
                   IResumeJournal* journal = nullptr);

// Makes sure the device history table of `tag` exists in the file at `path`,
// over a short-lived connection of its own whose errors become tray notices.
// Returns CheckTable's result, or -1 when the file cannot be opened.
int EnsureHistoryTable(const QString& path, const QString& tag);
