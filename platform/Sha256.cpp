#include "platform/Sha256.h"

#include "platform/Sha256Blocks.h"

#include <QCryptographicHash>
#include <QFile>

#include <cstring>

namespace
{
constexpr qint64 kChunk = 1 << 20; // bytes read at a time, a whole number of blocks

// The hash of the rest of `file` through the processor's instructions.
QByteArray HashWithBlocks(QFile& file, qint64& bytes)
{
    std::uint32_t state[8] = {
        0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    QByteArray chunk(kChunk, Qt::Uninitialized);
    qint64 total = 0;
    qint64 got = 0;
    // Whole chunks go straight through; the last, short one is padded below.
    while ((got = file.read(chunk.data(), kChunk)) == kChunk) {
        Sha256Blocks(state, reinterpret_cast<const unsigned char*>(chunk.constData()), kChunk / 64);
        total += got;
    }
    if (got < 0)
        return QByteArray();
    total += got;
    const auto full = static_cast<std::size_t>(got / 64);
    Sha256Blocks(state, reinterpret_cast<const unsigned char*>(chunk.constData()), full);
    // The tail: the last bytes, a 1 bit, zeros, and the length in bits.
    unsigned char tail[128] = {};
    const auto rest = static_cast<std::size_t>(got) - full * 64;
    std::memcpy(tail, chunk.constData() + full * 64, rest);
    tail[rest] = 0x80;
    const std::size_t tailBlocks = rest + 9 > 64 ? 2 : 1;
    const auto bits = static_cast<std::uint64_t>(total) * 8;
    for (int i = 0; i < 8; ++i)
        tail[tailBlocks * 64 - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    Sha256Blocks(state, tail, tailBlocks);
    QByteArray digest(32, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<char>(state[i] >> (24 - 8 * j));
    }
    bytes = total;
    return digest;
}
} // namespace

QByteArray FileSha256(const QString& path, qint64& bytes)
{
    bytes = -1;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    if (HasSha256Blocks())
        return HashWithBlocks(file, bytes).toHex();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QByteArray();
    bytes = file.size();
    return hash.result().toHex();
}
