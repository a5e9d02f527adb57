/*
 * Hashes a byte stream of unknown length by cutting it into 64-byte blocks for Sha256Blocks. Add
 * carries an incomplete block over in m_pending, which holds 0 to 63 bytes between calls, and
 * HexDigest pads that rest and finishes the state.
 */
#include "platform/Sha256Stream.h"

#include "platform/Sha256Blocks.h"

#include <algorithm>
#include <cstring>

CSha256Stream::CSha256Stream()
    : m_state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19},
      m_pending{}
{}

void CSha256Stream::Add(const char* data, std::size_t size)
{
    m_nTotal += size;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (m_nPending > 0) {
        const std::size_t take = std::min(size, sizeof m_pending - m_nPending);
        std::memcpy(m_pending + m_nPending, bytes, take);
        m_nPending += take;
        bytes += take;
        size -= take;
        // Still no full block: the input is used up and waits in m_pending.
        if (m_nPending < sizeof m_pending)
            return;
        Sha256Blocks(m_state, m_pending, 1);
        m_nPending = 0;
    }
    // Whole blocks go straight through; the rest waits for more.
    const std::size_t blocks = size / 64;
    Sha256Blocks(m_state, bytes, blocks);
    m_nPending = size - blocks * 64;
    std::memcpy(m_pending, bytes + blocks * 64, m_nPending);
}

QByteArray CSha256Stream::HexDigest()
{
    // The tail: the last bytes, a 1 bit, zeros, and the length in bits.
    unsigned char tail[128] = {};
    std::memcpy(tail, m_pending, m_nPending);
    tail[m_nPending] = 0x80;
    // The 0x80 byte and the eight length bytes need 9 places: 55 pending bytes still fit one
    // block, 56 make 65 and take two.
    const std::size_t tailBlocks = m_nPending + 9 > 64 ? 2 : 1;
    const std::uint64_t bits = m_nTotal * 8;
    // Big-endian, so the lowest byte of the length goes last.
    for (int i = 0; i < 8; ++i)
        tail[tailBlocks * 64 - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    Sha256Blocks(m_state, tail, tailBlocks);
    QByteArray digest(32, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<char>(m_state[i] >> (24 - 8 * j));
    }
    return digest.toHex();
}
