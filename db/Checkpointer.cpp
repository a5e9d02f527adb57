#include "db/Checkpointer.h"

CCheckpointer::CCheckpointer(std::unique_ptr<CDBOperator> connection)
    : m_connection(std::move(connection)), m_thread([this] { Run(); })
{}

CCheckpointer::~CCheckpointer()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    m_connection->Close(1);
}

void CCheckpointer::LogGrew(int pages)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_pages = pages;
        if (pages < kCheckpointPages)
            return;
        m_wanted = true;
        ++m_asked;
    }
    m_wake.notify_all();
}

void CCheckpointer::BoundLog()
{
    std::unique_lock<std::mutex> guard(m_lock);
    if (m_pages < kLogBoundPages)
        return;
    m_wanted = true;
    const quint64 asked = ++m_asked;
    m_wake.notify_all();
    m_wake.wait(guard, [this, asked] { return m_answered >= asked || m_stop; });
    m_pages = 0;
}

void CCheckpointer::Run()
{
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        m_wake.wait(guard, [this] { return m_wanted || m_stop; });
        if (m_stop)
            return;
        m_wanted = false;
        const quint64 asked = m_asked;
        guard.unlock();
        // Like every connection it waits on a busy file; what it could not
        // copy, the next checkpoint copies.
        m_connection->Execute(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE);"));
        guard.lock();
        m_answered = asked;
        m_wake.notify_all();
    }
}
