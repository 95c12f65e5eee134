// The register widths the pixel kernels are built for, each a struct of the same operations: the
// kernels (RasterSpanKernels.inl, RasterQuadKernels.inl) are written once over these names.
//
// A step of a kernel takes `Pixels` pixels: packed as bytes (`Packed`), or widened to 16-bit
// lanes (`Wide`), where each 128 bits hold two pixels, the first low, so that every 16-bit lane
// does the same arithmetic at every width. `Words` holds one 32-bit word a pixel. The listing of
// small quads also takes `Int`, 32-bit lanes at the full width, and lane masks `Mask`.
//
// Every operation carries its own target, so this header is compiled at the baseline everywhere and
// no inline function of a shared header is ever built for a wider processor than the one it runs
// on; a kernel may call them only from a function built for that width or a wider one.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
// Defined only where the GCC x86-64 intrinsics below are available; each kernel file tests it and
// builds nothing without it.
#define RASTER_LANES 1

#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace Raster
{

// No target attribute: SSE2 is part of every x86-64 processor, so these operations build and run
// at the baseline.
#define Lane128Fn __attribute__((always_inline)) static inline
// The AVX2 target also permits the SSE4.1 instructions used on 128-bit values below (mullo_epi32,
// packus_epi32, blendv_epi8, cvtepu16_epi32, extract_epi64).
#define Lane256Fn __attribute__((always_inline, target("avx2"))) static inline
// AVX2 is named as well because the 512-bit structure works on its packed pixels with 256-bit AVX2
// instructions.
#define Lane512Fn __attribute__((always_inline, target("avx2,avx512f,avx512bw,avx512vl"))) static inline

// The operations that are the same instructions at each width but for the prefix `P` and the suffix
// `S` of their names: on the packed pixels and the words (registers of type `T`) ...
#define RasterHalfOps(Fn, T, P, S)                                                                           \
    Fn Packed Load(const uint32_t* p)                                                                        \
    {                                                                                                        \
        return P##_loadu_##S(reinterpret_cast<const T*>(p));                                                 \
    }                                                                                                        \
    Fn void Store(uint32_t* p, Packed v)                                                                     \
    {                                                                                                        \
        P##_storeu_##S(reinterpret_cast<T*>(p), v);                                                          \
    }                                                                                                        \
    Fn Packed Fill(uint32_t colour)                                                                          \
    {                                                                                                        \
        return P##_set1_epi32(int(colour));                                                                  \
    }                                                                                                        \
    Fn bool Clear2(Packed a, Packed b)                                                                       \
    {                                                                                                        \
        return Clear(P##_or_##S(a, b));                                                                      \
    }                                                                                                        \
    Fn bool Opaque2(Packed a, Packed b)                                                                      \
    {                                                                                                        \
        return Opaque(P##_and_##S(a, b));                                                                    \
    }                                                                                                        \
    Fn Packed PSet(int32_t value)                                                                            \
    {                                                                                                        \
        return P##_set1_epi32(value);                                                                        \
    }                                                                                                        \
    Fn Packed PZero()                                                                                        \
    {                                                                                                        \
        return P##_setzero_##S();                                                                            \
    }                                                                                                        \
    Fn Packed POnes()                                                                                        \
    {                                                                                                        \
        return P##_set1_epi32(-1);                                                                           \
    }                                                                                                        \
    Fn Packed PShr24(Packed a)                                                                               \
    {                                                                                                        \
        return P##_srli_epi32(a, 24);                                                                        \
    }                                                                                                        \
    Fn Packed PGt(Packed a, Packed b)                                                                        \
    {                                                                                                        \
        return P##_cmpgt_epi32(a, b);                                                                        \
    }                                                                                                        \
    Fn Packed PXor(Packed a, Packed b)                                                                       \
    {                                                                                                        \
        return P##_xor_##S(a, b);                                                                            \
    }                                                                                                        \
    Fn Packed PAndNot(Packed a, Packed b)                                                                    \
    {                                                                                                        \
        return P##_andnot_##S(a, b);                                                                         \
    }                                                                                                        \
    Fn Words WSet(int32_t value)                                                                             \
    {                                                                                                        \
        return P##_set1_epi32(value);                                                                        \
    }                                                                                                        \
    Fn Words WAdd(Words a, Words b)                                                                          \
    {                                                                                                        \
        return P##_add_epi32(a, b);                                                                          \
    }                                                                                                        \
    Fn Words WSub(Words a, Words b)                                                                          \
    {                                                                                                        \
        return P##_sub_epi32(a, b);                                                                          \
    }                                                                                                        \
    Fn Words WAnd(Words a, Words b)                                                                          \
    {                                                                                                        \
        return P##_and_##S(a, b);                                                                            \
    }                                                                                                        \
    Fn Words WOr(Words a, Words b)                                                                           \
    {                                                                                                        \
        return P##_or_##S(a, b);                                                                             \
    }                                                                                                        \
    template <int N> Fn Words WShr(Words a)                                                                  \
    {                                                                                                        \
        return P##_srli_epi32(a, N);                                                                         \
    }                                                                                                        \
    template <int N> Fn Words WShrSigned(Words a)                                                            \
    {                                                                                                        \
        return P##_srai_epi32(a, N);                                                                         \
    }                                                                                                        \
    template <int N> Fn Words WShl(Words a)                                                                  \
    {                                                                                                        \
        return P##_slli_epi32(a, N);                                                                         \
    }                                                                                                        \
    Fn Words WLoad(const void* p)                                                                            \
    {                                                                                                        \
        return P##_loadu_##S(static_cast<const T*>(p));                                                      \
    }                                                                                                        \
    Fn void WStore(int32_t* p, Words w)                                                                      \
    {                                                                                                        \
        P##_storeu_##S(reinterpret_cast<T*>(p), w);                                                          \
    }

// ... and, at 256 and 512 bits, on the 16-bit lanes and the 32-bit lanes at the full width.
#define RasterWideOps(Fn, P, S)                                                                              \
    Fn Wide Zero()                                                                                           \
    {                                                                                                        \
        return P##_setzero_##S();                                                                            \
    }                                                                                                        \
    Fn Wide Set16(int value)                                                                                 \
    {                                                                                                        \
        return P##_set1_epi16(short(value));                                                                 \
    }                                                                                                        \
    Fn Wide Add16(Wide a, Wide b)                                                                            \
    {                                                                                                        \
        return P##_add_epi16(a, b);                                                                          \
    }                                                                                                        \
    Fn Wide Sub16(Wide a, Wide b)                                                                            \
    {                                                                                                        \
        return P##_sub_epi16(a, b);                                                                          \
    }                                                                                                        \
    Fn Wide Mul16(Wide a, Wide b)                                                                            \
    {                                                                                                        \
        return P##_mullo_epi16(a, b);                                                                        \
    }                                                                                                        \
    Fn Wide MulHi16(Wide a, Wide b)                                                                          \
    {                                                                                                        \
        return P##_mulhi_epu16(a, b);                                                                        \
    }                                                                                                        \
    Fn Wide AddSat16(Wide a, Wide b)                                                                         \
    {                                                                                                        \
        return P##_adds_epu16(a, b);                                                                         \
    }                                                                                                        \
    Fn Wide Xor(Wide a, Wide b)                                                                              \
    {                                                                                                        \
        return P##_xor_##S(a, b);                                                                            \
    }                                                                                                        \
    Fn Wide Shr8(Wide a)                                                                                     \
    {                                                                                                        \
        return P##_srli_epi16(a, 8);                                                                         \
    }                                                                                                        \
    Fn Wide Alpha(Wide a)                                                                                    \
    {                                                                                                        \
        return P##_shufflehi_epi16(P##_shufflelo_epi16(a, 0xFF), 0xFF);                                      \
    }                                                                                                        \
    Fn Wide UnpackLo8(Wide a)                                                                                \
    {                                                                                                        \
        return P##_unpacklo_epi8(a, P##_setzero_##S());                                                      \
    }                                                                                                        \
    Fn Wide UnpackHi8(Wide a)                                                                                \
    {                                                                                                        \
        return P##_unpackhi_epi8(a, P##_setzero_##S());                                                      \
    }                                                                                                        \
    Fn Wide UnpackLo64(Wide a, Wide b)                                                                       \
    {                                                                                                        \
        return P##_unpacklo_epi64(a, b);                                                                     \
    }                                                                                                        \
    Fn Wide UnpackHi64(Wide a, Wide b)                                                                       \
    {                                                                                                        \
        return P##_unpackhi_epi64(a, b);                                                                     \
    }                                                                                                        \
    Fn Wide Unpack(Packed p)                                                                                 \
    {                                                                                                        \
        return P##_cvtepu8_epi16(p);                                                                         \
    }                                                                                                        \
    Fn Int ISet(int32_t value)                                                                               \
    {                                                                                                        \
        return P##_set1_epi32(value);                                                                        \
    }                                                                                                        \
    Fn Int IAdd(Int a, Int b)                                                                                \
    {                                                                                                        \
        return P##_add_epi32(a, b);                                                                          \
    }                                                                                                        \
    Fn Int IMul(Int a, Int b)                                                                                \
    {                                                                                                        \
        return P##_mullo_epi32(a, b);                                                                        \
    }

namespace LaneTables
{
// For each 8-bit lane mask, the numbers of its set lanes in order, one byte each.
constexpr std::array<uint64_t, 256> MakeCompress()
{
    // The table starts zeroed, so the bytes after the last set lane read as lane 0.
    std::array<uint64_t, 256> table{};
    for (int mask = 0; mask < 256; ++mask)
    {
        // The next output byte to fill, counting up as set lanes are found.
        int slot = 0;
        // For mask 0b00100101 the set lanes are 0, 2 and 5, so bytes 0 to 2 of its entry become 0,
        // 2 and 5.
        for (int lane = 0; lane < 8; ++lane)
            if (mask & (1 << lane))
                table[size_t(mask)] |= uint64_t(lane) << (8 * slot++);
    }
    // Computed at compile time, since the function is constexpr and its result initialises the
    // constexpr tables below.
    return table;
}
// For each 8-bit lane mask, the place among the set lanes of each lane, one byte each.
constexpr std::array<uint64_t, 256> MakeExpand()
{
    // Lanes that are not set keep byte 0.
    std::array<uint64_t, 256> table{};
    for (int mask = 0; mask < 256; ++mask)
    {
        // How many set lanes come before the current one.
        int slot = 0;
        // For mask 0b00100101, byte 0 gets 0, byte 2 gets 1 and byte 5 gets 2: lane 5 takes the
        // third consecutive value.
        for (int lane = 0; lane < 8; ++lane)
            if (mask & (1 << lane))
                table[size_t(mask)] |= uint64_t(slot++) << (8 * lane);
    }
    return table;
}
// An inline variable, so every kernel file that includes this header shares one table.
inline constexpr std::array<uint64_t, 256> Compress = MakeCompress();
// The inverse of Compress: it scatters consecutive values back to the set lanes.
inline constexpr std::array<uint64_t, 256> Expand = MakeExpand();
} // namespace LaneTables

// Two adjacent texels, at and at + 1, read as one 64-bit word with the first in the low half, so
// both must be readable.
inline int64_t TexelPairAt(const uint32_t* at)
{
    int64_t word;
    // memcpy because the texel pointer is only 4-byte aligned, and it avoids reading a uint32_t
    // array through an int64_t.
    std::memcpy(&word, at, sizeof word);
    return word;
}

// ---------------------------------------------------------------------------------------------
// 128 bits (SSE2): four pixels a step, as two registers of 16-bit lanes.

struct Lanes128
{
    // Four pixels of 32 bits fill one 128-bit register, so Packed and Words both have this width.
    static constexpr int Bits = 128;
    static constexpr int Pixels = 4;
    // Matches the missing Int and Mask operations and PairsAt in this structure.
    static constexpr bool Lists = false; // no listing of small quads at this width

    // Four pixels widened to 16-bit channels take 256 bits, so here Wide is two registers.
    struct Wide
    {
        // After Unpack, lo holds pixels 0 and 1 and hi holds pixels 2 and 3, four lanes each.
        __m128i lo, hi;
    };
    using Packed = __m128i;
    using Words = __m128i;

    // Clear2 and Opaque2 from this macro combine two registers first: the OR of two pixels has
    // alpha 0 only where both do, and the AND has alpha 0xFF only where both do.
    RasterHalfOps(Lane128Fn, __m128i, _mm, si128)

        Lane128Fn Wide Zero()
    {
        return {_mm_setzero_si128(), _mm_setzero_si128()};
    }
    // short(value) keeps the low 16 bits, so a value of 65535 fills every lane with 0xFFFF.
    Lane128Fn Wide Set16(int value) { return {_mm_set1_epi16(short(value)), _mm_set1_epi16(short(value))}; }
    Lane128Fn Wide Add16(Wide a, Wide b) { return {_mm_add_epi16(a.lo, b.lo), _mm_add_epi16(a.hi, b.hi)}; }
    Lane128Fn Wide Sub16(Wide a, Wide b) { return {_mm_sub_epi16(a.lo, b.lo), _mm_sub_epi16(a.hi, b.hi)}; }
    // Keeps the low 16 bits of each product, so results above 65535 wrap.
    Lane128Fn Wide Mul16(Wide a, Wide b)
    {
        return {_mm_mullo_epi16(a.lo, b.lo), _mm_mullo_epi16(a.hi, b.hi)};
    }
    // The high 16 bits of the unsigned product; for example 200 times 0x8000 is 6553600, which
    // gives 100.
    Lane128Fn Wide MulHi16(Wide a, Wide b)
    {
        return {_mm_mulhi_epu16(a.lo, b.lo), _mm_mulhi_epu16(a.hi, b.hi)};
    }
    // Unsigned saturation: 65000 plus 1000 stays at 65535 and does not wrap.
    Lane128Fn Wide AddSat16(Wide a, Wide b)
    {
        return {_mm_adds_epu16(a.lo, b.lo), _mm_adds_epu16(a.hi, b.hi)};
    }
    Lane128Fn Wide Xor(Wide a, Wide b) { return {_mm_xor_si128(a.lo, b.lo), _mm_xor_si128(a.hi, b.hi)}; }
    // A logical shift in each 16-bit lane: 0x1234 becomes 0x12.
    Lane128Fn Wide Shr8(Wide a) { return {_mm_srli_epi16(a.lo, 8), _mm_srli_epi16(a.hi, 8)}; }
    // Each pixel's alpha in its four lanes.
    Lane128Fn Wide Alpha(Wide a)
    {
        // shufflelo with 0xFF copies 16-bit lane 3 into lanes 0 to 3, and shufflehi copies lane 7
        // into lanes 4 to 7. Lanes 3 and 7 hold the widened top bytes of the two pixels.
        return {_mm_shufflehi_epi16(_mm_shufflelo_epi16(a.lo, 0xFF), 0xFF),
                _mm_shufflehi_epi16(_mm_shufflelo_epi16(a.hi, 0xFF), 0xFF)};
    }
    // The first and second texel of each pixel's pair in a register of pairs.
    Lane128Fn Wide UnpackLo8(Wide a)
    {
        // Interleaving with zero widens the low 8 bytes of each register, the first pixel's two
        // texels, into eight 16-bit lanes.
        return {_mm_unpacklo_epi8(a.lo, _mm_setzero_si128()), _mm_unpacklo_epi8(a.hi, _mm_setzero_si128())};
    }
    // The high 8 bytes of each register: the second pixel's two texels.
    Lane128Fn Wide UnpackHi8(Wide a)
    {
        return {_mm_unpackhi_epi8(a.lo, _mm_setzero_si128()), _mm_unpackhi_epi8(a.hi, _mm_setzero_si128())};
    }
    // Joins the low 64 bits of a and b in each register of the pair.
    Lane128Fn Wide UnpackLo64(Wide a, Wide b)
    {
        return {_mm_unpacklo_epi64(a.lo, b.lo), _mm_unpacklo_epi64(a.hi, b.hi)};
    }
    Lane128Fn Wide UnpackHi64(Wide a, Wide b)
    {
        return {_mm_unpackhi_epi64(a.lo, b.lo), _mm_unpackhi_epi64(a.hi, b.hi)};
    }
    // All pixels of alpha 0.
    Lane128Fn bool ClearWide(Wide a)
    {
        // cmpeq_epi16 sets a lane to all ones where it is 0. movemask_epi8 then gives two bits per
        // 16-bit lane.
        const __m128i zero = _mm_setzero_si128();
        // 0xC0C0 keeps the bits of lanes 3 and 7, the alpha lanes of the register's two pixels.
        // ANDing both registers requires all four pixels to pass.
        return (_mm_movemask_epi8(_mm_cmpeq_epi16(a.lo, zero)) &
                _mm_movemask_epi8(_mm_cmpeq_epi16(a.hi, zero)) & 0xC0C0) == 0xC0C0;
    }

    // Pixels 0 and 1 go to lo and pixels 2 and 3 to hi, matching the layout the other Wide
    // operations assume.
    Lane128Fn Wide Unpack(Packed p)
    {
        return {_mm_unpacklo_epi8(p, _mm_setzero_si128()), _mm_unpackhi_epi8(p, _mm_setzero_si128())};
    }
    // Signed saturation to 0-255: a lane of 300 becomes 255 and a lane of -4 becomes 0, so
    // overshoot from arithmetic clamps and does not wrap.
    Lane128Fn Packed Pack(Wide a) { return _mm_packus_epi16(a.lo, a.hi); }
    // One to three pixels in the low lanes; the others zero.
    Lane128Fn Packed LoadPart(const uint32_t* p, int count)
    {
        // Reads exactly count pixels, so a row end just before unmapped memory is never touched.
        // count must be 1 to 3.
        if (count == 1)
            return _mm_cvtsi32_si128(int(p[0]));
        // Pixels 0 and 1 as 64 bits, with the upper half zeroed.
        const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        // For three pixels, p[2] goes into the third lane and the fourth lane stays zero.
        return count == 2 ? two : _mm_unpacklo_epi64(two, _mm_cvtsi32_si128(int(p[2])));
    }
    // Writes only count pixels (1 to 3), leaving the target pixels after them unchanged.
    Lane128Fn void StorePart(uint32_t* p, Packed pixels, int count)
    {
        if (count == 1)
            p[0] = uint32_t(_mm_cvtsi128_si32(pixels));
        else
        {
            // Pixels 0 and 1 in one 64-bit store.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), pixels);
            // The third pixel comes from bits 64 to 95, moved down by the 8-byte shift.
            if (count == 3)
                p[2] = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(pixels, 8)));
        }
    }
    Lane128Fn bool Clear(Packed p)
    {
        // movemask_epi8 gives one bit per byte. 0x8888 keeps bits 3, 7, 11 and 15, byte 3 of each
        // 32-bit pixel, its alpha (the 0xFF000000 byte of Lanes512). So the result is true only
        // when all four alphas are 0.
        return (_mm_movemask_epi8(_mm_cmpeq_epi8(p, _mm_setzero_si128())) & 0x8888) == 0x8888;
    }
    Lane128Fn bool Opaque(Packed p)
    {
        // The same test against 0xFF bytes: true only when every pixel's alpha is 0xFF.
        return (_mm_movemask_epi8(_mm_cmpeq_epi8(p, _mm_set1_epi32(-1))) & 0x8888) == 0x8888;
    }
    // 32-bit lanes of packed pixels.
    // Lanes of `yes` where the mask is set, of `no` elsewhere.
    Lane128Fn Packed PSelect(Packed mask, Packed yes, Packed no)
    {
        // A bitwise select. It agrees with the blendv versions at the wider widths only when each
        // mask lane is all ones or all zeros, as compare results are.
        return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
    }
    Lane128Fn Packed LoadDepth(const uint16_t* p)
    {
        // Reads 8 bytes, four 16-bit depths, and widens each with zeros to a 32-bit lane.
        return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    }
    Lane128Fn void StoreDepth(uint16_t* p, Packed depths)
    {
        // Unsigned 16-bit pack through the signed one.
        const __m128i packed =
            _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(depths, _mm_set1_epi32(32768)), _mm_setzero_si128()),
                          _mm_set1_epi16(short(0x8000)));
        // The low four 16-bit lanes are the four depths. A depth of 65535 becomes 32767 after the
        // subtraction, packs unchanged and xors back to 0xFFFF. 70000 saturates to 65535 and -5 to
        // 0. Only 8 bytes are stored.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), packed);
    }

    // Word k of the pixels: start + k * step, wrapping in 32 bits.
    Lane128Fn Words Ramp(int64_t start, int64_t step)
    {
        // int32_t keeps the low 32 bits of each 64-bit sum. Start 10 and step 3 give 10, 13, 16
        // and 19.
        return _mm_setr_epi32(int32_t(start), int32_t(start + step), int32_t(start + 2 * step),
                              int32_t(start + 3 * step));
    }

    // Bilinear weights (each pixel's word holds its weight in both halves): the vertical weight of
    // the first and of the second pixel of each 128 bits, and the horizontal weights of both.
    Lane128Fn Wide SpreadFirst(Words w) { return {_mm_shuffle_epi32(w, 0x00), _mm_shuffle_epi32(w, 0xAA)}; }
    // Words 1 and 3, pixels 1 and 3, matching UnpackHi8 of a Pairs register.
    Lane128Fn Wide SpreadSecond(Words w) { return {_mm_shuffle_epi32(w, 0x55), _mm_shuffle_epi32(w, 0xFF)}; }
    // Made for the Unpack layout, where each pixel fills four consecutive 16-bit lanes.
    Lane128Fn Wide SpreadPairs(Words w)
    {
        // Words 0,0,1,1 put pixel 0's weight in lanes 0 to 3 and pixel 1's in lanes 4 to 7 of lo.
        // Words 2,2,3,3 do the same for pixels 2 and 3 in hi.
        return {_mm_shuffle_epi32(w, _MM_SHUFFLE(1, 1, 0, 0)), _mm_shuffle_epi32(w, _MM_SHUFFLE(3, 3, 2, 2))};
    }
    // Column weights (each pixel's word holds its left weight low, its right weight high): per 128
    // bits, the first pixel's four left and four right lanes, and the second pixel's.
    Lane128Fn void SpreadColumns(Words w, Wide& first, Wide& second)
    {
        // Duplicating each 16-bit half turns pixel 0's word into the words L0L0 and R0R0, and
        // likewise for every pixel.
        const __m128i low = _mm_unpacklo_epi16(w, w), high = _mm_unpackhi_epi16(w, w);
        // Words 0,0,1,1 of low give pixel 0's left weight in four lanes, then its right weight in
        // four lanes, matching the left and right texels that UnpackLo8 gives. From high, the same
        // comes for pixel 2.
        first = {_mm_shuffle_epi32(low, _MM_SHUFFLE(1, 1, 0, 0)),
                 _mm_shuffle_epi32(high, _MM_SHUFFLE(1, 1, 0, 0))};
        // Words 2,2,3,3 give pixels 1 and 3, matching UnpackHi8.
        second = {_mm_shuffle_epi32(low, _MM_SHUFFLE(3, 3, 2, 2)),
                  _mm_shuffle_epi32(high, _MM_SHUFFLE(3, 3, 2, 2))};
    }
    // The two neighbouring texels at p[k] + offset for each pixel k.
    Lane128Fn Wide Pairs(const uint32_t* const* p, int64_t offset)
    {
        // Each 64-bit load reads the texel at p[k] + offset and the one to its right, so pixels 0
        // and 1 land in lo and pixels 2 and 3 in hi.
        return {_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p[0] + offset)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p[1] + offset))),
                _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p[2] + offset)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p[3] + offset)))};
    }
};

// ---------------------------------------------------------------------------------------------
// 256 bits (AVX2): four pixels a step in one register of 16-bit lanes; eight 32-bit lanes for the
// listing.

struct Lanes256
{
    // Still four pixels a step: one 256-bit register holds four pixels widened to 16-bit channels,
    // and Packed and Words stay 128 bits.
    static constexpr int Bits = 256;
    static constexpr int Pixels = 4;
    static constexpr bool Lists = true;
    // Int has twice as many lanes as a step has pixels: the listing works on 32-bit values, not
    // widened pixels.
    static constexpr int Lanes = 8; // of Int

    using Wide = __m256i;
    using Packed = __m128i;
    using Words = __m128i;
    using Int = __m256i;
    using Mask = __m256i;

    // The 256-bit shuffles and unpacks from RasterWideOps work within each 128 bits. That fits the
    // layout of two pixels per 128 bits, and Unpack's cvtepu8_epi16 puts pixels 0 and 1 in the low
    // 128 bits.
    RasterWideOps(Lane256Fn, _mm256, si256) RasterHalfOps(Lane256Fn, __m128i, _mm, si128)

        Lane256Fn bool ClearWide(Wide a)
    {
        // Thirty-two mask bits, two per 16-bit lane. 0xC0C0C0C0 keeps lanes 3, 7, 11 and 15, the
        // alpha lanes of the four pixels.
        return (uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi16(a, _mm256_setzero_si256()))) &
                0xC0C0C0C0u) == 0xC0C0C0C0u;
    }

    Lane256Fn Packed Pack(Wide a)
    {
        // packus_epi16 packs within each 128 bits, leaving pixels 0 and 1 in 64-bit block 0 and
        // pixels 2 and 3 in block 2. The permute order 0,2,1,3 brings those two blocks to the low
        // 128 bits in order.
        return _mm256_castsi256_si128(
            _mm256_permute4x64_epi64(_mm256_packus_epi16(a, a), _MM_SHUFFLE(3, 1, 2, 0)));
    }
    Lane256Fn __m128i PartMask(int count)
    {
        // Lanes whose index is below count are all ones: a count of 2 selects lanes 0 and 1.
        return _mm_cmpgt_epi32(_mm_set1_epi32(count), _mm_setr_epi32(0, 1, 2, 3));
    }
    Lane256Fn Packed LoadPart(const uint32_t* p, int count)
    {
        // Masked lanes read as zero and their memory is not accessed, so count can be 1 to 4 at a
        // row end.
        return _mm_maskload_epi32(reinterpret_cast<const int*>(p), PartMask(count));
    }
    Lane256Fn void StorePart(uint32_t* p, Packed pixels, int count)
    {
        // Only the first count pixels are written.
        _mm_maskstore_epi32(reinterpret_cast<int*>(p), PartMask(count), pixels);
    }
    Lane256Fn bool Clear(Packed p)
    {
        // The same alpha-byte test as at 128 bits, on the same 128-bit Packed.
        return (_mm_movemask_epi8(_mm_cmpeq_epi8(p, _mm_setzero_si128())) & 0x8888) == 0x8888;
    }
    Lane256Fn bool Opaque(Packed p)
    {
        return (_mm_movemask_epi8(_mm_cmpeq_epi8(p, _mm_set1_epi32(-1))) & 0x8888) == 0x8888;
    }
    // blendv picks by the top bit of each mask byte, so yes is taken where the mask lane is set.
    Lane256Fn Packed PSelect(Packed mask, Packed yes, Packed no) { return _mm_blendv_epi8(no, yes, mask); }
    Lane256Fn Packed LoadDepth(const uint16_t* p)
    {
        // Eight bytes of depths, zero-extended to four 32-bit lanes.
        return _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    Lane256Fn void StoreDepth(uint16_t* p, Packed depths)
    {
        // packus_epi32 saturates each signed lane to 0-65535, so 70000 stores 65535 and -5 stores
        // 0. The low 64 bits hold the four depths.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi32(depths, depths));
    }

    // The same 32-bit wrapping ramp as at 128 bits.
    Lane256Fn Words Ramp(int64_t start, int64_t step)
    {
        return _mm_setr_epi32(int32_t(start), int32_t(start + step), int32_t(start + 2 * step),
                              int32_t(start + 3 * step));
    }
    // The low 32 bits of each product.
    Lane256Fn Words WMul(Words a, Words b) { return _mm_mullo_epi32(a, b); }
    // Masked lanes read as zero and are not accessed, for counts 1 to 4.
    Lane256Fn Words WLoadPart(const int32_t* p, int count) { return _mm_maskload_epi32(p, PartMask(count)); }

    Lane256Fn Wide SpreadFirst(Words w)
    {
        // The permute crosses the 128-bit halves. Indices 0 and 2 put pixel 0's word in the low
        // half and pixel 2's in the high half, matching where Pairs puts those pixels.
        return _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(w),
                                           _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2));
    }
    Lane256Fn Wide SpreadSecond(Words w)
    {
        // Pixels 1 and 3, for UnpackHi8.
        return _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(w),
                                           _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3));
    }
    Lane256Fn Wide SpreadPairs(Words w)
    {
        // Each pixel's word goes over its four 16-bit lanes, as Unpack lays the pixels out.
        return _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(w),
                                           _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
    }
    Lane256Fn void SpreadColumns(Words w, Wide& first, Wide& second)
    {
        // Each 16-bit weight becomes a 32-bit lane: L0, R0, L1, R1 and so on up to R3.
        const __m256i halves = _mm256_cvtepu16_epi32(w);
        // The shift copies each weight into the upper 16 bits as well, so each 32-bit lane holds
        // it twice.
        const __m256i both = _mm256_or_si256(halves, _mm256_slli_epi32(halves, 16));
        // Lanes 0,0,1,1 give pixel 0's left weight four times, then its right weight four times.
        // Lanes 4,4,5,5 do the same for pixel 2 in the high 128 bits.
        first = _mm256_permutevar8x32_epi32(both, _mm256_setr_epi32(0, 0, 1, 1, 4, 4, 5, 5));
        // Pixels 1 and 3, for UnpackHi8.
        second = _mm256_permutevar8x32_epi32(both, _mm256_setr_epi32(2, 2, 3, 3, 6, 6, 7, 7));
    }
    Lane256Fn Wide Pairs(const uint32_t* const* p, int64_t offset)
    {
        // setr puts pixels 0 and 1 in the low 128 bits and pixels 2 and 3 in the high 128 bits,
        // the layout UnpackLo8 and UnpackHi8 expect.
        return _mm256_setr_epi64x(TexelPairAt(p[0] + offset), TexelPairAt(p[1] + offset),
                                  TexelPairAt(p[2] + offset), TexelPairAt(p[3] + offset));
    }
    // Pairs at base + offsets[k] and that plus `below`.
    Lane256Fn void PairsAt(const uint32_t* base, Words offsets, int64_t below, Wide& top, Wide& bottom)
    {
        // Two 32-bit offsets per 64-bit word: int32_t takes the low one, and the 64-bit right
        // shift gives the high one with its sign. Offsets count texels, since they are added to a
        // uint32_t pointer.
        const int64_t o01 = _mm_cvtsi128_si64(offsets), o23 = _mm_extract_epi64(offsets, 1);
        const uint32_t* const p[4] = {base + int32_t(o01), base + (o01 >> 32), base + int32_t(o23),
                                      base + (o23 >> 32)};
        // The pairs at each pixel's own offset.
        top = Pairs(p, 0);
        // The pairs `below` texels further on, from the same four pointers.
        bottom = Pairs(p, below);
    }

    // 32-bit lanes at the full width, and lane masks.
    Lane256Fn Int IRamp() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    // Writes all eight lanes, 32 bytes.
    Lane256Fn void IStore(int32_t* p, Int v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    Lane256Fn Mask MNone() { return _mm256_setzero_si256(); }
    Lane256Fn Mask Below(int64_t count)
    {
        // int32_t(count) keeps the low 32 bits. A count of 0 or less selects no lane, and 8 or
        // more selects all.
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(count)), IRamp());
    }
    Lane256Fn Mask NotNegative(Mask m, Int a)
    {
        // Greater than -1 is the same as at least 0, since AVX2 has no signed greater-or-equal
        // compare.
        return _mm256_and_si256(m, _mm256_cmpgt_epi32(a, _mm256_set1_epi32(-1)));
    }
    Lane256Fn Mask NotNegative(Int a) { return _mm256_cmpgt_epi32(a, _mm256_set1_epi32(-1)); }
    // Lanes of `a` at most `limit`, unsigned, within `m`.
    Lane256Fn Mask AtMost(Mask m, Int a, Int limit)
    {
        // AVX2 has no unsigned compare, but min_epu32(a, limit) equals a exactly when a <= limit
        // unsigned. With limit 100, a lane of -1 (0xFFFFFFFF) gives min 100 and fails, so one test
        // also rejects negative values.
        return _mm256_and_si256(m, _mm256_cmpeq_epi32(_mm256_min_epu32(a, limit), a));
    }
    Lane256Fn Mask MAnd(Mask a, Mask b) { return _mm256_and_si256(a, b); }
    Lane256Fn Mask MOr(Mask a, Mask b) { return _mm256_or_si256(a, b); }
    // The first operand is the one negated: the result is ~a & b.
    Lane256Fn Mask MAndNot(Mask a, Mask b) { return _mm256_andnot_si256(a, b); }
    // movemask_ps takes the top bit of each 32-bit lane. With whole-lane masks, lane k becomes bit
    // k: lanes 0 and 2 set give 0b101.
    Lane256Fn unsigned MBits(Mask m) { return unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(m))); }
    // testz is true when m has no set bit, so MAny is its negation.
    Lane256Fn bool MAny(Mask m) { return !_mm256_testz_si256(m, m); }
    // blendv works per byte, but whole-lane masks make it a per-lane select.
    Lane256Fn Int Select(Mask m, Int yes, Int no) { return _mm256_blendv_epi8(no, yes, m); }
    Lane256Fn Int MaskLoad(const uint32_t* p, Mask m)
    {
        // Lanes outside the mask read as zero and are not accessed.
        return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), m);
    }
    // The lanes of the mask, in order, from p on (the lanes after them are left undefined).
    Lane256Fn void CompressStore(void* p, Mask m, Int v)
    {
        // The Compress entry's eight bytes go into a register and widen to eight 32-bit lane
        // indices. For mask 0b00100101 the order is 0, 2, 5, then zeros.
        const __m256i order =
            _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(int64_t(LaneTables::Compress[MBits(m)])));
        // Always stores 32 bytes, so p needs room for eight lanes even when fewer are set. The
        // lanes after the set ones repeat lane 0.
        _mm256_storeu_si256(static_cast<__m256i*>(p), _mm256_permutevar8x32_epi32(v, order));
    }
    // The lanes of `mask` at `target`, from the consecutive values at `from`.
    Lane256Fn void ExpandStore(uint32_t* target, unsigned mask, const uint32_t* from)
    {
        // For each set lane, the Expand table's index of its value among the consecutive ones at
        // from.
        const __m256i order = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(int64_t(LaneTables::Expand[mask])));
        // One bit per lane, compared against the mask to make whole-lane flags.
        const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
        // A lane is all ones where its bit of mask is set. For 0b00100101 that is lanes 0, 2 and
        // 5.
        const __m256i lanes = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(int(mask)), bits), bits);
        // Always reads 32 bytes at from, but writes only the set lanes. With 0b00100101,
        // target[0], target[2] and target[5] receive from[0], from[1] and from[2].
        _mm256_maskstore_epi32(
            reinterpret_cast<int*>(target), lanes,
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)), order));
    }
};

// ---------------------------------------------------------------------------------------------
// 512 bits (AVX-512 F, BW, VL): eight pixels a step; sixteen 32-bit lanes and mask registers for
// the listing.

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 takes the unused pass-through operand of its 512-bit permutes and unpacks for an
// uninitialised variable.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Packed is 256 bits here, so a step holds eight pixels. Mask is a k-register of one bit per
// 32-bit lane, not a vector.
struct Lanes512
{
    static constexpr int Bits = 512;
    static constexpr int Pixels = 8;
    static constexpr bool Lists = true;
    static constexpr int Lanes = 16;

    using Wide = __m512i;
    using Packed = __m256i;
    using Words = __m256i;
    using Int = __m512i;
    using Mask = __mmask16;

    // The 512-bit shuffles and unpacks of RasterWideOps work within each 128 bits, which keeps two
    // pixels in each. Unpack's cvtepu8_epi16 widens the 256-bit Packed in order.
    RasterWideOps(Lane512Fn, _mm512, si512) RasterHalfOps(Lane512Fn, __m256i, _mm256, si256)

        Lane512Fn bool ClearWide(Wide a)
    {
        // The compare gives one mask bit per 16-bit lane. 0x88888888 keeps lanes 3, 7 and so on up
        // to 31, the alpha lane of each of the eight pixels.
        return (uint32_t(_mm512_cmpeq_epi16_mask(a, _mm512_setzero_si512())) & 0x88888888u) == 0x88888888u;
    }

    // packus_epi16 leaves each 128 bits' two pixels in its low 64-bit block, blocks 0, 2, 4 and 6.
    // The permute brings those blocks, in order, to the low 256 bits.
    Lane512Fn Packed Pack(Wide a)
    {
        // Bytes of each 128 bits' two pixels, then the 128 bits' low halves together.
        return _mm512_castsi512_si256(
            _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 0, 2, 4, 6), _mm512_packus_epi16(a, a)));
    }
    // One bit per lane below count: a count of 3 gives 0b111, and 8 gives 0xFF. count must be 1 to
    // 8.
    Lane512Fn __mmask8 PartMask(int count) { return __mmask8((1u << count) - 1); }
    Lane512Fn Packed LoadPart(const uint32_t* p, int count)
    {
        // Masked-off lanes are zeroed and their memory is not accessed, so a short run at a row
        // end does not read past it.
        return _mm256_maskz_loadu_epi32(PartMask(count), p);
    }
    Lane512Fn void StorePart(uint32_t* p, Packed pixels, int count)
    {
        // Writes only the first count pixels.
        _mm256_mask_storeu_epi32(p, PartMask(count), pixels);
    }
    // testz is true when p has no bit in common with the alpha bytes, so every alpha is 0.
    Lane512Fn bool Clear(Packed p) { return _mm256_testz_si256(p, _mm256_set1_epi32(int(0xFF000000u))) != 0; }
    Lane512Fn bool Opaque(Packed p)
    {
        const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
        // testc is true when p has every bit of the alpha mask set, so every alpha is 0xFF.
        return _mm256_testc_si256(p, alpha) != 0;
    }
    // A per-byte blend, which is per lane for whole-lane masks, as at 256 bits.
    Lane512Fn Packed PSelect(Packed mask, Packed yes, Packed no) { return _mm256_blendv_epi8(no, yes, mask); }
    Lane512Fn Packed LoadDepth(const uint16_t* p)
    {
        // Sixteen bytes, eight depths, zero-extended to 32-bit lanes.
        return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    Lane512Fn void StoreDepth(uint16_t* p, Packed depths)
    {
        // Narrows the eight lanes to 16 bits and writes 16 bytes.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_cvtepi32_epi16(depths));
    }

    // Eight lanes instead of four, so the ramp is built from a vector of indices rather than
    // listed.
    Lane512Fn Words Ramp(int64_t start, int64_t step)
    {
        // start + k * step in 32 bits for k from 0 to 7, wrapping like the narrower ramps. Start
        // 10 and step 3 give 10 to 31.
        return _mm256_add_epi32(
            _mm256_set1_epi32(int32_t(start)),
            _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(int32_t(step))));
    }
    Lane512Fn Words WMul(Words a, Words b) { return _mm256_mullo_epi32(a, b); }
    // Counts 1 to 8; lanes outside the count read as zero and are not accessed.
    Lane512Fn Words WLoadPart(const int32_t* p, int count)
    {
        return _mm256_maskz_loadu_epi32(PartMask(count), p);
    }

    Lane512Fn Wide SpreadFirst(Words w)
    {
        // Pixels 0, 2, 4 and 6 are the first of each 128 bits, matching UnpackLo8 of the eight
        // pairs from Pairs.
        return _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4, 4, 6, 6, 6, 6),
                                        _mm512_castsi256_si512(w));
    }
    Lane512Fn Wide SpreadSecond(Words w)
    {
        // Pixels 1, 3, 5 and 7, for UnpackHi8.
        return _mm512_permutexvar_epi32(_mm512_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3, 5, 5, 5, 5, 7, 7, 7, 7),
                                        _mm512_castsi256_si512(w));
    }
    Lane512Fn Wide SpreadPairs(Words w)
    {
        // Each pixel's word goes over its four 16-bit lanes, as Unpack lays out eight pixels.
        return _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7),
                                        _mm512_castsi256_si512(w));
    }
    Lane512Fn void SpreadColumns(Words w, Wide& first, Wide& second)
    {
        // Sixteen 32-bit lanes, each pixel's left weight followed by its right weight.
        const __m512i halves = _mm512_cvtepu16_epi32(w);
        // Each weight is copied into both 16-bit halves of its lane.
        const __m512i both = _mm512_or_si512(halves, _mm512_slli_epi32(halves, 16));
        // For each 128 bits, the left and right weights of its first pixel, pixels 0, 2, 4 and 6:
        // lane pairs 0/1, 4/5, 8/9 and 12/13.
        first = _mm512_permutexvar_epi32(
            _mm512_setr_epi32(0, 0, 1, 1, 4, 4, 5, 5, 8, 8, 9, 9, 12, 12, 13, 13), both);
        // The second pixel of each 128 bits, pixels 1, 3, 5 and 7.
        second = _mm512_permutexvar_epi32(
            _mm512_setr_epi32(2, 2, 3, 3, 6, 6, 7, 7, 10, 10, 11, 11, 14, 14, 15, 15), both);
    }
    Lane512Fn Wide Pairs(const uint32_t* const* p, int64_t offset)
    {
        // Pixel k's pair is 64-bit block k, so each 128 bits holds two consecutive pixels with the
        // first low.
        return _mm512_setr_epi64(TexelPairAt(p[0] + offset), TexelPairAt(p[1] + offset),
                                 TexelPairAt(p[2] + offset), TexelPairAt(p[3] + offset),
                                 TexelPairAt(p[4] + offset), TexelPairAt(p[5] + offset),
                                 TexelPairAt(p[6] + offset), TexelPairAt(p[7] + offset));
    }
    // Gives the same pairs as the 256-bit version, by hardware gathers instead of scalar loads.
    Lane512Fn void PairsAt(const uint32_t* base, Words offsets, int64_t below, Wide& top, Wide& bottom)
    {
        // Scale 4 makes each 32-bit offset count texels. Each lane loads the 64 bits at base +
        // offsets[k]: that texel and its right neighbour.
        top = _mm512_i32gather_epi64(offsets, reinterpret_cast<const long long*>(base), 4);
        // The same offsets from base + below, the pairs `below` texels further on.
        bottom = _mm512_i32gather_epi64(offsets, reinterpret_cast<const long long*>(base + below), 4);
    }

    // Lane indices 0 to 15, compared against counts in Below.
    Lane512Fn Int IRamp() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
    Lane512Fn void IStore(int32_t* p, Int v) { _mm512_storeu_si512(p, v); }
    // A k-mask with no lane set.
    Lane512Fn Mask MNone() { return 0; }
    Lane512Fn Mask Below(int64_t count)
    {
        // Bit k is set for k below count. A count of 0 or less gives 0, and 16 or more gives all
        // sixteen bits.
        return _mm512_cmpgt_epi32_mask(_mm512_set1_epi32(int32_t(count)), IRamp());
    }
    Lane512Fn Mask NotNegative(Mask m, Int a)
    {
        // Compares only the lanes set in m; the others come out clear.
        return _mm512_mask_cmpge_epi32_mask(m, a, _mm512_setzero_si512());
    }
    Lane512Fn Mask NotNegative(Int a) { return _mm512_cmpge_epi32_mask(a, _mm512_setzero_si512()); }
    // AVX-512 compares unsigned directly, so a negative lane counts as above any limit, as in the
    // 256-bit min trick.
    Lane512Fn Mask AtMost(Mask m, Int a, Int limit) { return _mm512_mask_cmple_epu32_mask(m, a, limit); }
    Lane512Fn Mask MAnd(Mask a, Mask b) { return Mask(a & b); }
    Lane512Fn Mask MOr(Mask a, Mask b) { return Mask(a | b); }
    // ~a & b, the same operand order as _mm256_andnot_si256.
    Lane512Fn Mask MAndNot(Mask a, Mask b) { return Mask(~a & b); }
    // The k-mask is already one bit per lane.
    Lane512Fn unsigned MBits(Mask m) { return unsigned(m); }
    Lane512Fn bool MAny(Mask m) { return m != 0; }
    // mask_blend takes yes where the bit is set and no elsewhere.
    Lane512Fn Int Select(Mask m, Int yes, Int no) { return _mm512_mask_blend_epi32(m, no, yes); }
    // Lanes outside m are zero and are not read.
    Lane512Fn Int MaskLoad(const uint32_t* p, Mask m) { return _mm512_maskz_loadu_epi32(m, p); }
    Lane512Fn void CompressStore(void* p, Mask m, Int v)
    {
        // compress moves the set lanes to the front and zeroes the rest. The store always writes
        // 64 bytes, so p needs room for sixteen lanes.
        _mm512_storeu_si512(p, _mm512_maskz_compress_epi32(m, v));
    }
    Lane512Fn void ExpandStore(uint32_t* target, unsigned mask, const uint32_t* from)
    {
        // Reads 64 bytes at from. The expand gives the set lanes the consecutive values in order,
        // and the masked store writes only those lanes of target.
        _mm512_mask_storeu_epi32(target, Mask(mask),
                                 _mm512_maskz_expand_epi32(Mask(mask), _mm512_loadu_si512(from)));
    }
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

} // namespace Raster

#endif
