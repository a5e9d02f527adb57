/*
 * Opens the folder, asks for an exclusive lock on the descriptor and keeps the descriptor in a
 * Handle only when the lock was taken, so destroying the object closes it.
 */
#include "platform/FolderLock.h"

#include "platform/ExclusiveLock_posix.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

struct CFolderLock::Handle
{
    explicit Handle(int folder) : fd(folder) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { ::close(fd); }

    int fd; // the open folder
};

CFolderLock::CFolderLock(const QString& folder)
{
    // CLOEXEC: a program started from here must not inherit the lock.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    const LockAnswer answer = LockExclusively(fd);
    if (answer == LockAnswer::Taken) {
        m_pHandle = std::make_unique<Handle>(fd);
        m_state = State::Held;
        return;
    }
    // Any other answer leaves m_state at Unavailable; in both cases no Handle owns the descriptor,
    // so it is closed here.
    if (answer == LockAnswer::HeldElsewhere)
        m_state = State::HeldElsewhere;
    ::close(fd);
}

CFolderLock::~CFolderLock() = default;
