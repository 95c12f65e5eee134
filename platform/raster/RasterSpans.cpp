// The spans of the pixel pipeline: the rows a polygon covers, walked with its sides, and the pixels
// of each row shaded by the general per-pixel path (every attribute interpolated, then stage,
// alpha test, depth test and blend) or by a fast path that computes the same values: texels
// gathered or sampled, then combined, by the vector kernels (RasterKernels.h).
#include "platform/raster/RasterSpans.h"

#include "platform/raster/RasterPixel.h"
#include "platform/raster/RasterSetup.h"

namespace Raster
{
namespace
{

// The four texels around a sample point (clamped at the edges) and its 8-bit weights.
struct BilinearTaps
{
    uint32_t c00, c10, c01, c11;
    uint32_t fx, fy;
};

inline BilinearTaps TapsAt(const Context& c, int64_t u, int64_t v)
{
    const int64_t us = u - AttrHalf;
    const int64_t vs = v - AttrHalf;
    const int64_t x0 = us >> AttrShift;
    const int64_t y0 = vs >> AttrShift;
    const uint32_t xa = ClampInt(x0, c.texWidth - 1);
    const uint32_t xb = ClampInt(x0 + 1, c.texWidth - 1);
    const uint32_t ya = ClampInt(y0, c.texHeight - 1);
    const uint32_t yb = ClampInt(y0 + 1, c.texHeight - 1);
    const uint32_t* rowA = c.texels + size_t(ya) * c.texWidth;
    const uint32_t* rowB = c.texels + size_t(yb) * c.texWidth;
    return {rowA[xa],
            rowA[xb],
            rowB[xa],
            rowB[xb],
            uint32_t(us >> (AttrShift - 8)) & 0xFF,
            uint32_t(vs >> (AttrShift - 8)) & 0xFF};
}

uint32_t SampleLinearScalar(const Context& c, int64_t u, int64_t v)
{
    const BilinearTaps t = TapsAt(c, u, v);
    return BilinearMix(t.c00, t.c10, t.c01, t.c11, t.fx, t.fy);
}

uint32_t Argument(uint32_t arg, uint32_t texel, uint32_t diffuse, uint32_t factor)
{
    switch (arg)
    {
    case Value::ArgTexture:
        return texel;
    case Value::ArgTextureFactor:
        return factor;
    default:
        return diffuse;
    }
}

uint32_t Operation(uint32_t op, uint32_t a1, uint32_t a2, uint32_t diffuse)
{
    switch (op)
    {
    case Value::OpSelectArg1:
        return a1;
    case Value::OpSelectArg2:
        return a2;
    case Value::OpModulate:
        return ModulateColour(a1, a2);
    default:
        return diffuse;
    }
}

// The stage-0 result for one pixel.
uint32_t StageColour(const PipelineState& s, uint32_t texel, uint32_t diffuse)
{
    const uint32_t f = s.textureFactor;
    const uint32_t colour = Operation(s.colorOp, Argument(s.colorArg1, texel, diffuse, f),
                                      Argument(s.colorArg2, texel, diffuse, f), diffuse);
    const uint32_t alpha = Operation(s.alphaOp, Argument(s.alphaArg1, texel, diffuse, f),
                                     Argument(s.alphaArg2, texel, diffuse, f), diffuse);
    return (colour & 0x00FFFFFF) | (alpha & 0xFF000000);
}

} // namespace

// The general path: one pixel with every attribute interpolated.
void ShadePixel(const Context& c, int px, int py, const int64_t* at)
{
    const PipelineState& s = *c.state;
    const uint32_t diffuse = (AttrByte(at[AttrA]) << 24) | (AttrByte(at[AttrR]) << 16) |
                             (AttrByte(at[AttrG]) << 8) | AttrByte(at[AttrB]);
    uint32_t texel = 0xFFFFFFFF;
    if (c.texels)
        texel = s.linear ? SampleLinearScalar(c, at[AttrU], at[AttrV]) : SamplePoint(c, at[AttrU], at[AttrV]);
    const uint32_t src = StageColour(s, texel, diffuse);
    if (s.alphaTest && !Compare(s.alphaFunc, src >> 24, s.alphaRef))
        return;
    if (c.depthActive)
    {
        uint16_t& stored = c.depth[size_t(py) * c.depthWidth + px];
        const uint32_t z = ClampInt((at[AttrZ] + AttrHalf) >> AttrShift, 65535);
        if (!Compare(s.zFunc, z, stored))
            return;
        if (s.zWrite)
            stored = uint16_t(z);
    }
    uint32_t& dst = c.target[size_t(py) * c.targetWidth + px];
    dst = s.blend ? BlendColour(src, dst, s.srcBlend, s.destBlend) : src;
}

namespace
{

void GeneralSpan(const Context& c, const TriangleSetup& t, int py, int x0, int x1)
{
    int64_t at[AttrCount];
    for (int k = 0; k < AttrCount; ++k)
        at[k] = t.At(k, x0, py);
    for (int px = x0; px < x1; ++px)
    {
        ShadePixel(c, px, py, at);
        for (int k = 0; k < AttrCount; ++k)
            at[k] += t.dx[k];
    }
}

// Reduces one operation to "texel x constant" or "constant"; false when it needs more.
bool ReduceOperation(uint32_t op, uint32_t arg1, uint32_t arg2, bool textured, uint32_t diffuse,
                     uint32_t factor, bool& fromTexture, uint32_t& constant)
{
    auto argument = [&](uint32_t arg, bool& isTexel, uint32_t& value)
    {
        isTexel = false;
        if (arg == Value::ArgTexture)
        {
            isTexel = textured;
            value = 0xFFFFFFFF;
        }
        else
            value = arg == Value::ArgTextureFactor ? factor : diffuse;
    };
    bool t1, t2;
    uint32_t v1, v2;
    argument(arg1, t1, v1);
    argument(arg2, t2, v2);
    switch (op)
    {
    case Value::OpSelectArg1:
        fromTexture = t1;
        constant = v1;
        return true;
    case Value::OpSelectArg2:
        fromTexture = t2;
        constant = v2;
        return true;
    case Value::OpModulate:
        if (t1 && t2)
            return false;
        fromTexture = t1 || t2;
        constant = ModulateColour(v1, v2);
        return true;
    default:
        fromTexture = false;
        constant = diffuse;
        return true;
    }
}

BlendMode BlendModeOf(const PipelineState& s)
{
    if (!s.blend)
        return BlendMode::Replace;
    if (s.srcBlend == Value::BlendSrcAlpha && s.destBlend == Value::BlendInvSrcAlpha)
        return BlendMode::Over;
    if (s.srcBlend == Value::BlendSrcAlpha && s.destBlend == Value::BlendOne)
        return BlendMode::Add;
    return BlendMode::General;
}

} // namespace

bool MakeFastSetup(const Context& c, uint32_t diffuse, FastSetup& out)
{
    const PipelineState& s = *c.state;
    const bool textured = c.texels != nullptr;
    // Texture times diffuse for colour and alpha (sprites): white times the diffuse colour is the
    // diffuse colour, as Div255(255 * x) is x.
    if (textured && s.colorOp == Value::OpModulate && s.alphaOp == Value::OpModulate &&
        s.colorArg1 == Value::ArgTexture && s.alphaArg1 == Value::ArgTexture &&
        s.colorArg2 == Value::ArgDiffuse && s.alphaArg2 == Value::ArgDiffuse)
    {
        out.fromTexture = true;
        out.constant = diffuse;
        out.mode = BlendModeOf(s);
        return true;
    }
    bool colourTex, alphaTex;
    uint32_t colourConst, alphaConst;
    if (!ReduceOperation(s.colorOp, s.colorArg1, s.colorArg2, textured, diffuse, s.textureFactor, colourTex,
                         colourConst) ||
        !ReduceOperation(s.alphaOp, s.alphaArg1, s.alphaArg2, textured, diffuse, s.textureFactor, alphaTex,
                         alphaConst))
        return false;
    if (colourTex != alphaTex)
        return false;
    out.fromTexture = colourTex;
    out.constant = (colourConst & 0x00FFFFFF) | (alphaConst & 0xFF000000);
    out.mode = BlendModeOf(s);
    return true;
}

namespace
{

// Fills `out` with the stage-0 texels of `count` pixels starting at texture position (u, v).
// Returns a pointer straight into the texture when the run is an in-range 1:1 copy.
const uint32_t* GatherTexels(const Context& c, const TriangleSetup& t, int64_t u, int64_t v, int count,
                             uint32_t* out)
{
    const int64_t du = t.dx[AttrU];
    const int64_t dv = t.dx[AttrV];
    if (!c.state->linear)
    {
        if (dv == 0)
        {
            const uint32_t* row = c.texels + size_t(ClampInt(v >> AttrShift, c.texHeight - 1)) * c.texWidth;
            if (du == AttrOne)
            {
                const int64_t first = u >> AttrShift;
                if (first >= 0 && first + count <= c.texWidth)
                    return row + first;
                for (int i = 0; i < count; ++i)
                    out[i] = row[ClampInt(first + i, c.texWidth - 1)];
                return out;
            }
            for (int i = 0; i < count; ++i, u += du)
                out[i] = row[ClampInt(u >> AttrShift, c.texWidth - 1)];
            return out;
        }
        for (int i = 0; i < count; ++i, u += du, v += dv)
            out[i] = SamplePoint(c, u, v);
        return out;
    }
    if (dv == 0 && du <= 2 * AttrOne && du >= -2 * AttrOne && c.kernels)
    {
        c.kernels->levelRow(c, u, v, du, count, out);
        return out;
    }
    if (c.kernels && c.texWidth >= 2 && c.texHeight >= 2)
    {
        c.kernels->clampedRow(c, u, v, du, dv, count, out);
        return out;
    }
    for (int i = 0; i < count; ++i, u += du, v += dv)
        out[i] = SampleLinearScalar(c, u, v);
    return out;
}

constexpr int64_t BorderedLimit = 256 * 256; // texels; larger textures are not copied per draw call

} // namespace

// Makes the bordered copy of the draw call's texture if it has none yet; false when the texture is
// too large, or is also the target (its texels change as the draw goes on).
bool MakeBordered(Context& c)
{
    TexelBorder* border = c.state->border;
    if (!border || !c.texels || int64_t(c.texWidth) * c.texHeight > BorderedLimit ||
        c.state->texture == c.state->target)
        return false;
    const int w = c.texWidth, h = c.texHeight, pitch = w + 2;
    if (border->source != c.state->texture)
    {
        border->texels.resize(size_t(pitch) * size_t(h + 2));
        for (int y = -1; y <= h; ++y)
        {
            const uint32_t* from = c.texels + size_t(std::clamp(y, 0, h - 1)) * w;
            uint32_t* to = border->texels.data() + size_t(y + 1) * pitch;
            to[0] = from[0];
            std::copy(from, from + w, to + 1);
            to[w + 1] = from[w - 1];
        }
        border->source = c.state->texture;
    }
    c.bordered = border->texels.data() + pitch + 1;
    c.borderedWidth = pitch;
    return true;
}

namespace
{

// The row routine for the texture runs of one triangle without depth, or null when its runs go
// through the texel buffer (copies, one texel row at a time) or the texture is too small to pair taps.
SampledFn PickSampled(Context& c, const TriangleSetup& t, const FastSetup& f)
{
    if (!f.fromTexture || c.depthActive || !c.kernels)
        return nullptr;
    const int64_t du = t.dx[AttrU];
    const bool rowStep = t.dx[AttrV] == 0 && (!c.state->linear || (du <= 2 * AttrOne && du >= -2 * AttrOne));
    if (rowStep)
        return nullptr;
    const KernelTable& k = *c.kernels;
    if (!c.state->linear)
        return k.pickRows(RowKind::Point, *c.state, f.mode, f.constant);
    if (c.texWidth < 2 || c.texHeight < 2)
        return nullptr;
    if (MakeBordered(c))
        return k.pickRows(RowKind::Bordered, *c.state, f.mode, f.constant);
    // A texture that is also the target changes under the run: its texels are read only as the
    // clamping run reads them.
    if (c.texels && c.state->texture != c.state->target)
        return k.pickRows(RowKind::Direct, *c.state, f.mode, f.constant);
    return k.pickRows(RowKind::Clamped, *c.state, f.mode, f.constant);
}

// What every span of one triangle does on the fast path.
struct SpanPlan
{
    FastSetup fast;
    CombineFn combine;
    CombineDepthFn combineDepth;
    SampledFn sampled;
};

void FastSpan(const Context& c, const TriangleSetup& t, const SpanPlan& plan, int py, int x0, int x1)
{
    const FastSetup& f = plan.fast;
    uint32_t* row = c.target + size_t(py) * c.targetWidth;
    uint16_t* depthRow = c.depthActive ? c.depth + size_t(py) * c.depthWidth : nullptr;
    // Flat triangles only reach here with depth; the depth of the reference pixel is everyone's.
    const uint32_t z = ClampInt((t.ref[AttrZ] + AttrHalf) >> AttrShift, 65535);
    uint32_t buffer[SpanChunk];
    for (int start = x0; start < x1; start += SpanChunk)
    {
        const int count = std::min(SpanChunk, x1 - start);
        const uint32_t* texels = nullptr;
        if (f.fromTexture)
            texels = GatherTexels(c, t, t.At(AttrU, start, py), t.At(AttrV, start, py), count, buffer);
        if (depthRow)
            plan.combineDepth(*c.state, row + start, depthRow + start, texels, f.constant, z, count);
        else
            plan.combine(*c.state, row + start, texels, f.constant, count);
    }
}

} // namespace

void RasterizePolygon(Context& c, const FixedVertex* poly, int n)
{
    PolygonSetup p;
    if (!SetUpPolygon(c, poly, n, p))
        return;
    const Edge* edges = p.edges;
    const TriangleSetup& t = p.t;
    const FixedVertex& v0 = *p.v[0];
    const FixedVertex& v1 = *p.v[1];
    const FixedVertex& v2 = *p.v[2];
    const int64_t rowFirst = p.rowFirst, rowLast = p.rowLast, colFirst = p.colFirst, colLast = p.colLast;

    SpanPlan plan{};
    FastSetup& fast = plan.fast;
    bool useFast = false;
    const bool flat = t.dx[AttrZ] == 0 && t.dy[AttrZ] == 0;
    if (c.state->fastPaths && (!c.depthActive || flat) && v0.at[AttrA] == v1.at[AttrA] &&
        v0.at[AttrA] == v2.at[AttrA] && v0.at[AttrR] == v1.at[AttrR] && v0.at[AttrR] == v2.at[AttrR] &&
        v0.at[AttrG] == v1.at[AttrG] && v0.at[AttrG] == v2.at[AttrG] && v0.at[AttrB] == v1.at[AttrB] &&
        v0.at[AttrB] == v2.at[AttrB])
    {
        const uint32_t diffuse = (AttrByte(v0.at[AttrA]) << 24) | (AttrByte(v0.at[AttrR]) << 16) |
                                 (AttrByte(v0.at[AttrG]) << 8) | AttrByte(v0.at[AttrB]);
        useFast = c.kernels && MakeFastSetup(c, diffuse, fast);
        if (useFast)
        {
            plan.sampled = PickSampled(c, t, fast);
            if (!plan.sampled)
            {
                plan.combine = c.kernels->pickCombine(*c.state, fast);
                plan.combineDepth =
                    c.kernels->pickCombineDepth(fast.mode, fast.fromTexture && fast.constant != 0xFFFFFFFF);
            }
        }
    }

    RowWalker walk;
    walk.upperCount = walk.lowerCount = 0;
    walk.rowFirst = rowFirst;
    walk.rowLast = rowLast;
    walk.colFirst = colFirst;
    walk.colLast = colLast;
    for (int e = 0; e < n; ++e)
    {
        const Edge& edge = edges[e];
        if (edge.dy != 0)
            continue;
        // A level edge keeps the rows whose centres are on its inner side: below a top edge (dx > 0,
        // centres on it count), above a bottom edge (centres on it do not).
        if (edge.dx > 0)
            walk.rowFirst = std::max(walk.rowFirst, FloorDiv(edge.y + SubOne - 1, SubOne));
        else if (edge.dx < 0)
            walk.rowLast = std::min(walk.rowLast, FloorDiv(edge.y - 1, SubOne));
        else
            return;
    }
    if (walk.rowFirst > walk.rowLast)
        return;
    for (int e = 0; e < n; ++e)
    {
        const Edge& edge = edges[e];
        if (edge.dy == 0)
            continue;
        RowWalker::Side& b = edge.dy > 0 ? walk.upper[walk.upperCount++] : walk.lower[walk.lowerCount++];
        const int64_t constant = edge.dx * (walk.rowFirst * SubOne - edge.y) + edge.dy * edge.x;
        const int64_t step = edge.dx * SubOne;
        b.k = (edge.dy > 0 ? edge.dy : -edge.dy) * SubOne;
        b.q = FloorDiv(constant - edge.bias, b.k);
        b.r = (constant - edge.bias) - b.q * b.k;
        b.stepQ = FloorDiv(step, b.k);
        b.stepR = step - b.stepQ * b.k;
    }
    if (plan.sampled)
    {
        plan.sampled(c, t, fast.constant, walk);
        return;
    }
    for (int64_t py = walk.rowFirst; py <= walk.rowLast; ++py)
    {
        int64_t lo, hi;
        walk.Next(lo, hi);
        if (lo > hi)
            continue;
        if (useFast)
            FastSpan(c, t, plan, int(py), int(lo), int(hi + 1));
        else
            GeneralSpan(c, t, int(py), int(lo), int(hi + 1));
    }
}

namespace
{

void RasterizeFixed(Context& c, const FixedVertex& v0, const FixedVertex& v1, const FixedVertex& v2)
{
    const FixedVertex poly[3] = {v0, v1, v2};
    RasterizePolygon(c, poly, 3);
}

} // namespace

// The triangles (0, 1, 2) and (0, 2, 3) of a quad, drawn together when the quad is convex (else
// they may overlap, and the second must blend over the first).
void RasterizeTrianglePair(Context& c, const FixedVertex* f, bool convex)
{
    if (!convex || !c.kernels || !c.kernels->pickBatch)
    {
        RasterizeFixed(c, f[0], f[1], f[2]);
        RasterizeFixed(c, f[0], f[2], f[3]);
        return;
    }
    PendingQuad pending;
    c.pending = &pending;
    RasterizeFixed(c, f[0], f[1], f[2]);
    RasterizeFixed(c, f[0], f[2], f[3]);
    c.pending = nullptr;
    if (pending.draw)
        pending.draw(c, pending.batch, pending.constant);
}

} // namespace Raster
