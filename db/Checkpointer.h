#pragma once

#include "db/DBOperator.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// Pages of the write-ahead log after which it is checkpointed: SQLite's own
// figure for its automatic checkpoint.
constexpr int kCheckpointPages = 1000;

// Pages of the log beyond which the writer waits for the checkpoints to catch
// up before its next transaction: the log can start again from its beginning
// only at a transaction that starts with every page of it in the file, which
// a writer that commits while the checkpoints run never sees.
constexpr int kLogBoundPages = 4000;

// Checkpoints a database's write-ahead log on a thread of its own, over a
// connection of its own, so that the committing connection goes on while the
// pages are copied into the file. The checkpoints are passive: they copy what
// no reader still needs and never wait for the writer.
class CCheckpointer
{
public:
    // Takes the connection (to the file whose log it checkpoints; its failures
    // are not worth a report: the next checkpoint does what one left undone).
    explicit CCheckpointer(std::unique_ptr<CDBOperator> connection);
    // Waits for a checkpoint under way, then closes the connection.
    ~CCheckpointer();
    CCheckpointer(const CCheckpointer&) = delete;
    CCheckpointer& operator=(const CCheckpointer&) = delete;

    // A commit left `pages` pages in the log: from kCheckpointPages on, a
    // checkpoint starts unless one is under way. Any thread; returns at once.
    void LogGrew(int pages);
    // Before a transaction, on the committing connection's thread: once the
    // log holds kLogBoundPages pages or more, waits for a checkpoint that
    // starts after the call, so that the transaction starts the log again.
    void BoundLog();

private:
    void Run();

    std::unique_ptr<CDBOperator> m_pConnection;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_bWanted = false; // a checkpoint is asked for
    bool m_bStop = false;
    int m_nPages = 0;        // pages of the log at the latest commit
    quint64 m_nAsked = 0;    // checkpoints asked for, all told
    quint64 m_nAnswered = 0; // of them, those a finished checkpoint started after
    std::thread m_thread;    // last: it starts once the rest is set up
};
