/*
 * Compares the SHA-256 code with Qt's own implementation at three levels: whole files, a stream
 * fed in pieces, and the block rounds underneath. The inputs are computed from fixed starting
 * values, so a failure repeats with the same bytes. Lengths and piece sizes are chosen around the
 * 64-byte block, where a partly filled block has to be kept, completed or padded.
 */
#include "platform/Sha256.h"
#include "platform/Sha256Blocks.h"
#include "platform/Sha256Stream.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>

namespace
{
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Sizes around the padding's edges (55, 56 and 64 bytes) and around the
// 1 MiB chunks the file is read in, so that every way a tail can fall is seen.
TEST(FileSha256, AgreesWithQtCoreForEveryWayTheTailFalls)
{
    const CTempDir dir;
    const QString path = dir.File(QStringLiteral("data"));
    quint32 state = 12345;
    // Padding adds at least 9 bytes, a marker and an 8-byte length. So 55 bytes fill one block
    // exactly (55 + 9 = 64) and 56 need a second; 119 and 120 are the same edge one block later.
    for (const qint64 size : {0,
                              1,
                              3,
                              55,
                              56,
                              57,
                              63,
                              64,
                              65,
                              119,
                              120,
                              128,
                              1000,
                              (1 << 20) - 1,
                              1 << 20,
                              (1 << 20) + 1,
                              (1 << 20) + 56,
                              3 * (1 << 20) + 17}) {
        SCOPED_TRACE(size);
        // May start uninitialised because the loop below sets every byte; for size 0 it does not
        // run and the file is empty.
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& c : bytes) {
            state = state * 1664525u + 1013904223u;
            // The top byte is used because the low bits of such a generator repeat after a few
            // steps. The unsigned arithmetic wraps by definition.
            c = static_cast<char>(state >> 24);
        }
        ASSERT_TRUE(WriteFile(path, bytes));
        qint64 read = 0;
        EXPECT_EQ(FileSha256(path, read), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        EXPECT_EQ(read, size);
    }
}

TEST(FileSha256, KnownDigestAndAFileThatCannotBeRead)
{
    const CTempDir dir;
    ASSERT_TRUE(WriteFile(dir.File(QStringLiteral("abc")), "abc"));
    qint64 read = 0;
    EXPECT_EQ(FileSha256(dir.File(QStringLiteral("abc")), read),
              QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(read, 3);
    EXPECT_TRUE(FileSha256(dir.File(QStringLiteral("missing")), read).isEmpty());
    // The count of 3 from the call before is overwritten, and -1 tells a failed read from an empty
    // file, which gives 0.
    EXPECT_EQ(read, -1);
    EXPECT_TRUE(FileSha256(dir.Path(), read).isEmpty()) << "a folder has no bytes to hash";
}
} // namespace

TEST(Sha256Stream, PiecesOfEverySizeGiveTheDigestOfTheWhole)
{
    QByteArray bytes;
    for (int i = 0; i < 1000; ++i)
        bytes.append(static_cast<char>(i * 7 + 3));
    const QByteArray whole = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    // Sizes below 64 build a block over several calls, 64 gives whole blocks, and 65 and 200 cross
    // block edges within a call. The last piece may be shorter: with 7, 142 pieces cover 994 bytes
    // and 6 remain.
    for (const int piece : {1, 7, 63, 64, 65, 200, 1000}) {
        SCOPED_TRACE(piece);
        CSha256Stream hash;
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            hash.Add(bytes.constData() + at, static_cast<std::size_t>(std::min<qsizetype>(piece, bytes.size() - at)));
        EXPECT_EQ(hash.HexDigest(), whole);
    }
    // Without any Add the digest must still be that of empty input, which is padding alone.
    CSha256Stream empty;
    EXPECT_EQ(empty.HexDigest(), QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha256).toHex());
}

TEST(Sha256Stream, ACopyGoesOnFromWhereTheOriginalStands)
{
    const QByteArray start(100, 'a');
    CSha256Stream first;
    first.Add(start);
    // 100 bytes are one block and 36 bytes over, so the copy needs the unfinished block as well as
    // the state. The two then continue with different bytes, which would show if they shared a
    // buffer.
    CSha256Stream second = first;
    first.Add(QByteArray("one"));
    second.Add(QByteArray("other"));
    EXPECT_EQ(first.HexDigest(), QCryptographicHash::hash(start + "one", QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(second.HexDigest(), QCryptographicHash::hash(start + "other", QCryptographicHash::Sha256).toHex());
}

// The plain C++ rounds, which processors without SHA instructions use, agree
// with the processor's own where it has them.
TEST(Sha256Blocks, ThePortableRoundsAgreeWithTheProcessorsOwn)
{
    unsigned char data[64 * 5];
    quint32 random = 99;
    for (unsigned char& byte : data) {
        random = random * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(random >> 24);
    }
    // Five blocks also check that the state left by one block is carried into the next.
    for (const std::size_t blocks : {std::size_t{1}, std::size_t{5}}) {
        // Both functions update the state in place, so each gets its own array with equal starting
        // values. Any values serve, as only the two results are compared.
        std::uint32_t portable[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        std::uint32_t own[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        Sha256BlocksPortable(portable, data, blocks);
        Sha256Blocks(own, data, blocks);
        EXPECT_TRUE(std::equal(std::begin(portable), std::end(portable), std::begin(own))) << blocks;
    }
}
