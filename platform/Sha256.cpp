/*
 * Feeds the file to CSha256Stream in chunks of 1 MiB, so memory use does not grow with its size.
 */
#include "platform/Sha256.h"

#include "platform/Sha256Stream.h"

#include <QFile>

namespace
{
constexpr qint64 kChunk = 1 << 20; // bytes read at a time
} // namespace

QByteArray FileSha256(const QString& path, qint64& bytes)
{
    bytes = -1;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    CSha256Stream hash;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    qint64 total = 0;
    qint64 got = 0;
    while ((got = file.read(chunk.data(), kChunk)) > 0) {
        hash.Add(chunk.constData(), static_cast<std::size_t>(got));
        total += got;
    }
    // The loop ends on 0 at the end of the file and on -1 for a failed read, whose partial hash is
    // dropped.
    if (got < 0)
        return QByteArray();
    bytes = total;
    return hash.HexDigest();
}
