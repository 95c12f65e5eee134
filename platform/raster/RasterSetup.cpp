// The set-up of the pixel pipeline: guard-band clipping in double precision, the one conversion to
// fixed point, the per-draw context, and the sides and attribute planes of each polygon.
#include "platform/raster/RasterSetup.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Raster
{
namespace
{

Wide FloorDiv128(Wide n, Wide d)
{
    Wide q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0)))
        --q;
    return q;
}

[[gnu::noinline]] int64_t RoundDivWide(Wide n, Wide d, int64_t limit)
{
    Wide q = FloorDiv128(2 * n + d, 2 * d);
    if (q > limit)
        q = limit;
    if (q < -limit)
        q = -limit;
    return static_cast<int64_t>(q);
}

} // namespace

// Nearest integer of n / d for d > 0, halves rounded up.
int64_t RoundDiv128(Wide n, Wide d, int64_t limit)
{
    // Sprites' numerators fit in 64 bits; their division costs a fraction of the 128-bit one.
    constexpr Wide Small = Wide(1) << 61;
    if (n < Small && n > -Small && d < Small)
        return RoundDiv64(int64_t(n), int64_t(d), limit);
    return RoundDivWide(n, d, limit);
}

namespace
{

double Sanitize(double value, double limit)
{
    if (std::isnan(value))
        return 0.0;
    return std::clamp(value, -limit, limit);
}

} // namespace

ClipVertex ToClip(const SpriteVertex& v, uint32_t texWidth, uint32_t texHeight)
{
    ClipVertex c;
    c.x = v.x;
    c.y = v.y;
    c.at[AttrA] = double((v.colour >> 24) & 0xFF);
    c.at[AttrR] = double((v.colour >> 16) & 0xFF);
    c.at[AttrG] = double((v.colour >> 8) & 0xFF);
    c.at[AttrB] = double(v.colour & 0xFF);
    const double u = double(v.u) * double(texWidth);
    const double t = double(v.v) * double(texHeight);
    c.at[AttrU] = Sanitize(u, TexelLimit);
    c.at[AttrV] = Sanitize(t, TexelLimit);
    double z = std::isnan(v.z) ? 0.0 : std::clamp(double(v.z), 0.0, 1.0);
    c.at[AttrZ] = z * 65535.0;
    return c;
}

namespace
{

// Nearest integer, halves to even (the default rounding mode), for |value| < 2^62.
inline int64_t RoundToInt(double value)
{
#if defined(__SSE2__)
    return _mm_cvtsd_si64(_mm_set_sd(value)); // nearbyint is a library call without SSE4.1
#else
    return static_cast<int64_t>(std::nearbyint(value));
#endif
}

} // namespace

FixedVertex ToFixed(const ClipVertex& c)
{
    FixedVertex f;
    const double x = c.x * 256.0;
    const double y = c.y * 256.0;
    f.x = RoundToInt(x);
    f.y = RoundToInt(y);
    for (int k = 0; k < AttrCount; ++k)
    {
        const double scaled = c.at[k] * double(AttrOne);
        f.at[k] = RoundToInt(scaled);
    }
    return f;
}

// ToFixed(ToClip(v)) without the unclipped vertex in between, for quads that need no clipping:
// the same operations in the same order, so the same values; colour bytes scale exactly.
FixedVertex ToFixedDirect(const SpriteVertex& v, uint32_t texWidth, uint32_t texHeight)
{
    FixedVertex f;
    f.x = RoundToInt(double(v.x) * 256.0);
    f.y = RoundToInt(double(v.y) * 256.0);
    f.at[AttrA] = int64_t((v.colour >> 24) & 0xFF) << AttrShift;
    f.at[AttrR] = int64_t((v.colour >> 16) & 0xFF) << AttrShift;
    f.at[AttrG] = int64_t((v.colour >> 8) & 0xFF) << AttrShift;
    f.at[AttrB] = int64_t(v.colour & 0xFF) << AttrShift;
    f.at[AttrU] = RoundToInt(Sanitize(double(v.u) * double(texWidth), TexelLimit) * double(AttrOne));
    f.at[AttrV] = RoundToInt(Sanitize(double(v.v) * double(texHeight), TexelLimit) * double(AttrOne));
    const double z = std::isnan(v.z) ? 0.0 : std::clamp(double(v.z), 0.0, 1.0);
    const double depth = z * 65535.0;
    f.at[AttrZ] = RoundToInt(depth * double(AttrOne));
    return f;
}

// Within the guard band (false for positions that are not numbers).
bool InsideBand(const SpriteVertex& v)
{
    return double(v.x) >= -GuardBand && double(v.x) <= GuardBand && double(v.y) >= -GuardBand &&
           double(v.y) <= GuardBand;
}

bool Inside(const ClipVertex& v)
{
    return v.x >= -GuardBand && v.x <= GuardBand && v.y >= -GuardBand && v.y <= GuardBand;
}

// Point on a->b where the coordinate `axis` (0 x, 1 y) equals `bound`. Separate statements keep
// the compiler from fusing multiply and add, so every machine rounds alike.
ClipVertex Intersect(const ClipVertex& a, const ClipVertex& b, int axis, double bound)
{
    const double pa = axis == 0 ? a.x : a.y;
    const double pb = axis == 0 ? b.x : b.y;
    const double t = (bound - pa) / (pb - pa);
    ClipVertex out;
    for (int k = 0; k < AttrCount; ++k)
    {
        const double delta = (b.at[k] - a.at[k]) * t;
        out.at[k] = a.at[k] + delta;
    }
    const double dx = (b.x - a.x) * t;
    const double dy = (b.y - a.y) * t;
    out.x = a.x + dx;
    out.y = a.y + dy;
    if (axis == 0)
        out.x = bound;
    else
        out.y = bound;
    return out;
}

// Clips a convex polygon against one side of the guard band; returns the new vertex count.
int ClipSide(const ClipVertex* in, int count, ClipVertex* out, int axis, double bound, bool keepBelow)
{
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        const ClipVertex& a = in[i];
        const ClipVertex& b = in[(i + 1) % count];
        const double pa = axis == 0 ? a.x : a.y;
        const double pb = axis == 0 ? b.x : b.y;
        const bool aIn = keepBelow ? pa <= bound : pa >= bound;
        const bool bIn = keepBelow ? pb <= bound : pb >= bound;
        if (aIn)
            out[n++] = a;
        if (aIn != bIn)
            out[n++] = Intersect(a, b, axis, bound);
    }
    return n;
}

template <bool TexelsOnly>
bool SetUpPolygon(const Context& c, const FixedVertex* poly, int n, PolygonSetup& p)
{
    int64_t det = Cross(poly[0], poly[1], poly[2]);
    if (det == 0)
        return false;
    const bool reversed = det < 0;
    if (reversed)
        det = -det;
    const FixedVertex& v0 = poly[0];
    const FixedVertex& v1 = reversed ? poly[2] : poly[1];
    const FixedVertex& v2 = reversed ? poly[1] : poly[2];
    p.n = n;
    p.v[0] = &v0;
    p.v[1] = &v1;
    p.v[2] = &v2;
    int64_t minX = v0.x, maxX = v0.x, minY = v0.y, maxY = v0.y;
    for (int e = 0; e < n; ++e)
    {
        const int next = e + 1 == n ? 0 : e + 1;
        const FixedVertex& a = reversed ? poly[next] : poly[e];
        const FixedVertex& b = reversed ? poly[e] : poly[next];
        Edge& edge = p.edges[e];
        edge.dx = b.x - a.x;
        edge.dy = b.y - a.y;
        edge.x = a.x;
        edge.y = a.y;
        const bool topLeft = edge.dy < 0 || (edge.dy == 0 && edge.dx > 0);
        edge.bias = topLeft ? 0 : 1;
        minX = std::min(minX, poly[e].x);
        maxX = std::max(maxX, poly[e].x);
        minY = std::min(minY, poly[e].y);
        maxY = std::max(maxY, poly[e].y);
    }
    p.rowFirst = std::max<int64_t>(0, FloorDiv(minY + SubOne - 1, SubOne));
    p.rowLast = std::min<int64_t>(c.targetHeight - 1, FloorDiv(maxY, SubOne));
    p.colFirst = std::max<int64_t>(0, FloorDiv(minX + SubOne - 1, SubOne));
    p.colLast = std::min<int64_t>(c.targetWidth - 1, FloorDiv(maxX, SubOne));
    if (p.rowFirst > p.rowLast || p.colFirst > p.colLast)
        return false;

    TriangleSetup& t = p.t;
    t.refX = FloorDiv(v0.x, SubOne);
    t.refY = FloorDiv(v0.y, SubOne);
    const int64_t offX = t.refX * SubOne - v0.x;
    const int64_t offY = t.refY * SubOne - v0.y;
    // Small polygons (sprites) with attributes below 2^31 (texels of small textures) keep every
    // product below 2^56, so 64 bits do; the results are the same.
    constexpr int64_t Span = int64_t(1) << 14, Attr = int64_t(1) << 31;
    const int64_t x1 = v1.x - v0.x, y1 = v1.y - v0.y, x2 = v2.x - v0.x, y2 = v2.y - v0.y;
    const bool small =
        std::max({x1, y1, x2, y2}) < Span && std::min({x1, y1, x2, y2}) > -Span && det < Span * Span;
    for (int k = TexelsOnly ? AttrU : 0; k < (TexelsOnly ? AttrV + 1 : AttrCount); ++k)
    {
        const int64_t e1 = v1.at[k] - v0.at[k], e2 = v2.at[k] - v0.at[k];
        if (e1 == 0 && e2 == 0)
        {
            // Flat (a sprite's colour and depth): no slope, the same value everywhere.
            t.dx[k] = t.dy[k] = 0;
            t.ref[k] = v0.at[k];
            continue;
        }
        if (small && e1 < Attr && e1 > -Attr && e2 < Attr && e2 > -Attr)
        {
            const int64_t numX = e1 * y2 - e2 * y1;
            const int64_t numY = e2 * x1 - e1 * x2;
            t.dx[k] = RoundDiv64(numX * SubOne, det, GradientLimit);
            t.dy[k] = RoundDiv64(numY * SubOne, det, GradientLimit);
            t.ref[k] = v0.at[k] + RoundDiv64(numX * offX + numY * offY, det, ValueLimit);
            continue;
        }
        const Wide d1 = Wide(e1);
        const Wide d2 = Wide(e2);
        const Wide numX = d1 * (v2.y - v0.y) - d2 * (v1.y - v0.y);
        const Wide numY = d2 * (v1.x - v0.x) - d1 * (v2.x - v0.x);
        t.dx[k] = RoundDiv128(numX * SubOne, det, GradientLimit);
        t.dy[k] = RoundDiv128(numY * SubOne, det, GradientLimit);
        t.ref[k] = v0.at[k] + RoundDiv128(numX * offX + numY * offY, det, ValueLimit);
    }
    return true;
}

template bool SetUpPolygon<false>(const Context& c, const FixedVertex* poly, int n, PolygonSetup& p);
template bool SetUpPolygon<true>(const Context& c, const FixedVertex* poly, int n, PolygonSetup& p);

// Whether the fourth vertex's attributes lie exactly on the plane of the first three.
bool OnPlane(const FixedVertex& v0, const FixedVertex& v1, const FixedVertex& v2, const FixedVertex& v3)
{
    const int64_t det = Cross(v0, v1, v2);
    for (int k = 0; k < AttrCount; ++k)
    {
        if (v1.at[k] == v0.at[k] && v2.at[k] == v0.at[k] && v3.at[k] == v0.at[k])
            continue;
        const Wide d1 = Wide(v1.at[k] - v0.at[k]);
        const Wide d2 = Wide(v2.at[k] - v0.at[k]);
        const Wide numX = d1 * (v2.y - v0.y) - d2 * (v1.y - v0.y);
        const Wide numY = d2 * (v1.x - v0.x) - d1 * (v2.x - v0.x);
        if (Wide(v3.at[k] - v0.at[k]) * det != numX * (v3.x - v0.x) + numY * (v3.y - v0.y))
            return false;
    }
    return true;
}

bool MakeContext(const PipelineState& state, Context& c)
{
    if (!state.target)
        return false;
    c.state = &state;
    c.target = state.target->Pixels();
    c.targetWidth = int(state.target->Width());
    c.targetHeight = int(state.target->Height());
    c.depthActive = state.zEnable && state.depth && state.depth->Width() >= state.target->Width() &&
                    state.depth->Height() >= state.target->Height();
    c.depth = c.depthActive ? state.depth->Depths() : nullptr;
    c.depthWidth = c.depthActive ? int(state.depth->Width()) : 0;
    c.texels = state.texture ? state.texture->Pixels() : nullptr;
    c.texWidth = state.texture ? int(state.texture->Width()) : 1;
    c.texHeight = state.texture ? int(state.texture->Height()) : 1;
    c.bordered = nullptr;
    c.borderedWidth = 0;
    c.pending = nullptr;
    c.kernels = KernelsFor(state);
    return true;
}

} // namespace Raster
