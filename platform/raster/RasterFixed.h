// The fixed-point values of the pixel pipeline: positions in 24.8 and attributes in 40.24 fixed
// point, vertices after conversion, the attribute planes of a triangle and the walk of the columns a
// polygon covers, row after row. Shared by the set-up, the spans, the small-quad paths, the lines
// and the vector kernels.
#pragma once

#include "platform/raster/RasterState.h"

#include <algorithm>
#include <cstdint>

namespace Raster
{

// The pixel helpers are small, but in the run loops every call left in costs as much as the work.
#if defined(__GNUC__)
#define AlwaysInline [[gnu::always_inline]] inline
#else
#define AlwaysInline inline
#endif

constexpr int64_t SubOne = 256; // sub-pixel steps per pixel
constexpr int AttrShift = 24;   // fraction bits of attributes
constexpr int64_t AttrOne = int64_t(1) << AttrShift;
constexpr int64_t AttrHalf = AttrOne / 2;
constexpr double GuardBand = 16384.0;   // positions are clipped to +-GuardBand pixels
constexpr double TexelLimit = 524288.0; // texture coordinates clamp to +-2^19 texels
constexpr int64_t GradientLimit = int64_t(1) << 44;
constexpr int64_t ValueLimit = int64_t(1) << 46;
constexpr int SpanChunk = 256;

enum Attr
{
    AttrA,
    AttrR,
    AttrG,
    AttrB,
    AttrU,
    AttrV,
    AttrZ,
    AttrCount
};

// A vertex before fixed-point conversion: attributes in their own units (colour 0-255, texels, depth
// 0-65535).
struct ClipVertex
{
    double x, y;
    double at[AttrCount];
};

struct FixedVertex
{
    int64_t x, y;
    int64_t at[AttrCount];
};

using Wide = __int128;

inline int64_t FloorDiv(int64_t n, int64_t d)
{
    int64_t q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0)))
        --q;
    return q;
}

// Nearest integer of n / d for d > 0, halves rounded up, within +-limit, where 2 n + d and 2 d fit
// 64 bits.
AlwaysInline int64_t RoundDiv64(int64_t n, int64_t d, int64_t limit)
{
    return std::clamp(FloorDiv(2 * n + d, 2 * d), -limit, limit);
}

inline uint32_t ClampInt(int64_t value, int64_t high)
{
    return static_cast<uint32_t>(value < 0 ? 0 : (value > high ? high : value));
}

inline uint32_t AttrByte(int64_t value)
{
    return ClampInt((value + AttrHalf) >> AttrShift, 255);
}

inline int64_t Cross(const FixedVertex& a, const FixedVertex& b, const FixedVertex& c)
{
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

struct TriangleSetup
{
    int64_t ref[AttrCount]; // attribute values at the reference pixel
    int64_t dx[AttrCount];  // change per pixel to the right
    int64_t dy[AttrCount];  // change per pixel down
    int64_t refX, refY;

    int64_t At(int k, int64_t px, int64_t py) const
    {
        return ref[k] + (px - refX) * dx[k] + (py - refY) * dy[k];
    }
};

// The columns a convex polygon covers, row after row. Each edge's column bound on row y is
// floor((C(y) - bias) / k) with C growing by a constant a row; kept as quotient and remainder so a
// row costs additions only. Edges going down bound the row on the right, edges going up on the
// left; level edges only narrow the range of rows, so rows need no test for them.
struct RowWalker
{
    struct Side
    {
        int64_t q, r, k, stepQ, stepR;
    };
    Side upper[4], lower[4];
    int upperCount, lowerCount;
    int64_t rowFirst, rowLast, colFirst, colLast;

    // The columns [lo, hi] of the next row (empty when lo > hi).
    AlwaysInline void Next(int64_t& lo, int64_t& hi)
    {
        lo = colFirst;
        hi = colLast;
        for (int e = 0; e < upperCount; ++e)
            hi = std::min(hi, Step(upper[e]));
        for (int e = 0; e < lowerCount; ++e)
            lo = std::max(lo, -Step(lower[e]));
    }

    AlwaysInline static int64_t Step(Side& b)
    {
        const int64_t now = b.q;
        b.r += b.stepR;
        const bool carry = b.r >= b.k;
        b.q += b.stepQ + int64_t(carry);
        b.r -= carry ? b.k : 0;
        return now;
    }
};

} // namespace Raster
