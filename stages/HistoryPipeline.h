#pragma once

#include "db/DBOperator.h"
#include "stages/HistoryTransfer.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct struct_row_chunk;

// What one source table's transfer did.
struct struct_table_transfer
{
    qint64 read = 0;    // source rows read
    qint64 written = 0; // rows of the batches that committed
};

// Moves source tables into the target history database over two threads. A
// reader thread with a read-only connection of its own queries the source
// table and runs the row transfer on each row, which converts it and closes
// batches exactly as a single thread would; it hands the rows on in chunks
// through a short queue, so memory stays flat. The calling thread writes each
// batch as one statement that selects the queued rows, in one transaction,
// committed where the single thread would have committed it. The history
// database's log is checkpointed aside meanwhile. Messages are those the
// single thread would give, in its order, all on the calling thread; after a
// failure nothing more is written. One caller thread.
class CHistoryPipeline final : private IHistoryRowSink
{
public:
    CHistoryPipeline(CDBOperator& source, CDBOperator& history);
    ~CHistoryPipeline() override;
    CHistoryPipeline(const CHistoryPipeline&) = delete;
    CHistoryPipeline& operator=(const CHistoryPipeline&) = delete;

    // Streams source table `table` through `transfer` into `work`'s device
    // history table; `rowsRead` hears, now and then on the calling thread, how
    // many more rows were read. The table's last batch is on the disk when it
    // returns true. False when the query or a batch failed (reported).
    bool TransferTable(const QString& table,
                       RowCallback transfer,
                       struct_history_work& work,
                       const std::function<void(qint64)>& rowsRead,
                       struct_table_transfer& done);

private:
    class CBatchRows;

    bool RowEnded(struct_prepared_batch& batch, bool full) override;
    static int ReadRow(void* context, int columns, char** values, char** names);
    // The reader thread's work.
    void Read(const QString& table);
    // Queues the batch's stored rows; false when the writer has stopped.
    bool Hand(struct_prepared_batch& batch, bool batchEnd, bool remainder);
    // The writer's side of the queue: the next chunk (waiting for it), or
    // nullptr once the reader has ended and none is left; taking it.
    struct_row_chunk* WaitChunk(bool take);
    // Whether a chunk follows or the reader ended well; waits until either.
    bool ReadingEndsHere();
    void Recycle(struct_row_chunk* chunk);

    CDBOperator& m_source;
    CDBOperator& m_history;
    std::unique_ptr<CDBOperator> m_pReader; // the reader thread's connection, reports kept

    // Set up by TransferTable for the reader thread.
    RowCallback m_pfnTransfer = nullptr;
    struct_history_work* m_pWork = nullptr;
    qint64 m_nRead = 0;      // rows read (reader thread)
    qint64 m_nHanded = 0;    // of them, rows told in a chunk (reader thread)
    int m_nChunksHanded = 0; // chunks of the table so far (reader thread)

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<struct_row_chunk*> m_queue;                   // chunks for the writer, oldest first
    std::vector<std::unique_ptr<struct_row_chunk>> m_chunks; // every chunk made
    std::vector<struct_row_chunk*> m_free;                   // chunks to fill again
    bool m_bEnded = false;                                   // the reader's query has ended
    bool m_bReadFailed = false;                              // it failed
    std::atomic<bool> m_bStop{false};                        // the writer takes no more rows
    std::thread m_thread;
};
