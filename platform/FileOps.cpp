#include "platform/FileOps.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

bool SyncFile(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
} // namespace

bool FileExists(const QString& path)
{
    struct stat info;
    return !path.isEmpty() && ::stat(Native(path).constData(), &info) == 0;
}

bool CreateDirectoryOneLevel(const QString& path)
{
    return !path.isEmpty() && ::mkdir(Native(path).constData(), 0777) == 0;
}

bool CopyFileOverwrite(const QString& source, const QString& target)
{
    const QString partial = target + QStringLiteral(".partial");
    RemoveFileIfExists(partial);
    if (!QFile::copy(source, partial))
        return false;
    if (!ReplaceFileAtomically(partial, target)) {
        RemoveFileIfExists(partial);
        return false;
    }
    return true;
}

bool ReplaceFileAtomically(const QString& source, const QString& target)
{
    const QByteArray from = Native(source);
    if (!SyncFile(from))
        return false;
    return ::rename(from.constData(), Native(target).constData()) == 0;
}

bool RemoveFileIfExists(const QString& path)
{
    const QByteArray native = Native(path);
    return ::unlink(native.constData()) == 0 || errno == ENOENT;
}
