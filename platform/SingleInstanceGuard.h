#pragma once

#include <QString>

#include <memory>

// The name of the guard that this tool and the monitoring system share: 37
// UTF-16 code units. Any thread.
QString SingleInstanceName();

// A machine-wide guard held by one process at a time per user, shared under
// `name` with every other process that uses the same name. The system releases
// it when the holding process ends, however it ends.
//
// On Windows it is the named mutex itself. Elsewhere it is an advisory lock on
// a file in /tmp whose name is the hex of the name's code units and the user
// id, so that every shell and session of one user finds the same guard
// whatever its environment says; the lock lives with the open file, so a
// crashed holder leaves nothing stale behind.
class CSingleInstanceGuard
{
public:
    // Creates the guard; `folder` replaces /tmp (tests). Errors, including a
    // lock file that another user owns, show in IsValid(). Any thread.
    explicit CSingleInstanceGuard(const QString& name = SingleInstanceName(), const QString& folder = QString());
    ~CSingleInstanceGuard();
    CSingleInstanceGuard(const CSingleInstanceGuard&) = delete;
    CSingleInstanceGuard& operator=(const CSingleInstanceGuard&) = delete;

    // Whether the guard could be created at all.
    bool IsValid() const { return m_bValid; }
    // Whether another holder had the guard at the moment of creation; this
    // object then does not hold it.
    bool AlreadyExisted() const { return m_bAlreadyExisted; }

private:
    // What the system holds for the guard: the mutex, or the open lock file.
    struct Handle;

    bool m_bValid = false;
    bool m_bAlreadyExisted = false;
    std::unique_ptr<Handle> m_pHandle; // released with the guard
};
