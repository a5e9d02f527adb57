#pragma once

#include <cstddef>
#include <cstdint>

// The SHA-256 compression: runs `blocks` 64-byte blocks of `data` through
// `state` (the eight words a, b, ... h). Sha256Blocks() uses the processor's
// own instructions where it has them (one file per processor family) and
// Sha256BlocksPortable() otherwise, which is plain C++. Any thread.
void Sha256Blocks(std::uint32_t state[8], const unsigned char* data, std::size_t blocks);
void Sha256BlocksPortable(std::uint32_t state[8], const unsigned char* data, std::size_t blocks);

// The 64 round constants, aligned to 16 bytes.
extern const std::uint32_t kSha256Rounds[64];
