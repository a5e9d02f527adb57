#include "platform/SingleInstanceGuard.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

QString SingleInstanceName()
{
    // The name is this ASCII text read as UTF-16 little-endian, two bytes per
    // code unit; its terminating zero byte completes the last unit.
    static const char kAscii[] = "0x39bcc6bc, 0x3598, 0x45e8, 0x83, 0x7b, 0x29, 0xf8, 0x86, 0x3, 0xdd, 0xdc";
    QString name;
    for (size_t i = 0; i + 1 < sizeof kAscii; i += 2) {
        const auto low = static_cast<unsigned char>(kAscii[i]);
        const auto high = static_cast<unsigned char>(kAscii[i + 1]);
        name.append(QChar(static_cast<char16_t>(low | high << 8)));
    }
    return name;
}

#ifdef _WIN32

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

#else

namespace
{
QString LockFilePath(const QString& name, const QString& folder)
{
    QString dir = folder;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QString hex;
    for (const QChar unit : name)
        hex += QStringLiteral("%1").arg(unit.unicode(), 4, 16, QLatin1Char('0'));
    return dir + QLatin1Char('/') + hex;
}
} // namespace

CSingleInstanceGuard::CSingleInstanceGuard(const QString& name, const QString& folder)
{
    const QByteArray path = QFile::encodeName(LockFilePath(name, folder));
    // CLOEXEC: a program started from here must not inherit the lock.
    m_nFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_nFd < 0)
        return;
    // flock, not fcntl: its lock belongs to the open file, so two guards in one
    // process also see each other, and it is dropped when the process dies.
    int rc;
    do {
        rc = ::flock(m_nFd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m_bValid = true;
    } else if (errno == EWOULDBLOCK) {
        m_bValid = true;
        m_bAlreadyExisted = true;
    }
}

CSingleInstanceGuard::~CSingleInstanceGuard()
{
    // The lock file stays: removing it would race with a process about to lock it.
    if (m_nFd >= 0)
        ::close(m_nFd);
}

#endif
