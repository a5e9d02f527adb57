#include "platform/FileOps.h"

#include "platform/FileChangeHook.h"

#include <QFile>
#include <QStorageInfo>

namespace
{
std::function<qint64(const QString&)>& AvailableBytesOverride()
{
    static std::function<qint64(const QString&)> available;
    return available;
}
} // namespace

bool CopyFileContents(const QString& source, const QString& target)
{
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    bool ok = out.setPermissions(in.permissions());
    constexpr qint64 kChunk = 64 * 1024;
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        ok =
            !chunk.isEmpty() && FileChangeAllowed(FileChange::Write) && out.write(chunk) == chunk.size() && out.flush();
    }
    ok = ok && in.error() == QFileDevice::NoError;
    out.close();
    return ok && out.error() == QFileDevice::NoError;
}

bool CopyFileOverwrite(const QString& source, const QString& target)
{
    const QString partial = target + QStringLiteral(".partial");
    RemoveFileIfExists(partial);
    if (!CopyFileContents(source, partial)) {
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
    const QStorageInfo storage(folder);
    return storage.isValid() && storage.isReady() ? storage.bytesAvailable() : -1;
}

void SetAvailableBytesForTests(std::function<qint64(const QString&)> available)
{
    AvailableBytesOverride() = std::move(available);
}
