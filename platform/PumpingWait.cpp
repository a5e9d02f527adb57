/*
 * Alternates short waits of 10 with event dispatching, so that the calling thread keeps handling
 * its Qt events.
 */
#include "platform/PumpingWait.h"

#include "platform/AutoResetEvent.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <ctime>

bool PumpPendingEvents()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !QCoreApplication::instance())
        return false;
    return dispatcher->processEvents(QEventLoop::AllEvents);
}

bool WaitEventPumping(CAutoResetEvent& event)
{
    // Whole seconds are compared, so giving up needs a difference of 2: a start at 10.9 can end
    // from 12.0.
    const std::time_t start = std::time(nullptr);
    // With nothing to pump, the wait is handed over whole and the give-up test does not apply.
    if (!QAbstractEventDispatcher::instance() || !QCoreApplication::instance())
        return event.Take(-1);
    for (;;) {
        if (event.Take(10))
            return true;
        // The give-up test runs only when events arrived, as with a wait that
        // wakes for queued input.
        if (PumpPendingEvents() && std::time(nullptr) - start > 1)
            return false;
    }
}

void SleepMs(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}
