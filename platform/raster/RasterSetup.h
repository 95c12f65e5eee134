// What the parts of the pixel pipeline share: the fixed-point units, vertices after conversion, the
// per-draw context, and the set-up of a polygon (its sides, covered box and attribute planes). The
// set-up and guard-band clipping are in RasterPipeline.cpp, spans in RasterSpans.cpp, the small-quad
// paths in RasterSmallQuads.cpp, lines in RasterLines.cpp and the vector kernels behind
// RasterKernels.h.
#pragma once

#include "platform/raster/RasterPipeline.h"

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

// Nearest integer of n / d for d > 0, halves rounded up, within +-limit.
int64_t RoundDiv128(Wide n, Wide d, int64_t limit);

// The same where 2 n + d and 2 d fit 64 bits.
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

ClipVertex ToClip(const SpriteVertex& v, uint32_t texWidth, uint32_t texHeight);
FixedVertex ToFixed(const ClipVertex& c);

// Point on a->b where the coordinate `axis` (0 x, 1 y) equals `bound`.
ClipVertex Intersect(const ClipVertex& a, const ClipVertex& b, int axis, double bound);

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

struct PendingQuad;
struct KernelTable;

struct Context
{
    const PipelineState* state;
    uint32_t* target;
    int targetWidth, targetHeight;
    uint16_t* depth;
    int depthWidth;
    const uint32_t* texels;
    int texWidth, texHeight;
    bool depthActive;
    const uint32_t* bordered; // texel (0, 0) of the bordered copy, or null while not made
    int borderedWidth;
    PendingQuad* pending;        // small triangles are listed here to be drawn with the quad, when set
    const KernelTable* kernels; // the vector kernels of the widest allowed width, or null (none)
};

bool MakeContext(const PipelineState& state, Context& c);

// The texel nearest to (u, v), clamped to the texture.
inline uint32_t SamplePoint(const Context& c, int64_t u, int64_t v)
{
    const uint32_t x = ClampInt(u >> AttrShift, c.texWidth - 1);
    const uint32_t y = ClampInt(v >> AttrShift, c.texHeight - 1);
    return c.texels[size_t(y) * c.texWidth + x];
}

struct Edge
{
    int64_t dx, dy, x, y;
    int64_t bias; // 0 on top and left edges, 1 elsewhere
};

// The sides, covered box and attribute planes of a convex polygon of three or four vertices whose
// attributes all lie on the plane of its first three vertices (a quad made of two coplanar triangles
// covers exactly the union of their pixels).
struct PolygonSetup
{
    Edge edges[4];
    int n;
    int64_t rowFirst, rowLast, colFirst, colLast; // the box of pixels it may cover, within the target
    TriangleSetup t;
    const FixedVertex* v[3]; // the vertices the planes come from
};

// False when the polygon covers no pixel of the target (no area, or outside it). TexelsOnly sets up
// the texture coordinates' planes alone (the listed sprites take nothing else from them).
template <bool TexelsOnly = false>
bool SetUpPolygon(const Context& c, const FixedVertex* poly, int n, PolygonSetup& p);

// Whether the fourth vertex's attributes lie exactly on the plane of the first three.
bool OnPlane(const FixedVertex& v0, const FixedVertex& v1, const FixedVertex& v2, const FixedVertex& v3);

// Spans (RasterSpans.cpp).
void ShadePixel(const Context& c, int px, int py, const int64_t* at);
void RasterizePolygon(Context& c, const FixedVertex* poly, int n);
void RasterizeTrianglePair(Context& c, const FixedVertex* f, bool convex);
bool MakeBordered(Context& c);

// Small quads (RasterSmallQuads.cpp): false leaves the quad to the polygon and triangle paths.
bool DrawSmallQuad(Context& c, const FixedVertex* f, bool onePlane);
bool DrawSmallQuadDirect(Context& c, const FixedVertex* f);

} // namespace Raster
