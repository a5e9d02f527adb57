#include "platform/SingleInstanceGuard.h"

#include <windows.h>

CSingleInstanceGuard::CSingleInstanceGuard(const QString& name, const QString&)
{
    m_hMutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(name.utf16()));
    m_bValid = m_hMutex != nullptr;
    m_bAlreadyExisted = m_bValid && GetLastError() == ERROR_ALREADY_EXISTS;
}

CSingleInstanceGuard::~CSingleInstanceGuard()
{
    if (m_hMutex)
        CloseHandle(m_hMutex);
}
