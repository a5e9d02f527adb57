/*
 * A mutex guards the flag, and a wait condition wakes one waiter for each Set.
 */
#include "platform/AutoResetEvent.h"

#include <QDeadlineTimer>

CAutoResetEvent g_logLock(true);
CAutoResetEvent g_trayLock(true);

bool CAutoResetEvent::Take(int timeoutMs)
{
    QMutexLocker lock(&m_mutex);
    // One deadline covers the whole loop, so a wake-up that finds the flag already taken doesn't
    // restart the time-out.
    QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    while (!m_bSignalled) {
        if (!m_changed.wait(&m_mutex, deadline))
            break;
    }
    if (!m_bSignalled)
        return false;
    m_bSignalled = false;
    return true;
}

void CAutoResetEvent::Set()
{
    QMutexLocker lock(&m_mutex);
    m_bSignalled = true;
    m_changed.wakeOne();
}
