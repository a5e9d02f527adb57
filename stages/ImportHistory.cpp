#include "stages/ImportHistory.h"

#include "db/DBOperator.h"
#include "db/DBSqlite3.h"
#include "db/Recordset.h"
#include "db/SqlText.h"
#include "messages/Messages.h"
#include "messages/RunLog.h"
#include "stages/HistoryTransfer.h"
#include "stages/StatementBatch.h"
#include "stages/TextConvert.h"

#include <QStringList>

#include <vector>

namespace
{
const QString kLogTag = QStringLiteral("CCarrowickDlg::ImportHistory");

// The columns of a device history table, in order, and their field type codes.
const QString kHistoryColumnList =
    QStringLiteral("time, data, reason, status, his_interval, solve,solve_time, solve_user, lnglat, mars");
constexpr int kHistoryColumnTypes[] = {
    adBSTR, adVarChar, adVarChar, adBoolean, adInteger, adVarChar, adBSTR, adBSTR, adBSTR, adBSTR};

// The devices of a history-only import: the target's machinfo rows in query
// order. A row without a tag names no source table and is left out with a
// run-log entry. False when the query fails.
bool ReadTargetDevices(CDBOperator& config, DeviceList& devices)
{
    RecordsetPtr rows;
    const int found = config.OpenRecordset(QStringLiteral("select tag, col_interval from machinfo;"), rows);
    if (found == -1)
        return false;
    if (found == 0)
        return true;
    int row = 0;
    for (rows->MoveFirst(); !rows->IsEOF(); rows->MoveNext()) {
        ++row;
        const QVariant tag = rows->GetCollect(QStringLiteral("tag"));
        if (!tag.isValid()) {
            WriteRunLog(kLogTag, QStringLiteral("machinfo第%1行:tag为空,不导入历史数据").arg(row));
            continue;
        }
        const QVariant interval = rows->GetCollect(QStringLiteral("col_interval"));
        struct_device_info device;
        device.tag = ValueText(tag);
        device.col_interval = interval.isValid() ? TextToInt(ValueText(interval)) : 1;
        devices.push_back(device);
    }
    rows->Close();
    return true;
}

bool SourceHasTable(CDBOperator& source, const QString& name)
{
    return source.CheckTable(name, 0, 0, nullptr, nullptr, 1, 0) == 1;
}

// Streams one source table through `transfer` into the working record's
// batches and runs the last batch. Rows left out for their time are told in
// one run-log entry. False when the query or a batch fails.
bool TransferTable(CDBOperator& source, const QString& table, RowCallback transfer, struct_history_work& work)
{
    work.skipped_rows = 0;
    work.first_skipped_time.clear();
    const bool read =
        source.Execute(QStringLiteral("select * from ") + SqlIdentifier(table) + QLatin1Char(';'), transfer, &work) !=
        -1;
    if (work.skipped_rows > 0) {
        WriteRunLog(kLogTag,
                    QStringLiteral("%1:%2条历史记录的时间无效,未导入,第一条的时间:%3")
                        .arg(table)
                        .arg(work.skipped_rows)
                        .arg(work.first_skipped_time));
    }
    if (!read) {
        // What the failed query left unexecuted is not written.
        work.pending_sql.clear();
        return false;
    }
    return ExecuteHistoryBatch(work);
}

// Transfers one device's history table, then its alarm table. `listed` is
// set when the source holds either; `skipped` counts the rows left out for
// their time. False when a transfer fails.
bool ImportDeviceHistory(
    CDBOperator& source, CDBOperator& history, const struct_device_info& device, bool& listed, int& skipped)
{
    struct_history_work work;
    static_cast<struct_device_info&>(work) = device;
    work.history_db = &history;
    const QString historyTable = MakeHistoryTableName(device.tag, HistoryTableKind::History);
    const QString alarmTable = MakeHistoryTableName(device.tag, HistoryTableKind::Alarm);
    listed = false;
    skipped = 0;
    if (SourceHasTable(source, historyTable)) {
        listed = true;
        EnsureHistoryTable(history.m_strPath, device.tag);
        if (!TransferTable(source, historyTable, TransferHistoryRow, work))
            return false;
        skipped = work.skipped_rows;
    }
    if (SourceHasTable(source, alarmTable)) {
        // Alarm rows go into the device history table too.
        if (!listed)
            EnsureHistoryTable(history.m_strPath, device.tag);
        listed = true;
        if (!TransferTable(source, alarmTable, TransferAlarmRow, work))
            return false;
    }
    return true;
}
} // namespace

bool ImportHistory(
    CDBOperator& source, CDBOperator& history, const DeviceList* devices, QString& result, CDBOperator* config)
{
    PrepareLocalTimeConversion();
    DeviceList targetDevices;
    if (!devices) {
        if (!config || !ReadTargetDevices(*config, targetDevices))
            return false;
        devices = &targetDevices;
    }
    QString imported;
    QString skippedRows; // tag(count) of each device with rows left out for their time
    for (const struct_device_info& device : *devices) {
        bool listed = false;
        int skipped = 0;
        if (!ImportDeviceHistory(source, history, device, listed, skipped))
            return false;
        if (skipped > 0) {
            if (!skippedRows.isEmpty())
                skippedRows += QStringLiteral(", ");
            skippedRows += device.tag + QStringLiteral("(%1)").arg(skipped);
        }
        if (listed) {
            if (!imported.isEmpty())
                imported += QStringLiteral(", ");
            imported += device.tag;
        }
    }
    // Rows that were not imported are said on screen, not only in the log;
    // the 124/125 line stays last.
    if (!skippedRows.isEmpty())
        result += FormatMessage(127, {skippedRows}) + QStringLiteral("\r\n");
    result += imported.isEmpty() ? LoadMessageText(125) : FormatMessage(124, {imported});
    result += QStringLiteral("\r\n");
    return true;
}

int EnsureHistoryTable(const QString& path, const QString& tag)
{
    const std::unique_ptr<CDBOperator> db = OpenDatabase(nullptr, path, true, false, true);
    if (!db)
        return -1;
    db->m_nReportMode = 2;
    const QStringList names = Split(kHistoryColumnList, QStringLiteral(", "));
    std::vector<QByteArray> utf8;
    std::vector<const char*> columns;
    for (const QString& name : names)
        utf8.push_back(ToUtf8(name));
    for (const QByteArray& name : utf8)
        columns.push_back(name.constData());
    Q_ASSERT(columns.size() == std::size(kHistoryColumnTypes));
    return db->CheckTable(MakeHistoryTableName(tag, HistoryTableKind::History),
                          1,
                          static_cast<int>(columns.size()),
                          columns.data(),
                          kHistoryColumnTypes,
                          0,
                          1,
                          "time");
}
