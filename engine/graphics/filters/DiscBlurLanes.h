// The register widths the disc blur's kernels are built for, each a struct of the same operations:
// the kernels (DiscBlurKernels.inl) are written once over these names.
//
// A step takes `Pixels` pixels, one 32-bit word each. A pixel's four bytes are kept as two words
// of two 16-bit lanes: the even word holds bytes 0 and 2, the odd word bytes 1 and 3. Splitting a
// pixel so is a mask and a shift, putting the halves together again a shift and two ors: no
// shuffles, and every lane does the same arithmetic at every width.
//
// Every operation carries its own target, so this header is compiled at the baseline everywhere and
// no inline function of a shared header is ever built for a wider processor than the one it runs
// on; a kernel may call them only from a function built for that width or a wider one.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define DISC_BLUR_LANES 1

#include <immintrin.h>

#include <cstdint>

namespace TarnEngine
{
namespace DiscBlurKernels
{

#define DiscBlurLane128Fn __attribute__((always_inline)) static inline
#define DiscBlurLane256Fn __attribute__((always_inline, target("avx2"))) static inline
#define DiscBlurLane512Fn                                                                                    \
    __attribute__((always_inline, target("avx2,avx512f,avx512bw,avx512vl"))) static inline

// 128 bits (SSE2): four pixels a step.
struct Lanes128
{
    static constexpr int Bits = 128;
    static constexpr int Pixels = 4;
    using Words = __m128i;
    using Count = __m128i;

    DiscBlurLane128Fn Words Zero() { return _mm_setzero_si128(); }
    DiscBlurLane128Fn Words Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    DiscBlurLane128Fn void Store(void* p, Words v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    DiscBlurLane128Fn Words Add16(Words a, Words b) { return _mm_add_epi16(a, b); }
    // Bytes 0 and 2, and bytes 1 and 3, of each pixel in its two 16-bit lanes.
    DiscBlurLane128Fn Words Even(Words pixels) { return _mm_and_si128(pixels, _mm_set1_epi32(0x00FF00FF)); }
    DiscBlurLane128Fn Words Odd(Words pixels) { return _mm_srli_epi16(pixels, 8); }
    DiscBlurLane128Fn Words Set16(int value) { return _mm_set1_epi16(short(value)); }
    DiscBlurLane128Fn Words MulHi16(Words a, Words b) { return _mm_mulhi_epu16(a, b); }
    DiscBlurLane128Fn Count ShiftCount(int bits) { return _mm_cvtsi32_si128(bits); }
    DiscBlurLane128Fn Words Shr16(Words a, Count bits) { return _mm_srl_epi16(a, bits); }
    // The pixels of the even and odd quotients (each below 256), alpha 255.
    DiscBlurLane128Fn Words Join(Words even, Words odd)
    {
        return _mm_or_si128(_mm_or_si128(even, _mm_slli_epi16(odd, 8)), _mm_set1_epi32(int(0xFF000000u)));
    }
};

// 256 bits (AVX2): eight pixels a step.
struct Lanes256
{
    static constexpr int Bits = 256;
    static constexpr int Pixels = 8;
    using Words = __m256i;
    using Count = __m128i;

    DiscBlurLane256Fn Words Zero() { return _mm256_setzero_si256(); }
    DiscBlurLane256Fn Words Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    DiscBlurLane256Fn void Store(void* p, Words v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    DiscBlurLane256Fn Words Add16(Words a, Words b) { return _mm256_add_epi16(a, b); }
    DiscBlurLane256Fn Words Even(Words pixels)
    {
        return _mm256_and_si256(pixels, _mm256_set1_epi32(0x00FF00FF));
    }
    DiscBlurLane256Fn Words Odd(Words pixels) { return _mm256_srli_epi16(pixels, 8); }
    DiscBlurLane256Fn Words Set16(int value) { return _mm256_set1_epi16(short(value)); }
    DiscBlurLane256Fn Words MulHi16(Words a, Words b) { return _mm256_mulhi_epu16(a, b); }
    DiscBlurLane256Fn Count ShiftCount(int bits) { return _mm_cvtsi32_si128(bits); }
    DiscBlurLane256Fn Words Shr16(Words a, Count bits) { return _mm256_srl_epi16(a, bits); }
    DiscBlurLane256Fn Words Join(Words even, Words odd)
    {
        return _mm256_or_si256(_mm256_or_si256(even, _mm256_slli_epi16(odd, 8)),
                               _mm256_set1_epi32(int(0xFF000000u)));
    }
};

// 512 bits (AVX-512 F, BW and VL): sixteen pixels a step.
struct Lanes512
{
    static constexpr int Bits = 512;
    static constexpr int Pixels = 16;
    using Words = __m512i;
    using Count = __m128i;

    DiscBlurLane512Fn Words Zero() { return _mm512_setzero_si512(); }
    DiscBlurLane512Fn Words Load(const void* p) { return _mm512_loadu_si512(p); }
    DiscBlurLane512Fn void Store(void* p, Words v) { _mm512_storeu_si512(p, v); }
    DiscBlurLane512Fn Words Add16(Words a, Words b) { return _mm512_add_epi16(a, b); }
    DiscBlurLane512Fn Words Even(Words pixels)
    {
        return _mm512_and_si512(pixels, _mm512_set1_epi32(0x00FF00FF));
    }
    DiscBlurLane512Fn Words Odd(Words pixels) { return _mm512_srli_epi16(pixels, 8); }
    DiscBlurLane512Fn Words Set16(int value) { return _mm512_set1_epi16(short(value)); }
    DiscBlurLane512Fn Words MulHi16(Words a, Words b) { return _mm512_mulhi_epu16(a, b); }
    DiscBlurLane512Fn Count ShiftCount(int bits) { return _mm_cvtsi32_si128(bits); }
    DiscBlurLane512Fn Words Shr16(Words a, Count bits) { return _mm512_srl_epi16(a, bits); }
    DiscBlurLane512Fn Words Join(Words even, Words odd)
    {
        // One three-way or: even | odd << 8 | alpha.
        return _mm512_ternarylogic_epi32(even, _mm512_slli_epi16(odd, 8), _mm512_set1_epi32(int(0xFF000000u)),
                                         0xFE);
    }
};

#undef DiscBlurLane128Fn
#undef DiscBlurLane256Fn
#undef DiscBlurLane512Fn

} // namespace DiscBlurKernels
} // namespace TarnEngine

#endif
