/*
 * A worker thread sleeps until a commit's page count or a waiting writer asks for a checkpoint,
 * then runs it with the mutex released. Requests and answers share one condition variable, hence
 * notify_all. Requests made during a checkpoint merge into one more run.
 */
#include "db/Checkpointer.h"

CCheckpointer::CCheckpointer(std::unique_ptr<CDBOperator> connection)
    : m_pConnection(std::move(connection)), m_thread([this] { Run(); })
{}

CCheckpointer::~CCheckpointer()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bStop = true;
    }
    m_wake.notify_all();
    // The worker uses the connection until it ends, so closing comes after the join.
    m_thread.join();
    m_pConnection->Close(1);
}

void CCheckpointer::LogGrew(int pages)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_nPages = pages;
        if (pages < kCheckpointPages)
            return;
        m_bWanted = true;
        ++m_nAsked;
    }
    m_wake.notify_all();
}

void CCheckpointer::BoundLog()
{
    std::unique_lock<std::mutex> guard(m_lock);
    if (m_nPages < kLogBoundPages)
        return;
    m_bWanted = true;
    const quint64 asked = ++m_nAsked;
    m_wake.notify_all();
    m_wake.wait(guard, [this, asked] { return m_nAnswered >= asked || m_bStop; });
    // Spares the next call a wait until LogGrew reports again.
    m_nPages = 0;
}

void CCheckpointer::Run()
{
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        m_wake.wait(guard, [this] { return m_bWanted || m_bStop; });
        if (m_bStop)
            return;
        m_bWanted = false;
        // Read before unlocking: if this run takes 5 and BoundLog then asks as 6, only the
        // following run releases it.
        const quint64 asked = m_nAsked;
        guard.unlock();
        // Like every connection it waits on a busy file; what it could not
        // copy, the next checkpoint copies.
        m_pConnection->Execute(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE);"));
        guard.lock();
        m_nAnswered = asked;
        m_wake.notify_all();
    }
}
