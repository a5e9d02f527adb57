/*
 * Tries flock without blocking, repeats it after a signal, and tells a held lock from other
 * errors.
 */
#include "platform/ExclusiveLock_posix.h"

#include <cerrno>
#include <sys/file.h>

LockAnswer LockExclusively(int fd)
{
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return LockAnswer::Taken;
    return errno == EWOULDBLOCK ? LockAnswer::HeldElsewhere : LockAnswer::Failed;
}
