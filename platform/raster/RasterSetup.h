// The set-up of the pixel pipeline: vertices clipped to a guard band in double precision and
// converted once to fixed point, the per-draw context, and the sides, covered box and attribute
// planes of each polygon (RasterSetup.cpp). From the conversion on, everything is integer
// arithmetic.
#pragma once

#include "platform/raster/RasterFixed.h"
#include "platform/raster/RasterKernels.h"

#include <cstdint>

namespace Raster
{

// Nearest integer of n / d for d > 0, halves rounded up, within +-limit.
int64_t RoundDiv128(Wide n, Wide d, int64_t limit);

ClipVertex ToClip(const SpriteVertex& v, uint32_t texWidth, uint32_t texHeight);
FixedVertex ToFixed(const ClipVertex& c);

// Point on a->b where the coordinate `axis` (0 x, 1 y) equals `bound`.
ClipVertex Intersect(const ClipVertex& a, const ClipVertex& b, int axis, double bound);

// ToFixed(ToClip(v)) for a vertex within the guard band.
FixedVertex ToFixedDirect(const SpriteVertex& v, uint32_t texWidth, uint32_t texHeight);

// Within the guard band (false for positions that are not numbers).
bool InsideBand(const SpriteVertex& v);
bool Inside(const ClipVertex& v);

// Clips a convex polygon against one side of the guard band; returns the new vertex count.
int ClipSide(const ClipVertex* in, int count, ClipVertex* out, int axis, double bound, bool keepBelow);

// The context of one draw call; false when there is no target.
bool MakeContext(const PipelineState& state, Context& c);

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

} // namespace Raster
