#include "platform/SingleInstanceGuard.h"

#include <windows.h>

// The guard is the named mutex itself, in the session's namespace, where the
// monitoring system creates it too. The folder applies to lock files only.
CSingleInstanceGuard::CSingleInstanceGuard(const QString& name, const QString&)
{
    m_hMutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(name.utf16()));
    m_bValid = m_hMutex != nullptr;
    m_bAlreadyExisted = m_bValid && GetLastError() == ERROR_ALREADY_EXISTS;
    if (m_bAlreadyExisted) {
        // A guard that did not win lets go at once: kept open, its handle
        // would keep the mutex alive after the winner ends and refuse the
        // next copy for no one.
        CloseHandle(m_hMutex);
        m_hMutex = nullptr;
    }
}

CSingleInstanceGuard::~CSingleInstanceGuard()
{
    if (m_hMutex)
        CloseHandle(m_hMutex);
}
