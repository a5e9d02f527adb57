#include "platform/FileOps.h"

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
