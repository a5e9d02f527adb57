#pragma once

#include <QMutex>
#include <QWaitCondition>

// A Win32-style auto-reset event: Set() lets exactly one waiter through and
// the event resets itself when a wait takes it.
class CAutoResetEvent
{
public:
    explicit CAutoResetEvent(bool signalled) : m_bSignalled(signalled) {}
    CAutoResetEvent(const CAutoResetEvent&) = delete;
    CAutoResetEvent& operator=(const CAutoResetEvent&) = delete;

    // Takes the event if it is signalled within `timeoutMs` (negative: no
    // time-out). Returns whether it was taken. Any thread.
    bool Take(int timeoutMs);
    void Set();

private:
    QMutex m_mutex;
    QWaitCondition m_changed;
    bool m_bSignalled;
};

// The log lock and the tray lock, both signalled at program start.
extern CAutoResetEvent g_logLock;
extern CAutoResetEvent g_trayLock;
