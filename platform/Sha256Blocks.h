#pragma once

#include <cstddef>
#include <cstdint>

// The SHA-256 compression in the processor's own instructions, one file per
// processor family. HasSha256Blocks() says whether this processor has them;
// Sha256Blocks() then runs `blocks` 64-byte blocks of `data` through `state`
// (the eight words a, b, ... h). Any thread.
bool HasSha256Blocks();
void Sha256Blocks(std::uint32_t state[8], const unsigned char* data, std::size_t blocks);
