// The entry points of the pixel pipeline: triangles and quads clipped or converted by the set-up
// (RasterSetup.cpp), then handed to the small-quad paths (RasterSmallQuads.cpp) or drawn as polygons
// by the spans (RasterSpans.cpp). Lines are in RasterLines.cpp.
#include "platform/raster/RasterPipeline.h"

#include "platform/raster/RasterSetup.h"
#include "platform/raster/RasterSmallQuads.h"
#include "platform/raster/RasterSpans.h"

#include <cmath>

namespace Raster
{
namespace
{

bool FinitePosition(const SpriteVertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// Asks for the target rows a small quad covers before its set-up runs, so the set-up hides their
// misses (particles land all over the target). Large quads stream through rows the hardware
// prefetcher follows; positions that are not numbers fail the size test.
void PrefetchRows(const Context& c, const SpriteVertex& a, const SpriteVertex& b, const SpriteVertex& d,
                  const SpriteVertex& e)
{
    const float left = std::min(std::min(a.x, b.x), std::min(d.x, e.x));
    const float right = std::max(std::max(a.x, b.x), std::max(d.x, e.x));
    const float top = std::min(std::min(a.y, b.y), std::min(d.y, e.y));
    const float bottom = std::max(std::max(a.y, b.y), std::max(d.y, e.y));
    if (!(right - left <= 32.0f && bottom - top <= 32.0f))
        return;
    if (!(right >= 0.0f && bottom >= 0.0f && left < float(c.targetWidth) && top < float(c.targetHeight)))
        return;
    const int x0 = std::max(0, int(left));
    const int x1 = std::min(c.targetWidth - 1, int(right));
    const int y0 = std::max(0, int(top));
    const int y1 = std::min(c.targetHeight - 1, int(bottom));
    for (int y = y0; y <= y1; ++y)
    {
        const uint32_t* row = c.target + size_t(y) * size_t(c.targetWidth);
        __builtin_prefetch(row + x0, 1);
        __builtin_prefetch(row + x1, 1);
    }
}

void RasterizeFixed(Context& c, const FixedVertex& v0, const FixedVertex& v1, const FixedVertex& v2)
{
    const FixedVertex poly[3] = {v0, v1, v2};
    RasterizePolygon(c, poly, 3);
}

} // namespace

void DrawTriangle(const PipelineState& state, const SpriteVertex& a, const SpriteVertex& b,
                  const SpriteVertex& c)
{
    Context ctx;
    if (!MakeContext(state, ctx))
        return;
    // Positions that are not numbers cannot be clipped; such a triangle is dropped whole.
    if (!FinitePosition(a) || !FinitePosition(b) || !FinitePosition(c))
        return;
    ClipVertex poly[3] = {ToClip(a, ctx.texWidth, ctx.texHeight), ToClip(b, ctx.texWidth, ctx.texHeight),
                          ToClip(c, ctx.texWidth, ctx.texHeight)};
    if (Inside(poly[0]) && Inside(poly[1]) && Inside(poly[2]))
    {
        RasterizeFixed(ctx, ToFixed(poly[0]), ToFixed(poly[1]), ToFixed(poly[2]));
        return;
    }
    // Each side can add one vertex: 3 + 4 at most.
    ClipVertex bufferA[8], bufferB[8];
    int count = ClipSide(poly, 3, bufferA, 0, -GuardBand, false);
    count = ClipSide(bufferA, count, bufferB, 0, GuardBand, true);
    count = ClipSide(bufferB, count, bufferA, 1, -GuardBand, false);
    count = ClipSide(bufferA, count, bufferB, 1, GuardBand, true);
    if (count < 3)
        return;
    const FixedVertex first = ToFixed(bufferB[0]);
    for (int i = 1; i + 1 < count; ++i)
        RasterizeFixed(ctx, first, ToFixed(bufferB[i]), ToFixed(bufferB[i + 1]));
}

void DrawQuad(const PipelineState& state, const SpriteVertex& a, const SpriteVertex& b, const SpriteVertex& c,
              const SpriteVertex& d)
{
    Context ctx;
    if (!MakeContext(state, ctx))
        return;
    PrefetchRows(ctx, a, b, c, d);
    if (InsideBand(a) && InsideBand(b) && InsideBand(c) && InsideBand(d))
    {
        const uint32_t w = uint32_t(ctx.texWidth), h = uint32_t(ctx.texHeight);
        FixedVertex f[4];
        const SpriteVertex* const corners[4] = {&a, &b, &c, &d};
        if (ctx.kernels && ctx.kernels->toFixedQuad)
            ctx.kernels->toFixedQuad(corners, w, h, f);
        else
            for (int i = 0; i < 4; ++i)
                f[i] = ToFixedDirect(*corners[i], w, h);
        if (DrawSmallQuadDirect(ctx, f))
            return;
        // One polygon covers what the two triangles cover when it is convex, the diagonal's ends are
        // not pixel centres (where the fill rule would decide per triangle) and the attributes of
        // both triangles lie on one plane (so both compute the same values).
        const int64_t s0 = Cross(f[0], f[1], f[2]), s1 = Cross(f[1], f[2], f[3]);
        const int64_t s2 = Cross(f[2], f[3], f[0]), s3 = Cross(f[3], f[0], f[1]);
        const bool convex = (s0 > 0 && s1 > 0 && s2 > 0 && s3 > 0) || (s0 < 0 && s1 < 0 && s2 < 0 && s3 < 0);
        const bool centreOnDiagonalEnd =
            ((f[0].x & 255) == 0 && (f[0].y & 255) == 0) || ((f[2].x & 255) == 0 && (f[2].y & 255) == 0);
        const bool onePlane = convex && !centreOnDiagonalEnd && OnPlane(f[0], f[1], f[2], f[3]);
        if (convex && !centreOnDiagonalEnd && DrawSmallQuad(ctx, f, onePlane))
            return;
        if (onePlane)
            RasterizePolygon(ctx, f, 4);
        else
            RasterizeTrianglePair(ctx, f, convex);
        return;
    }
    DrawTriangle(state, a, b, c);
    DrawTriangle(state, a, c, d);
}

} // namespace Raster
