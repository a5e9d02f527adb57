/*
 * The file operations that need no system calls of their own: comparing paths, copying with
 * progress, and asking for free space. A copy goes through a partial file beside the target, which
 * is renamed over it only when complete, and each write first asks the file change hook.
 */
#include "platform/FileOps.h"

#include "platform/FileChangeHook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{
std::function<qint64(const QString&)>& AvailableBytesOverride()
{
    static std::function<qint64(const QString&)> available;
    return available;
}
// The path with its folder's links resolved where the folder exists.
QString ResolvedPlace(const QString& path)
{
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return QDir::cleanPath((folder.isEmpty() ? file.absolutePath() : folder) + QLatin1Char('/') + file.fileName());
}
} // namespace

bool IsSameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const bool hasA = FileExists(a);
    // When just one of the two exists they can't be the same file, and the last line returns
    // false.
    const bool hasB = FileExists(b);
    if (hasA && hasB)
        return IsSameExistingFile(a, b);
    // Letter case counts as the same on every system: wrongly refusing a
    // name is harmless, wrongly accepting one is not.
    return !hasA && !hasB && ResolvedPlace(a).compare(ResolvedPlace(b), Qt::CaseInsensitive) == 0;
}

bool IsSameExistingFile(const QString& a, const QString& b)
{
    const QString identity = FileIdentity(a);
    return !identity.isEmpty() && identity == FileIdentity(b);
}

bool CopyFileContents(const QString& source, const QString& target, const CopyProgress& progress)
{
    QFile in(source);
    QFile out(target);
    // The source is opened first, so a missing source leaves the target untouched.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    bool ok = out.setPermissions(in.permissions());
    constexpr qint64 kChunk = 64 * 1024;
    const qint64 total = in.size();
    qint64 done = 0;
    if (progress)
        progress(done, total);
    while (ok && !in.atEnd()) {
        // A source of 150000 bytes is read as 65536, 65536 and 18928. An empty chunk before the
        // end means the read failed, and it ends the loop.
        const QByteArray chunk = in.read(kChunk);
        // Flushing each chunk hands it to the system at once, so a full disk stops the copy here
        // and progress is reported only for chunks that were written.
        ok =
            !chunk.isEmpty() && FileChangeAllowed(FileChange::Write) && out.write(chunk) == chunk.size() && out.flush();
        done += chunk.size();
        if (ok && progress)
            progress(done, total);
    }
    ok = ok && in.error() == QFileDevice::NoError;
    // Closed before its error is looked at, so that a failure while closing counts as well.
    out.close();
    return ok && out.error() == QFileDevice::NoError;
}

QString PartialFilePath(const QString& path)
{
    return path + QStringLiteral(".partial");
}

bool CopyFileOverwrite(const QString& source, const QString& target, const CopyProgress& progress)
{
    const QString partial = PartialFilePath(target);
    // Clears what an interrupted copy may have left under this name.
    RemoveFileIfExists(partial);
    if (!CopyFileContents(source, partial, progress)) {
        RemoveFileIfExists(partial);
        return false;
    }
    if (!ReplaceFileAtomically(partial, target)) {
        RemoveFileIfExists(partial);
        return false;
    }
    return true;
}

qint64 AvailableBytes(const QString& folder)
{
    if (const auto& available = AvailableBytesOverride())
        return available(folder);
    return FileSystemAvailableBytes(folder);
}

void SetAvailableBytesForTests(std::function<qint64(const QString&)> available)
{
    AvailableBytesOverride() = std::move(available);
}

std::function<qint64(const QString&)> AvailableBytesForTests()
{
    return AvailableBytesOverride();
}
