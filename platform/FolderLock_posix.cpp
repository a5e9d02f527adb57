#include "platform/FolderLock.h"

#include "platform/ExclusiveLock_posix.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

CFolderLock::CFolderLock(const QString& folder)
{
    // CLOEXEC: a program started from here must not inherit the lock.
    m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    const LockAnswer answer = LockExclusively(m_fd);
    if (answer == LockAnswer::Taken) {
        m_state = State::Held;
        return;
    }
    if (answer == LockAnswer::HeldElsewhere)
        m_state = State::HeldElsewhere;
    ::close(m_fd);
    m_fd = -1;
}

CFolderLock::~CFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
