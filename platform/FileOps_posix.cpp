/*
 * The POSIX side of the file operations, built on stat, open, fsync and rename. Steps that change
 * file contents or names ask FileChangeAllowed first, so a test can make a chosen one fail.
 * WriteFileAtomically writes and flushes a partial file, renames it over the target, then flushes
 * the folder; that order keeps a crash from exposing a half-written file under the final name.
 */
#include "platform/FileOps.h"

#include "platform/FileChangeHook.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// Also used on folders, which can be opened for reading but not for writing; fsync accepts a
// read-only descriptor.
bool SyncFile(const QByteArray& path)
{
    if (!FileChangeAllowed(FileChange::Sync))
        return false;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Writes all of `bytes` to a new file at `path` and flushes it to disk.
bool WriteNewFile(const QByteArray& path, const QByteArray& bytes)
{
    // O_TRUNC empties a partial file left by an earlier attempt, so no old bytes can trail the new
    // ones.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = true;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        if (!FileChangeAllowed(FileChange::Write)) {
            ok = false;
            break;
        }
        // A write may take only part of the data: if 60 of 100 bytes go out, the next round starts
        // at offset 60 with 40 left.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // Interrupted before anything was written, so the same bytes are tried again; the hook is
        // asked again too.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes written counts as a failure, which keeps the loop from running forever.
        ok = n > 0;
        done += ok ? n : 0;
    }
    ok = ok && FileChangeAllowed(FileChange::Sync) && ::fsync(fd) == 0;
    // The close comes first in the condition so that the descriptor is released even after a
    // failure, and a failed close spoils the result.
    return ::close(fd) == 0 && ok;
}
} // namespace

bool FileExists(const QString& path)
{
    struct stat info;
    // stat follows links, so a link whose target is gone counts as absent.
    return !path.isEmpty() && ::stat(Native(path).constData(), &info) == 0;
}

bool IsWritableFile(const QString& path)
{
    return !path.isEmpty() && ::access(Native(path).constData(), W_OK) == 0;
}

bool IsReadableRegularFile(const QString& path)
{
    struct stat info;
    return !path.isEmpty() && ::stat(Native(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(Native(path).constData(), R_OK) == 0;
}

QString FileIdentity(const QString& path)
{
    struct stat info;
    if (path.isEmpty() || ::stat(Native(path).constData(), &info) != 0)
        return QString();
    return QStringLiteral("%1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino));
}

bool CreateNewFile(const QString& path)
{
    if (path.isEmpty() || !FileChangeAllowed(FileChange::Write))
        return false;
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only the name is claimed; the descriptor is closed straight away.
    return fd >= 0 && ::close(fd) == 0;
}

bool CreateDirectoryOneLevel(const QString& path)
{
    return !path.isEmpty() && ::mkdir(Native(path).constData(), 0777) == 0;
}

bool ReplaceFileAtomically(const QString& source, const QString& target)
{
    const QByteArray from = Native(source);
    // Flushed before the rename, so the target's name can't come to point at contents that are not
    // yet on disk.
    if (!SyncFile(from) || !FileChangeAllowed(FileChange::Rename))
        return false;
    return ::rename(from.constData(), Native(target).constData()) == 0;
}

bool RemoveFileIfExists(const QString& path)
{
    const QByteArray native = Native(path);
    // A vetoed removal still succeeds when there was nothing to remove.
    if (!FileChangeAllowed(FileChange::Remove))
        return !FileExists(path);
    // A file that is already gone counts as removed.
    return ::unlink(native.constData()) == 0 || errno == ENOENT;
}

QString PathLengthProblem(const QString& path)
{
    const QFileInfo file(path);
    // Measured in encoded bytes, not characters: in UTF-8 an accented letter can take two.
    const QByteArray name = Native(file.fileName());
    // The folder's file system says what it takes; 255 bytes where it cannot.
    const long nameMax = ::pathconf(Native(file.absolutePath()).constData(), _PC_NAME_MAX);
    const qsizetype limit = nameMax > 0 ? nameMax : 255;
    if (name.size() > limit)
        return QStringLiteral("the file name is %1 bytes long, the file system takes at most %2")
            .arg(name.size())
            .arg(limit);
    const qsizetype length = Native(file.absoluteFilePath()).size();
    // PATH_MAX includes the terminating null, so a length equal to it is already one byte too
    // long.
    if (length >= PATH_MAX)
        return QStringLiteral("the path is %1 bytes long, the system takes at most %2").arg(length).arg(PATH_MAX - 1);
    return QString();
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = Native(path);
    const QByteArray partial = Native(PartialFilePath(path));
    // The steps stop at the first failure, and the partial file is then removed directly, without
    // asking the hook.
    if (!WriteNewFile(partial, bytes) || !FileChangeAllowed(FileChange::Rename) ||
        ::rename(partial.constData(), target.constData()) != 0) {
        ::unlink(partial.constData());
        return false;
    }
    // The rename is durable only once the folder's entry is on disk too.
    return SyncFile(Native(QFileInfo(path).absolutePath()));
}

qint64 FileSystemAvailableBytes(const QString& folder)
{
    const QStorageInfo storage(folder);
    return storage.isValid() && storage.isReady() ? storage.bytesAvailable() : -1;
}
