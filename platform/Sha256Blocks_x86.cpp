/*
 * Runs SHA-256 over whole 64-byte blocks with the x86 SHA instructions and updates the caller's
 * state in place. The state is rearranged once on entry and put back once after the last block, so
 * a message can be hashed over several calls. Callers must get true from HasSha256Blocks first,
 * because Sha256Blocks does not check and the instructions fault on a processor that lacks them.
 */
#include "platform/Sha256Blocks.h"

#include <immintrin.h>

namespace
{
// The round constants.
alignas(16) const std::uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The state is kept as the two halves the SHA instructions work on (ABEF and
// CDGH); each group of four rounds extends the message schedule by four words
// from the four groups before it.
__attribute__((target("sha,sse4.1,ssse3"))) void
Sha256BlocksWithSha(std::uint32_t state[8], const unsigned char* data, std::size_t blocks)
{
    // Reverses the bytes within each 32-bit word, as SHA-256 reads big-endian words: bytes 61 62
    // 63 80 become 0x61626380.
    const __m128i mask = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // From the highest word down, tmp becomes CDAB and state1 EFGH. The align then joins AB with
    // EF, and the blend joins CD with GH.
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0])), 0xB1);
    __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4])), 0x1B);
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abef = state0;
        const __m128i cdgh = state1;
        __m128i w[4];
        for (int g = 0; g < 16; ++g) {
            // Four slots serve as a ring: group 5 overwrites group 1 in slot 1, while slots 2, 3
            // and 0 hold groups 2, 3 and 4.
            __m128i& group = w[g & 3];
            if (g < 4) {
                group = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), mask);
            } else {
                const __m128i& prev1 = w[(g - 1) & 3];
                const __m128i& prev2 = w[(g - 2) & 3];
                // The align picks the words seven back: for group 4 (words 16 to 19) it yields
                // words 9 to 12.
                const __m128i partial =
                    _mm_add_epi32(_mm_sha256msg1_epu32(group, w[(g - 3) & 3]), _mm_alignr_epi8(prev1, prev2, 4));
                group = _mm_sha256msg2_epu32(partial, prev1);
            }
            __m128i msg = _mm_add_epi32(group, _mm_load_si128(reinterpret_cast<const __m128i*>(&kK[4 * g])));
            // Each instruction does two rounds and returns the new ABEF, while the old ABEF serves
            // as the new CDGH. The operands therefore swap in the second call, and after four
            // rounds both names fit again.
            state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
            // The rounds read only the low two words of msg, so the upper two are moved down.
            msg = _mm_shuffle_epi32(msg, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
        }
        // SHA-256 adds the state from before the block to the result of its 64 rounds.
        state0 = _mm_add_epi32(state0, abef);
        state1 = _mm_add_epi32(state1, cdgh);
    }
    // Undoes the rearrangement, giving a to d in state0 and e to h in state1. With zero blocks the
    // state comes back unchanged.
    tmp = _mm_shuffle_epi32(state0, 0x1B);
    state1 = _mm_shuffle_epi32(state1, 0xB1);
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);
    state1 = _mm_alignr_epi8(state1, tmp, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
}
} // namespace

bool HasSha256Blocks()
{
    // The SHA extensions with the SSE4.1 and SSSE3 shuffles the rounds use.
    static const bool has =
        __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3");
    return has;
}

void Sha256Blocks(std::uint32_t state[8], const unsigned char* data, std::size_t blocks)
{
    Sha256BlocksWithSha(state, data, blocks);
}
