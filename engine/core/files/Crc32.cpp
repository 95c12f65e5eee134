// CRC-32 by folding 64 bytes at a time with carry-less multiplication; see Crc32.h.
#include "engine/core/files/Crc32.h"

#include <zlib.h>

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Only x86 builds define this; on any other target Crc32 hands every byte to zlib.
#define PELLWOOD_CRC_FOLDING 1
#endif

namespace TarnEngine
{

namespace
{

// When set, Crc32 skips the folding path and uses zlib for the whole input; a relaxed atomic is
// enough because it is only a switch read once per call.
std::atomic<bool> g_forcePortable{false};

uint32_t zlibCrc(uint32_t crc, const uint8_t* data, size_t length)
{
    while (length > 0)
    {
        // zlib's crc32 takes a uInt length, so long inputs go in slices of at most 2^30 bytes; a 3
        // GiB buffer, for example, takes three calls, each continuing the previous result.
        const uInt chunk = length > 0x40000000u ? 0x40000000u : uInt(length);
        crc = uint32_t(crc32(crc, data, chunk));
        data += chunk;
        length -= chunk;
    }
    return crc;
}

#ifdef PELLWOOD_CRC_FOLDING
// Folding constants of the reflected polynomial 0xEDB88320: x^(4*128+32),
// x^(4*128-32) mod P for folding four lanes, x^(128+32), x^(128-32) for one
// lane, x^64 for 128 to 64 bits, then P and mu for the Barrett reduction.
alignas(16) constexpr uint64_t kFold4[2] = {0x0154442bd4, 0x01c6e41596};
alignas(16) constexpr uint64_t kFold1[2] = {0x01751997d0, 0x00ccaa009e};
alignas(16) constexpr uint64_t kFold64[2] = {0x0163cd6124, 0x0000000000};
alignas(16) constexpr uint64_t kBarrett[2] = {0x01db710641, 0x01f7011641};

// `length` is a multiple of 16 and at least 64; `crc` is the inverted
// register (as zlib keeps it inside); returns the register likewise.
__attribute__((target("pclmul,sse4.1"))) uint32_t foldedCrc(uint32_t crc, const uint8_t* data, size_t length)
{
    __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 0x00));
    __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 0x10));
    __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 0x20));
    __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 0x30));
    // The incoming register is XORed into the low 32 bits of the first lane, which folds the
    // earlier CRC state into the first 16 data bytes.
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(int(crc)));
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold4));
    data += 64;
    length -= 64;
    // Each pass multiplies all four lanes forward by 64 bytes and XORs in the next 64 bytes, so
    // the four lanes always cover the most recent 64 bytes read.
    while (length >= 64)
    {
        const __m128i a = _mm_clmulepi64_si128(x1, k, 0x00);
        const __m128i b = _mm_clmulepi64_si128(x2, k, 0x00);
        const __m128i c = _mm_clmulepi64_si128(x3, k, 0x00);
        const __m128i d = _mm_clmulepi64_si128(x4, k, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k, 0x11);
        x2 = _mm_clmulepi64_si128(x2, k, 0x11);
        x3 = _mm_clmulepi64_si128(x3, k, 0x11);
        x4 = _mm_clmulepi64_si128(x4, k, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, a),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 0x00)));
        x2 = _mm_xor_si128(_mm_xor_si128(x2, b),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 0x10)));
        x3 = _mm_xor_si128(_mm_xor_si128(x3, c),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 0x20)));
        x4 = _mm_xor_si128(_mm_xor_si128(x4, d),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 0x30)));
        data += 64;
        length -= 64;
    }
    // Four lanes into one.
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
    // The lanes are merged in order: x1 is folded forward by 16 bytes into x2, then into x3, then
    // into x4.
    for (__m128i next : {x2, x3, x4})
    {
        const __m128i low = _mm_clmulepi64_si128(x1, k, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, next), low);
    }
    // Since length is a multiple of 16, this loop uses up all remaining input, one block per pass.
    while (length >= 16)
    {
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
        const __m128i low = _mm_clmulepi64_si128(x1, k, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, next), low);
        data += 16;
        length -= 16;
    }
    // 128 bits to 64.
    const __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i t = _mm_clmulepi64_si128(x1, k, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
    t = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, mask);
    x1 = _mm_clmulepi64_si128(x1, k, 0x00);
    x1 = _mm_xor_si128(x1, t);
    // Barrett reduction to 32 bits.
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
    t = _mm_and_si128(x1, mask);
    t = _mm_clmulepi64_si128(t, k, 0x10);
    t = _mm_and_si128(t, mask);
    t = _mm_clmulepi64_si128(t, k, 0x00);
    x1 = _mm_xor_si128(x1, t);
    // After the reduction, the 32-bit register sits in the second dword of x1.
    return uint32_t(_mm_extract_epi32(x1, 1));
}

bool canFold()
{
    // The CPU is queried once, and the static initialisation is thread-safe.
    static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return supported;
}
#endif

} // namespace

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t length)
{
#ifdef PELLWOOD_CRC_FOLDING
    if (length >= 64 && canFold() && !g_forcePortable.load(std::memory_order_relaxed))
    {
        // Folding covers the largest multiple of 16; for 100 bytes, 96 are folded and zlib
        // finishes the last 4, continuing from the folded result.
        const size_t folded = length & ~size_t(15);
        // zlib's crc32 value is the complement of the register foldedCrc works on, so inverting
        // before and after keeps the result interchangeable with zlib's.
        crc = ~foldedCrc(~crc, data, folded);
        data += folded;
        length -= folded;
    }
#endif
    // An input wholly consumed by folding, or an empty one, returns crc unchanged.
    return length > 0 ? zlibCrc(crc, data, length) : crc;
}

void Crc32ForcePortable(bool force)
{
    g_forcePortable.store(force, std::memory_order_relaxed);
}

} // namespace TarnEngine
