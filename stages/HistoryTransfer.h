#pragma once

#include "stages/DeviceInfo.h"

#include <QString>

#include <array>

enum class HistoryTableKind
{
    History, // prefix "h": the source history table and the target device history table
    Alarm,   // prefix "w": the source alarm table
};

// The local time text of one hour of history times, remembered so that the
// other rows of that hour need no calendar conversion of their own.
struct struct_local_hour
{
    int year = 0; // the history time's own fields that this hour was made for
    int month = 0;
    int day = 0;
    int hour = -1;      // -1: no hour remembered
    char16_t text[24];  // "YYYY-MM-DD HH:" of that hour
    qsizetype size = 0; // code units in text
};

// The working record of one device while its source tables are transferred:
// a copy of the device's record with history_db set, the tally of history rows
// left out, and buffers that the callbacks reuse from row to row. Owned by the
// history import; used by one thread.
struct struct_history_work : struct_device_info
{
    int skipped_rows = 0;          // history rows left out: their time gives no valid time text
    QString first_skipped_time;    // the time text of the first of them, as read
    QString history_head;          // "replace into <table> (...) values (" of history rows, made on first use
    QString alarm_head;            // the same for alarm rows
    std::array<QString, 7> values; // the current row's values, as UTF-16
    QString channel_data;          // the current row's channel data text
    struct_local_hour local_hour;  // the hour of the latest history time
};

// The table name of a device tag: the kind's prefix, then the tag with "-",
// ":" and "." replaced by "i", "s" and "t".
QString MakeHistoryTableName(const QString& tag, HistoryTableKind kind);

// Row callbacks over a source history or alarm table. The context is the
// device's working record (struct_history_work); each row becomes one row of
// the replace statement in its pending_sql, executed on its history_db once
// the batch is full. A history row whose time cannot be converted is left out and counted
// in the record. Return 0 to go on, -1 when a batch failed. The thread of the
// source's Execute.
int TransferHistoryRow(void* context, int columns, char** values, char** names);
int TransferAlarmRow(void* context, int columns, char** values, char** names);

// Ends the statement in the working record's pending_sql and runs it as one
// transaction on its history_db (nothing when it is empty); the text is
// emptied whatever the outcome. False when the execution failed (reported).
bool ExecuteHistoryBatch(struct_history_work& work);
