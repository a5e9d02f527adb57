#include "stages/ImportHistory.h"

#include "db/DBOperator.h"
#include "db/DBSqlite3.h"
#include "db/DatabaseQueries.h"
#include "db/Recordset.h"
#include "db/SqlText.h"
#include "db/Utf8.h"
#include "messages/Messages.h"
#include "messages/RunLog.h"
#include "stages/HistoryPipeline.h"
#include "stages/HistoryTransfer.h"
#include "stages/RunObserver.h"
#include "stages/StatementBatch.h"
#include "stages/TextConvert.h"

#include <QStringList>

#include <chrono>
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

// The largest rowid of a source table: cheap, and an upper bound of its rows
// unless rows were deleted and added again; 0 when unknown or missing.
qint64 EstimateRows(CDBOperator& source, const QString& table)
{
    return qMax<qint64>(0, LargestRowid(source, table));
}

qint64 CountRows(CDBOperator& db, const QString& table)
{
    return QueryNumber(db, QStringLiteral("select count(*) from ") + SqlIdentifier(table) + QLatin1Char(';'));
}

// Where the history import is, told to the observer at most a few times a
// second: the clock is read once per thousand rows or so, so it costs
// nothing beside a row's conversion.
class CProgressTicker
{
public:
    explicit CProgressTicker(CRunObserver& observer) : m_observer(observer) {}

    struct_history_progress m_state;

    void Rows(qint64 rows)
    {
        const qint64 before = m_state.rows_done;
        m_state.rows_done += rows;
        if (before >> 10 != m_state.rows_done >> 10)
            Tell(false);
    }
    // `always` tells even when the last event was a moment ago.
    void Tell(bool always)
    {
        const auto now = std::chrono::steady_clock::now();
        if (!always && m_bTold && now - m_last < std::chrono::milliseconds(250))
            return;
        m_bTold = true;
        m_last = now;
        m_observer.OnHistoryProgress(m_state);
    }

private:
    CRunObserver& m_observer;
    std::chrono::steady_clock::time_point m_last{};
    bool m_bTold = false;
};

// Streams one source table through `transfer` into the working record's
// batches and runs the last batch; `counts` receives what passed. Rows left
// out for their time are told in one run-log entry. False when the query or
// a batch fails.
bool TransferTable(CHistoryPipeline& pipeline,
                   const QString& table,
                   RowCallback transfer,
                   struct_history_work& work,
                   CProgressTicker& ticker,
                   struct_table_counts& counts)
{
    work.skipped_rows = 0;
    work.first_skipped_time.clear();
    // Only rows whose batch committed are written: a batch that failed was
    // rolled back, and what was pending when the reading failed never ran.
    struct_table_transfer done;
    counts.complete = pipeline.TransferTable(
        table, transfer, work, [&ticker](qint64 rows) { ticker.Rows(rows); }, done);
    counts.source_table = table;
    counts.read = done.read;
    counts.skipped = work.skipped_rows;
    if (work.skipped_rows > 0) {
        counts.first_skipped = work.first_skipped_time;
        WriteRunLog(kLogTag,
                    QStringLiteral("%1:%2条历史记录的时间无效,未导入,第一条的时间:%3")
                        .arg(table)
                        .arg(work.skipped_rows)
                        .arg(work.first_skipped_time));
    }
    counts.written = done.written;
    return counts.complete;
}

// Where one device's tables go, and the journal of the run.
struct struct_device_tables
{
    CDBOperator& source;
    CDBOperator& history;
    CHistoryPipeline& pipeline;
    CProgressTicker& ticker;
    CRunObserver& observer;
    IResumeJournal* journal; // nullptr: the run keeps no journal
    int device;              // the device's place in the device list
};

// Transfers one device's history table, then its alarm table, each unless
// the journal has it done. `listed` is set when the source holds either; the
// observer then hears of the device's counts, also when a transfer failed.
// `skipped` counts the history rows left out for their time. False when a
// transfer fails.
bool ImportDeviceHistory(const struct_device_tables& at, const struct_device_info& device, bool& listed, int& skipped)
{
    struct_history_work work;
    static_cast<struct_device_info&>(work) = device;
    work.history_db = &at.history;
    struct_device_history counts;
    counts.tag = device.tag;
    counts.target_table = MakeHistoryTableName(device.tag, HistoryTableKind::History);
    const QString historyTable = counts.target_table;
    const QString alarmTable = MakeHistoryTableName(device.tag, HistoryTableKind::Alarm);
    CProgressTicker& ticker = at.ticker;
    ticker.m_state.tag = device.tag;
    ticker.m_state.rows_done = 0;
    ticker.m_state.rows_estimate = EstimateRows(at.source, historyTable) + EstimateRows(at.source, alarmTable);
    ticker.Tell(ticker.m_state.device == 1);
    listed = false;
    bool ensured = false;
    const auto importTable = [&](const QString& table, RowCallback transfer, struct_table_counts& tableCounts) {
        const bool first = !listed;
        listed = true;
        const bool done = at.journal && at.journal->TableDone(at.device, table, counts.target_table, tableCounts);
        // Once per device: its alarm rows go into the same table.
        if (!done && !ensured) {
            EnsureHistoryTable(at.history.m_strPath, device.tag);
            ensured = true;
        }
        if (first) {
            counts.rows_before = CountRows(at.history, counts.target_table);
            // What the table held before the migration's first write to it,
            // also when an earlier run of it wrote there first.
            if (at.journal && !at.journal->RowsBefore(at.device, counts.target_table, counts.rows_before)) {
                tableCounts.complete = false;
                return false;
            }
        }
        if (done)
            return true;
        if (!TransferTable(at.pipeline, table, transfer, work, ticker, tableCounts))
            return false;
        return !at.journal || at.journal->RecordTableDone(at.device, counts.target_table, tableCounts);
    };
    bool ok = true;
    if (HasTable(at.source, historyTable).value_or(false))
        ok = importTable(historyTable, TransferHistoryRow, counts.history);
    // Alarm rows go into the device history table too, after the history
    // rows: an alarm row replaces a history row of the same time.
    if (HasTable(at.source, alarmTable).value_or(false)) {
        if (ok) {
            ok = importTable(alarmTable, TransferAlarmRow, counts.alarms);
        } else {
            // Never reached: named, nothing read, not complete.
            counts.alarms.source_table = alarmTable;
            counts.alarms.complete = false;
        }
    }
    if (!listed)
        return true;
    counts.rows_after = CountRows(at.history, counts.target_table);
    at.observer.OnDeviceHistory(counts);
    skipped = static_cast<int>(counts.history.skipped);
    return ok;
}
} // namespace

bool ImportHistory(CDBOperator& source,
                   CDBOperator& history,
                   const DeviceList* devices,
                   QString& result,
                   CDBOperator* config,
                   CRunObserver& observer,
                   IResumeJournal* journal)
{
    DeviceList targetDevices;
    if (!devices) {
        if (!config || !ReadTargetDevices(*config, targetDevices))
            return false;
        devices = &targetDevices;
    }
    QString imported;
    QString skippedRows; // tag(count) of each device with rows left out for their time
    CProgressTicker ticker(observer);
    CHistoryPipeline pipeline(source, history);
    ticker.m_state.devices = static_cast<int>(devices->size());
    for (size_t i = 0; i < devices->size(); ++i) {
        const struct_device_info& device = (*devices)[i];
        bool listed = false;
        int skipped = 0;
        ++ticker.m_state.device;
        if (!ImportDeviceHistory(
                {source, history, pipeline, ticker, observer, journal, static_cast<int>(i)}, device, listed, skipped))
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
    if (!devices->empty())
        ticker.Tell(true);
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
    const std::unique_ptr<CDBOperator> db =
        OpenDatabase(nullptr, path, kCreateWhenMissing, kCheckExistence, kShowMessage);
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
