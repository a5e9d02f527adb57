#include "platform/SingleInstanceGuard.h"

#include <windows.h>

// The guard is the named mutex itself, in the session's namespace, where the
// monitoring system creates it too. The folder applies to lock files only.
struct CSingleInstanceGuard::Handle
{
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        if (mutex)
            CloseHandle(mutex);
    }

    HANDLE mutex = nullptr;
};

CSingleInstanceGuard::CSingleInstanceGuard(const QString& name, const QString&) : m_pHandle(std::make_unique<Handle>())
{
    HANDLE& mutex = m_pHandle->mutex;
    mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(name.utf16()));
    m_bValid = mutex != nullptr;
    m_bAlreadyExisted = m_bValid && GetLastError() == ERROR_ALREADY_EXISTS;
    if (m_bAlreadyExisted) {
        // A guard that did not win lets go at once: kept open, its handle
        // would keep the mutex alive after the winner ends and refuse the
        // next copy for no one.
        CloseHandle(mutex);
        mutex = nullptr;
    }
}

CSingleInstanceGuard::~CSingleInstanceGuard() = default;
