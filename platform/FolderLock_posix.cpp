#include "platform/FolderLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

CFolderLock::CFolderLock(const QString& folder)
{
    // CLOEXEC: a program started from here must not inherit the lock.
    m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    // flock, not fcntl: its lock belongs to the open folder, so two locks in
    // one process also see each other, and it is dropped when the process dies.
    int rc;
    do {
        rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m_state = State::Held;
        return;
    }
    if (errno == EWOULDBLOCK)
        m_state = State::HeldElsewhere;
    ::close(m_fd);
    m_fd = -1;
}

CFolderLock::~CFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
