#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// The SHA-256 of bytes that arrive piece by piece, through the processor's SHA
// instructions where it has them. A copy goes on from where the original
// stands: two streams that share their start hash it once. One thread at a
// time.
class CSha256Stream
{
public:
    CSha256Stream();

    void Add(const char* data, std::size_t size);
    void Add(const QByteArray& bytes) { Add(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

    // The digest of everything added, as 64 lower-case hexadecimal digits.
    // Ends the stream: nothing may be added afterwards.
    QByteArray HexDigest();

private:
    std::uint32_t m_state[8];    // the state between blocks
    unsigned char m_pending[64]; // the start of a block not yet complete
    std::size_t m_nPending = 0;  // bytes in m_pending
    std::uint64_t m_nTotal = 0;  // bytes added
};
