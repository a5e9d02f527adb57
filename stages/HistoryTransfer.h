#pragma once

#include <QString>

enum class HistoryTableKind
{
    History, // prefix "h": the source history table and the target device history table
    Alarm,   // prefix "w": the source alarm table
};

// The table name of a device tag: the kind's prefix, then the tag with "-",
// ":" and "." replaced by "i", "s" and "t".
QString MakeHistoryTableName(const QString& tag, HistoryTableKind kind);

// Row callbacks over a source history or alarm table. The context is the
// device's working record (struct_device_info); each row becomes one replace
// statement in its pending_sql, executed on its history_db once the batch is
// full. Return 0 to go on, -1 when a batch failed.
int TransferHistoryRow(void* context, int columns, char** values, char** names);
int TransferAlarmRow(void* context, int columns, char** values, char** names);
