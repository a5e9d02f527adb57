#include "platform/SingleInstanceGuard.h"

#include "platform/ExclusiveLock_posix.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The system's temporary folder by its fixed name: TMPDIR and XDG_RUNTIME_DIR
// differ between a login shell, a desktop session and sudo, and a guard found
// through them would let each of those start a copy of its own.
constexpr char kGuardFolder[] = "/tmp";

QString LockFilePath(const QString& name, const QString& folder)
{
    const QString dir = folder.isEmpty() ? QString::fromLatin1(kGuardFolder) : folder;
    QString file;
    for (const QChar unit : name)
        file += QStringLiteral("%1").arg(unit.unicode(), 4, 16, QLatin1Char('0'));
    // One guard per user: another user's copy on the same machine is no conflict.
    file += QStringLiteral("-%1").arg(::getuid());
    return dir + QLatin1Char('/') + file;
}
} // namespace

struct CSingleInstanceGuard::Handle
{
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // The lock file stays: removing it would race with a process about to lock it.
    ~Handle()
    {
        if (fd >= 0)
            ::close(fd);
    }

    int fd = -1; // the open lock file
};

CSingleInstanceGuard::CSingleInstanceGuard(const QString& name, const QString& folder)
    : m_pHandle(std::make_unique<Handle>())
{
    int& fd = m_pHandle->fd;
    const QByteArray path = QFile::encodeName(LockFilePath(name, folder));
    // CLOEXEC: a program started from here must not inherit the lock.
    // NOFOLLOW and the owner test: in a folder every user can write to, a
    // file or link planted under our name must not become our lock.
    fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid())
        return;
    const LockAnswer answer = LockExclusively(fd);
    m_bValid = answer != LockAnswer::Failed;
    m_bAlreadyExisted = answer == LockAnswer::HeldElsewhere;
}

CSingleInstanceGuard::~CSingleInstanceGuard() = default;
