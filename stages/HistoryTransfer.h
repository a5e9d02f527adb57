#pragma once

#include "stages/DeviceInfo.h"
#include "stages/StatementBatch.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

enum class HistoryTableKind
{
    History, // prefix "h": the source history table and the target device history table
    Alarm,   // prefix "w": the source alarm table
};

// The columns of the latest query that a row callback saw: their names and
// the value slot each one fills (-1: not read).
struct struct_column_slots
{
    std::vector<std::string> names;
    std::vector<int> value_slots;
};

// Where the rows of a working record's batches go as each row ends.
class IHistoryRowSink
{
public:
    virtual ~IHistoryRowSink() = default;
    // A row of `batch` has ended; `full` when it closes the batch. False to
    // stop the source query (the rows cannot be written).
    virtual bool RowEnded(struct_prepared_batch& batch, bool full) = 0;
};

// The working record of one device while its source tables are transferred:
// a copy of the device's record with history_db set, the tally of history rows
// left out, the batches of rows on their way into the device history table,
// and buffers that the callbacks reuse from row to row. Owned by the history
// import for one device; used by one thread at a time.
struct struct_history_work : struct_device_info
{
    struct_history_work() = default;
    struct_history_work(const struct_history_work&) = delete;
    struct_history_work& operator=(const struct_history_work&) = delete;

    int skipped_rows = 0;                // history rows left out: their time gives no valid time text
    QString first_skipped_time;          // the time text of the first of them, as read
    struct_prepared_batch history_rows;  // rows of the history table, set up on first use
    struct_prepared_batch alarm_rows;    // rows of the alarm table, into the same device history table
    QString interval_text;               // the current row's interval, as UTF-16
    QByteArray channel_buffer;           // a non-ASCII channel number text, converted
    QByteArray value_buffer;             // a non-ASCII value text, converted
    std::string channel_data;            // the current row's channel data text, UTF-8
    struct_column_slots column_slots;    // the slots of the current table's columns
    IHistoryRowSink* row_sink = nullptr; // takes the rows; set while a table is transferred
};

// The table name of a device tag: the kind's prefix, then the tag with "-",
// ":" and "." replaced by "i", "s" and "t".
QString MakeHistoryTableName(const QString& tag, HistoryTableKind kind);

// Row callbacks over a source history or alarm table. The context is the
// device's working record (struct_history_work); each row's values join the
// batch of its kind, and its row_sink hears of each row's end and of the
// batch being full. A history row whose time cannot be converted is left out
// and counted in the record. Return 0 to go on, -1 when the sink stops the
// query. The thread of the source's Execute.
int TransferHistoryRow(void* context, int columns, char** values, char** names);
int TransferAlarmRow(void* context, int columns, char** values, char** names);
