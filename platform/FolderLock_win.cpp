#include "platform/FolderLock.h"

#include "platform/FileOps.h"

#include <windows.h>

struct CFolderLock::Handle
{
    explicit Handle(HANDLE held) : mutex(held) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { CloseHandle(mutex); }

    HANDLE mutex;
};

CFolderLock::CFolderLock(const QString& folder)
{
    const QString identity = FileIdentity(folder);
    if (identity.isEmpty())
        return;
    // The global namespace: a run in another session counts as much.
    const QString name =
        QStringLiteral("Global\\Carrowick-folder-") + QString(identity).replace(QLatin1Char(':'), QLatin1Char('-'));
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(name.utf16()));
    const DWORD error = GetLastError();
    if (!mutex) {
        // Another user's run holds it and keeps others out of it.
        if (error == ERROR_ACCESS_DENIED)
            m_state = State::HeldElsewhere;
        return;
    }
    if (error != ERROR_ALREADY_EXISTS) {
        m_pHandle = std::make_unique<Handle>(mutex);
        m_state = State::Held;
        return;
    }
    // Kept open, the handle would keep the mutex alive after its holder ends.
    CloseHandle(mutex);
    m_state = State::HeldElsewhere;
}

CFolderLock::~CFolderLock() = default;
