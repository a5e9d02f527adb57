/*
 * Runs SHA-256 compression over whole 64-byte blocks, with the processor's SHA instructions when
 * they are present and through the portable routine otherwise. The entry point chooses the path;
 * both take the same arguments and update the caller's state in place. The accelerated path
 * reorders the eight state words once on entry and once on exit, so the block loop itself needs no
 * reordering.
 */
#include "platform/Sha256Blocks.h"

#include <immintrin.h>

namespace
{
// The state is kept as the two halves the SHA instructions work on (ABEF and
// CDGH); each group of four rounds extends the message schedule by four words
// from the four groups before it.
__attribute__((target("sha,sse4.1,ssse3"))) void
Sha256BlocksWithSha(std::uint32_t state[8], const unsigned char* data, std::size_t blocks)
{
    // Reverses the bytes within each 32-bit word: SHA-256 reads its message words big-endian, the
    // processor loads them little-endian.
    const __m128i mask = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0])), 0xB1);
    __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4])), 0x1B);
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abef = state0;
        const __m128i cdgh = state1;
        __m128i w[4];
        for (int g = 0; g < 16; ++g) {
            // A ring of four groups: from g = 4 on, this slot still holds the words of sixteen
            // positions back, which the schedule needs before they are overwritten.
            __m128i& group = w[g & 3];
            if (g < 4) {
                group = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), mask);
            } else {
                const __m128i& prev1 = w[(g - 1) & 3];
                const __m128i& prev2 = w[(g - 2) & 3];
                const __m128i partial =
                    _mm_add_epi32(_mm_sha256msg1_epu32(group, w[(g - 3) & 3]), _mm_alignr_epi8(prev1, prev2, 4));
                group = _mm_sha256msg2_epu32(partial, prev1);
            }
            __m128i msg = _mm_add_epi32(group, _mm_load_si128(reinterpret_cast<const __m128i*>(&kSha256Rounds[4 * g])));
            state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
            // Each call does two rounds with the low two words of msg, so the upper two move down.
            // The halves swap roles between the calls and are back in place after the second.
            msg = _mm_shuffle_epi32(msg, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
        }
        state0 = _mm_add_epi32(state0, abef);
        state1 = _mm_add_epi32(state1, cdgh);
    }
    // Undoes the entry shuffles, back to a..d and e..h.
    tmp = _mm_shuffle_epi32(state0, 0x1B);
    state1 = _mm_shuffle_epi32(state1, 0xB1);
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);
    state1 = _mm_alignr_epi8(state1, tmp, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
}
} // namespace

void Sha256Blocks(std::uint32_t state[8], const unsigned char* data, std::size_t blocks)
{
    // The SHA extensions with the SSE4.1 and SSSE3 shuffles the rounds use.
    static const bool has =
        __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3");
    if (has)
        Sha256BlocksWithSha(state, data, blocks);
    else
        Sha256BlocksPortable(state, data, blocks);
}
