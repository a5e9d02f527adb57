#include "stages/HistoryPipeline.h"

#include "db/DBSqlite3.h"
#include "db/SqlText.h"
#include "stages/StatementBatch.h"

#include <algorithm>
#include <utility>

// Rows of one batch on their way from the reader to the writer.
struct struct_row_chunk
{
    struct_prepared_batch* batch = nullptr; // the batch they belong to: its statement and values per row
    std::vector<struct_bound_value> values; // their values, row after row
    std::vector<std::string> texts;         // the texts the values point into
    int rows = 0;
    qint64 source_rows = 0; // source rows read since the previous chunk, left-out ones included
    qint64 read_total = 0;  // source rows read up to these
    int skipped_total = 0;  // history rows left out for their time up to these
    bool batch_end = false; // the batch rule closed the batch with the last of them
    bool remainder = false; // the table's last rows, handed once its query had ended
};

namespace
{
// Rows a chunk holds before it is handed on, and chunks the queue holds: the
// reader is never more than about ten thousand rows ahead. Each hand-over
// wakes a thread, so chunks are large; a table's first ones are small, so
// that the writer starts early.
constexpr int kChunkRows = 2048;
constexpr int kFirstChunkRows = 128;
constexpr size_t kQueueChunks = 4;
} // namespace

// The rows of one batch, as the writer's statement reads them: chunk after
// chunk until the one that closes the batch.
class CHistoryPipeline::CBatchRows final : public IBoundRows
{
public:
    CBatchRows(CHistoryPipeline& pipeline, int columns, const std::function<void(qint64)>& rowsRead)
        : m_pipeline(pipeline), m_nColumns(columns), m_pfnRowsRead(rowsRead)
    {}
    ~CBatchRows() override
    {
        // SQLite is done with both once the statement has ended.
        m_pipeline.Recycle(m_pPrevious);
        m_pipeline.Recycle(m_pChunk);
    }
    CBatchRows(const CBatchRows&) = delete;
    CBatchRows& operator=(const CBatchRows&) = delete;

    const struct_bound_value* NextRow() override
    {
        while (!m_pChunk || m_nRow == m_pChunk->rows) {
            if (m_pChunk && m_pChunk->batch_end) {
                m_bEnded = true;
                return nullptr;
            }
            if (!Advance())
                return nullptr;
        }
        return m_pChunk->values.data() + static_cast<size_t>(m_nRow++) * static_cast<size_t>(m_nColumns);
    }

    bool Abandoned() override
    {
        // A statement that failed still has to learn whether its batch would
        // have closed: a batch that never closes is not told as failing.
        while (!m_bEnded) {
            if (m_pChunk && m_pChunk->batch_end)
                m_bEnded = true;
            else if (!Advance())
                break;
        }
        return m_bAbandoned;
    }

    bool MustBeDurable() override { return m_pipeline.ReadingEndsHere(); }

    qint64 Rows() const { return m_nRows; }
    // The closing chunk of the batch, once the rows have ended and were not
    // abandoned.
    const struct_row_chunk& Closing() const { return *m_pChunk; }

private:
    bool Advance()
    {
        // The previous chunk's last values may still be in SQLite's hands
        // until the next row is read: one chunk more is kept.
        m_pipeline.Recycle(m_pPrevious);
        m_pPrevious = m_pChunk;
        m_pChunk = m_pipeline.WaitChunk(true);
        m_nRow = 0;
        if (!m_pChunk) {
            m_bEnded = true;
            m_bAbandoned = true;
            return false;
        }
        m_pfnRowsRead(m_pChunk->source_rows);
        m_nRows += m_pChunk->rows;
        return true;
    }

    CHistoryPipeline& m_pipeline;
    const int m_nColumns;
    const std::function<void(qint64)>& m_pfnRowsRead;
    struct_row_chunk* m_pChunk = nullptr;    // the chunk being read
    struct_row_chunk* m_pPrevious = nullptr; // the one before it
    int m_nRow = 0;                          // the next row of m_pChunk
    qint64 m_nRows = 0;                      // rows of the batch so far
    bool m_bEnded = false;
    bool m_bAbandoned = false; // the reader ended without closing the batch
};

CHistoryPipeline::CHistoryPipeline(CDBOperator& source, CDBOperator& history) : m_source(source), m_history(history)
{
    m_history.SetCheckpointAside(true);
}

CHistoryPipeline::~CHistoryPipeline()
{
    m_history.SetCheckpointAside(false);
}

int CHistoryPipeline::ReadRow(void* context, int columns, char** values, char** names)
{
    auto& pipeline = *static_cast<CHistoryPipeline*>(context);
    if (pipeline.m_bStop.load(std::memory_order_relaxed))
        return -1;
    ++pipeline.m_nRead;
    return pipeline.m_pfnTransfer(pipeline.m_pWork, columns, values, names);
}

bool CHistoryPipeline::RowEnded(struct_prepared_batch& batch, bool full)
{
    const int rows = std::min(kChunkRows, kFirstChunkRows << std::min(m_nChunksHanded, 4));
    if (full || batch.values.size() >= static_cast<size_t>(rows) * static_cast<size_t>(batch.columns))
        return Hand(batch, full, false);
    return true;
}

bool CHistoryPipeline::Hand(struct_prepared_batch& batch, bool batchEnd, bool remainder)
{
    struct_row_chunk* chunk = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_free.empty()) {
            m_chunks.push_back(std::make_unique<struct_row_chunk>());
            chunk = m_chunks.back().get();
        } else {
            chunk = m_free.back();
            m_free.pop_back();
        }
    }
    chunk->rows = TakeBatchRows(batch, chunk->values, chunk->texts);
    chunk->batch = &batch;
    chunk->batch_end = batchEnd;
    chunk->remainder = remainder;
    chunk->source_rows = m_nRead - m_nHanded;
    chunk->read_total = m_nRead;
    chunk->skipped_total = m_pWork->skipped_rows;
    m_nHanded = m_nRead;
    ++m_nChunksHanded;
    if (batchEnd)
        ClearPreparedBatch(batch);
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [this] { return m_queue.size() < kQueueChunks || m_bStop; });
    if (m_bStop) {
        m_free.push_back(chunk);
        return false;
    }
    m_queue.push_back(chunk);
    m_changed.notify_all();
    return true;
}

void CHistoryPipeline::Read(const QString& table)
{
    bool ok = m_pReader->Execute(QStringLiteral("select * from ") + SqlIdentifier(table) + QLatin1Char(';'),
                                 &CHistoryPipeline::ReadRow,
                                 this) != -1;
    // The table's last batch: its rows are in one of the two.
    for (struct_prepared_batch* batch : {&m_pWork->history_rows, &m_pWork->alarm_rows}) {
        if (ok && batch->rows > 0)
            ok = Hand(*batch, true, true);
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_bEnded = true;
    m_bReadFailed = !ok;
    m_changed.notify_all();
}

struct_row_chunk* CHistoryPipeline::WaitChunk(bool take)
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [this] { return !m_queue.empty() || m_bEnded; });
    if (m_queue.empty())
        return nullptr;
    struct_row_chunk* chunk = m_queue.front();
    if (take) {
        m_queue.pop_front();
        m_changed.notify_all();
    }
    return chunk;
}

bool CHistoryPipeline::ReadingEndsHere()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [this] { return !m_queue.empty() || m_bEnded; });
    return m_queue.empty() && !m_bReadFailed;
}

void CHistoryPipeline::Recycle(struct_row_chunk* chunk)
{
    if (!chunk)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_free.push_back(chunk);
}

bool CHistoryPipeline::TransferTable(const QString& table,
                                     RowCallback transfer,
                                     struct_history_work& work,
                                     const std::function<void(qint64)>& rowsRead,
                                     struct_table_transfer& done)
{
    done = {};
    m_pfnTransfer = transfer;
    m_pWork = &work;
    m_nRead = 0;
    m_nHanded = 0;
    m_nChunksHanded = 0;
    m_bEnded = false;
    m_bReadFailed = false;
    m_bStop = false;
    work.row_sink = this;
    if (!m_pReader) {
        m_pReader = m_source.OpenSecondConnection(true);
        // Its failures are told on this thread, once the writer has ended.
        m_pReader->m_nReportMode = 0;
    }
    m_pReader->m_keptReports.clear();
    m_thread = std::thread([this, table] { Read(table); });

    qint64 told = 0;
    const std::function<void(qint64)> tell = [&](qint64 rows) {
        told += rows;
        rowsRead(rows);
    };
    int statements[2] = {0, 0}; // of the history rows and of the alarm rows
    bool writeFailed = false;
    bool stoppedQuery = false; // the failed batch was closed while the query was still reading
    qint64 readBefore = 0;     // the rows read up to the failed batch's end
    int skippedBefore = 0;
    while (struct_row_chunk* first = WaitChunk(false)) {
        struct_prepared_batch& batch = *first->batch;
        CBatchRows rows(*this, batch.columns, tell);
        int& statement = statements[&batch == &work.alarm_rows ? 1 : 0];
        bool ok = true;
        if (statement <= 0) {
            // Compiled before its batch is known to close, so told only if it does.
            const int reportMode = m_history.m_nReportMode;
            m_history.m_nReportMode = 0;
            m_history.m_keptReports.clear();
            statement = m_history.PrepareStatement(batch.streamed_sql);
            m_history.m_nReportMode = reportMode;
            ok = statement > 0;
            const QStringList reports = std::exchange(m_history.m_keptReports, {});
            if (!ok && !rows.Abandoned()) {
                for (const QString& report : reports)
                    ReportError(&m_history, report);
            }
        }
        if (ok) {
            m_history.SetAutoTrans(1);
            ok = m_history.ExecuteStreamed(statement, batch.columns, rows) != -1;
        }
        if (!ok) {
            if (!rows.Abandoned()) {
                writeFailed = true;
                stoppedQuery = !rows.Closing().remainder;
                readBefore = rows.Closing().read_total;
                skippedBefore = rows.Closing().skipped_total;
            }
            break;
        }
        done.written += rows.Rows();
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bStop = true;
        m_changed.notify_all();
    }
    m_thread.join();
    for (struct_row_chunk* chunk : m_queue)
        m_free.push_back(chunk);
    m_queue.clear();
    work.row_sink = nullptr;
    // A query that stopped leaves the rest of a batch.
    ClearPreparedBatch(work.history_rows);
    ClearPreparedBatch(work.alarm_rows);
    for (const int statement : statements)
        m_history.ReleaseStatement(statement);
    rowsRead(m_nRead - told);
    done.read = m_nRead;
    if (writeFailed) {
        // As a single thread would have: the query stopped by the batch that
        // failed, having read no further.
        if (stoppedQuery) {
            done.read = readBefore;
            work.skipped_rows = skippedBefore;
            if (skippedBefore == 0)
                work.first_skipped_time.clear();
            ReportStoppedQuery(m_source);
        }
        return false;
    }
    if (m_bReadFailed) {
        for (const QString& report : m_pReader->m_keptReports)
            ReportError(&m_source, report);
        return false;
    }
    return true;
}
