// The small-quad paths of the pixel pipeline: small bilinear sprites of one colour (particles) set
// up from their four corners at once and listed pixel by pixel over their box, with none of the
// per-triangle choosing and row walking; the listing and the fill are vector kernels
// (RasterKernels.h). The pixels are those the triangle paths give.
#include "platform/raster/RasterSmallQuads.h"

#include "platform/raster/RasterSetup.h"
#include "platform/raster/RasterSpans.h"

namespace Raster
{
namespace
{

// A pixel is inside a side from (x, y) by (dx, dy) when dx (Y - y) - dy (X - x) - bias >= 0: the
// test the row walker's column bounds stand for, so the listing covers the same pixels.
Affine SideValue(const Edge& edge, int64_t col0, int64_t row0)
{
    return {edge.dx * (row0 * SubOne - edge.y) - edge.dy * (col0 * SubOne - edge.x) - edge.bias,
            -edge.dy * SubOne, edge.dx * SubOne};
}

// Whether the value stays well within 32 bits over the box (its extremes are at the box's corners),
// so that lanes of 32 bits hold it exactly.
AlwaysInline bool FitsBox(const Affine& a, int64_t width, int64_t height)
{
    constexpr int64_t Room = int64_t(1) << 30;
    const int64_t across = (width - 1) * a.perCol, down = (height - 1) * a.perRow;
    const int64_t high = a.at + std::max<int64_t>(across, 0) + std::max<int64_t>(down, 0);
    const int64_t low = a.at + std::min<int64_t>(across, 0) + std::min<int64_t>(down, 0);
    return high < Room && low > -Room;
}

bool MakeQuadValues(const PolygonSetup* parts, bool two, int64_t col0, int64_t row0, int64_t width,
                    int64_t height, QuadValues& q)
{
    const Edge* outer[4] = {&parts[0].edges[0], &parts[0].edges[1], &parts[0].edges[2], &parts[0].edges[3]};
    if (two)
    {
        outer[2] = &parts[1].edges[1];
        outer[3] = &parts[1].edges[2];
        q.diagonal = SideValue(parts[0].edges[2], col0, row0);
    }
    else
        q.diagonal = {0, 0, 0};
    bool fits = FitsBox(q.diagonal, width, height);
    for (int e = 0; e < 4; ++e)
    {
        q.side[e] = SideValue(*outer[e], col0, row0);
        fits = fits && FitsBox(q.side[e], width, height);
    }
    for (int i = 0; i < 2; ++i)
    {
        // Tap positions one texel up, so that the range test is one unsigned comparison.
        const TriangleSetup& t = parts[two ? i : 0].t;
        q.u[i] = {t.At(AttrU, col0, row0) - AttrHalf + AttrOne, t.dx[AttrU], t.dy[AttrU]};
        q.v[i] = {t.At(AttrV, col0, row0) - AttrHalf + AttrOne, t.dx[AttrV], t.dy[AttrV]};
        fits = fits && FitsBox(q.u[i], width, height) && FitsBox(q.v[i], width, height);
    }
    return fits;
}

// The fast fill of a sprite of one colour (its first corner's): texture-driven and with no visible
// alpha test, or none.
AlwaysInline bool SpriteFastSetup(const Context& c, const FixedVertex& corner, FastSetup& fast)
{
    const uint32_t diffuse = (AttrByte(corner.at[AttrA]) << 24) | (AttrByte(corner.at[AttrR]) << 16) |
                             (AttrByte(corner.at[AttrG]) << 8) | AttrByte(corner.at[AttrB]);
    return MakeFastSetup(c, diffuse, fast) && fast.fromTexture && !AlphaTestIsVisible(*c.state, fast.mode);
}

// The rows and columns of the target whose pixel centres lie within a sprite's corners' bounds;
// false when there are none or more than a batch holds.
AlwaysInline bool SpritePixelBox(const Context& c, int64_t minX, int64_t maxX, int64_t minY, int64_t maxY,
                                 int64_t& row0, int64_t& row1, int64_t& col0, int64_t& col1)
{
    row0 = std::max<int64_t>(0, FloorDiv(minY + SubOne - 1, SubOne));
    row1 = std::min<int64_t>(c.targetHeight - 1, FloorDiv(maxY, SubOne));
    col0 = std::max<int64_t>(0, FloorDiv(minX + SubOne - 1, SubOne));
    col1 = std::min<int64_t>(c.targetWidth - 1, FloorDiv(maxX, SubOne));
    return row0 <= row1 && col0 <= col1 && (row1 - row0 + 1) * (col1 - col0 + 1) <= BatchPixelLimit;
}

// Lists the quad's pixels over the box and fills them; false (nothing drawn) when a covered pixel
// samples further than one texel outside the texture.
bool ListAndFill(const Context& c, const QuadValues& values, bool two, int64_t col0, int64_t row0,
                 int64_t width, int64_t height, const FastSetup& fast)
{
    PixelBatch batch;
    if (!c.kernels->listQuad(c, values, two, col0, row0, width, height, batch))
        return false;
    if (batch.count > 0)
        c.kernels->pickBatch(fast.mode, fast.constant)(c, batch, fast.constant);
    return true;
}

// Whether the state allows the listing at all.
bool Listable(const Context& c)
{
    const PipelineState& s = *c.state;
    return s.fastPaths && s.linear && !c.depthActive && c.texels && c.texWidth >= 2 && c.texHeight >= 2 &&
           c.texWidth <= BatchTextureLimit && c.texHeight <= BatchTextureLimit && c.kernels &&
           c.kernels->listQuad;
}

} // namespace

// Small bilinear sprites of one colour (particles) drawn whole: the polygon, or both triangles of a
// convex quad, set up once and listed in one pass over the quad's box, with none of the per-triangle
// choosing and row walking. The pixels are those the triangle paths give (the listing covers the
// same pixels, and the batch fills them as the bordered runs do); false leaves the quad to them.
bool DrawSmallQuad(Context& c, const FixedVertex* f, bool onePlane)
{
    if (!Listable(c))
        return false;
    for (int k = AttrA; k <= AttrB; ++k)
        if (f[1].at[k] != f[0].at[k] || f[2].at[k] != f[0].at[k] || f[3].at[k] != f[0].at[k])
            return false;
    int64_t minX = f[0].x, maxX = f[0].x, minY = f[0].y, maxY = f[0].y;
    for (int i = 1; i < 4; ++i)
    {
        minX = std::min(minX, f[i].x);
        maxX = std::max(maxX, f[i].x);
        minY = std::min(minY, f[i].y);
        maxY = std::max(maxY, f[i].y);
    }
    int64_t row0, row1, col0, col1;
    if (!SpritePixelBox(c, minX, maxX, minY, maxY, row0, row1, col0, col1))
        return false;
    FastSetup fast;
    if (!SpriteFastSetup(c, f[0], fast))
        return false;
    const FixedVertex second[3] = {f[0], f[2], f[3]};
    PolygonSetup parts[2];
    const int count = onePlane ? 1 : 2;
    if (onePlane ? !SetUpPolygon<true>(c, f, 4, parts[0])
                 : !SetUpPolygon<true>(c, f, 3, parts[0]) || !SetUpPolygon<true>(c, second, 3, parts[1]))
        return false;
    for (int i = 0; i < count; ++i)
    {
        // Runs along one texel row go through the texel buffer on the triangle paths.
        const TriangleSetup& t = parts[i].t;
        if (t.dx[AttrV] == 0 && t.dx[AttrU] <= 2 * AttrOne && t.dx[AttrU] >= -2 * AttrOne)
            return false;
    }
    if (!MakeBordered(c))
        return false;
    const int64_t width = col1 - col0 + 1, height = row1 - row0 + 1;
    QuadValues values;
    if (!MakeQuadValues(parts, count == 2, col0, row0, width, height, values))
        return false;
    return ListAndFill(c, values, count == 2, col0, row0, width, height, fast);
}

namespace
{

// The plane of one attribute over the triangle (f0, a, b), as SetUpPolygon makes it, at the box's
// first pixel and one texel up (as MakeQuadValues lists it), for sprites small enough that every
// product fits 64 bits. `det` is Cross(f0, a, b), any sign; a reversed winding negates the numerators
// and the determinant alike, so the quotients are the same.
AlwaysInline void SmallPlane(const FixedVertex& f0, const FixedVertex& a, const FixedVertex& b, int64_t det,
                             int k, int64_t col0, int64_t row0, Affine& out, int64_t& dxOut)
{
    const int64_t x1 = a.x - f0.x, y1 = a.y - f0.y, x2 = b.x - f0.x, y2 = b.y - f0.y;
    const int64_t e1 = a.at[k] - f0.at[k], e2 = b.at[k] - f0.at[k];
    const int64_t refX = f0.x >> 8, refY = f0.y >> 8; // floor of a division by SubOne
    int64_t dx = 0, dy = 0, ref = f0.at[k];
    if (e1 != 0 || e2 != 0)
    {
        int64_t numX = e1 * y2 - e2 * y1;
        int64_t numY = e2 * x1 - e1 * x2;
        if (det < 0)
        {
            numX = -numX;
            numY = -numY;
            det = -det;
        }
        const int64_t offX = refX * SubOne - f0.x, offY = refY * SubOne - f0.y;
        dx = RoundDiv64(numX * SubOne, det, GradientLimit);
        dy = RoundDiv64(numY * SubOne, det, GradientLimit);
        ref += RoundDiv64(numX * offX + numY * offY, det, ValueLimit);
    }
    out = {ref + (col0 - refX) * dx + (row0 - refY) * dy - AttrHalf + AttrOne, dx, dy};
    dxOut = dx;
}

// Whether the triangle (a, b, c) covers a box of rows and columns inside the target (SetUpPolygon's
// first test after the area).
AlwaysInline bool TriangleBoxInTarget(const Context& c, const FixedVertex& a, const FixedVertex& b,
                                      const FixedVertex& d)
{
    const int64_t minX = std::min({a.x, b.x, d.x}), maxX = std::max({a.x, b.x, d.x});
    const int64_t minY = std::min({a.y, b.y, d.y}), maxY = std::max({a.y, b.y, d.y});
    return std::max<int64_t>(0, FloorDiv(minY + SubOne - 1, SubOne)) <=
               std::min<int64_t>(c.targetHeight - 1, FloorDiv(maxY, SubOne)) &&
           std::max<int64_t>(0, FloorDiv(minX + SubOne - 1, SubOne)) <=
               std::min<int64_t>(c.targetWidth - 1, FloorDiv(maxX, SubOne));
}

// The side from a to b as SetUpPolygon makes it, as an affine value over the box.
AlwaysInline Affine QuadSide(const FixedVertex& a, const FixedVertex& b, int64_t col0, int64_t row0)
{
    Edge edge;
    edge.dx = b.x - a.x;
    edge.dy = b.y - a.y;
    edge.x = a.x;
    edge.y = a.y;
    edge.bias = edge.dy < 0 || (edge.dy == 0 && edge.dx > 0) ? 0 : 1;
    return SideValue(edge, col0, row0);
}

} // namespace

// DrawQuad's choice of one polygon or two triangles and DrawSmallQuad in one pass, for the sprites
// they list (small, flat colour and depth, within the range where 64 bits hold every product): the
// sides and texture planes come from the four corners directly, with the same arithmetic, so the
// same values. False leaves the quad to DrawQuad's own path, which then decides as before.
bool DrawSmallQuadDirect(Context& c, const FixedVertex* f)
{
    if (!Listable(c))
        return false;
    for (int k : {AttrA, AttrR, AttrG, AttrB, AttrZ})
        if (f[1].at[k] != f[0].at[k] || f[2].at[k] != f[0].at[k] || f[3].at[k] != f[0].at[k])
            return false;
    const int64_t minX = std::min({f[0].x, f[1].x, f[2].x, f[3].x}),
                  maxX = std::max({f[0].x, f[1].x, f[2].x, f[3].x});
    const int64_t minY = std::min({f[0].y, f[1].y, f[2].y, f[3].y}),
                  maxY = std::max({f[0].y, f[1].y, f[2].y, f[3].y});
    int64_t row0, row1, col0, col1;
    if (!SpritePixelBox(c, minX, maxX, minY, maxY, row0, row1, col0, col1))
        return false;
    // Corners within 2^13 sub-pixels of each other and texels below 2^30 keep the plane products
    // below 2^56 and the on-plane test's below 2^62.
    constexpr int64_t Span = int64_t(1) << 13, Attr = int64_t(1) << 30;
    if (maxX - minX >= Span || maxY - minY >= Span)
        return false;
    for (int i = 0; i < 4; ++i)
        if (f[i].at[AttrU] >= Attr || f[i].at[AttrU] <= -Attr || f[i].at[AttrV] >= Attr ||
            f[i].at[AttrV] <= -Attr)
            return false;
    const int64_t s0 = Cross(f[0], f[1], f[2]), s1 = Cross(f[1], f[2], f[3]);
    const int64_t s2 = Cross(f[2], f[3], f[0]), s3 = Cross(f[3], f[0], f[1]);
    const bool convex = (s0 > 0 && s1 > 0 && s2 > 0 && s3 > 0) || (s0 < 0 && s1 < 0 && s2 < 0 && s3 < 0);
    const bool centreOnDiagonalEnd =
        ((f[0].x & 255) == 0 && (f[0].y & 255) == 0) || ((f[2].x & 255) == 0 && (f[2].y & 255) == 0);
    if (!convex || centreOnDiagonalEnd)
        return false;
    // OnPlane on the texture coordinates (colour and depth are flat): the fourth corner's value
    // against the plane of the first three, scaled by the determinant.
    bool onePlane = true;
    {
        const int64_t x1 = f[1].x - f[0].x, y1 = f[1].y - f[0].y, x2 = f[2].x - f[0].x, y2 = f[2].y - f[0].y;
        const int64_t x3 = f[3].x - f[0].x, y3 = f[3].y - f[0].y;
        for (int k : {AttrU, AttrV})
        {
            const int64_t e1 = f[1].at[k] - f[0].at[k], e2 = f[2].at[k] - f[0].at[k],
                          e3 = f[3].at[k] - f[0].at[k];
            const int64_t numX = e1 * y2 - e2 * y1, numY = e2 * x1 - e1 * x2;
            onePlane = onePlane && e3 * s0 == numX * x3 + numY * y3;
        }
    }
    // Without one plane, each triangle must cover a box inside the target, as SetUpPolygon asks.
    if (!onePlane && (!TriangleBoxInTarget(c, f[0], f[1], f[2]) || !TriangleBoxInTarget(c, f[0], f[2], f[3])))
        return false;
    FastSetup fast;
    if (!SpriteFastSetup(c, f[0], fast))
        return false;
    QuadValues values;
    int64_t du[2], dv[2];
    SmallPlane(f[0], f[1], f[2], s0, AttrU, col0, row0, values.u[0], du[0]);
    SmallPlane(f[0], f[1], f[2], s0, AttrV, col0, row0, values.v[0], dv[0]);
    if (onePlane)
    {
        values.u[1] = values.u[0];
        values.v[1] = values.v[0];
        du[1] = du[0];
        dv[1] = dv[0];
    }
    else
    {
        SmallPlane(f[0], f[2], f[3], s2, AttrU, col0, row0, values.u[1], du[1]);
        SmallPlane(f[0], f[2], f[3], s2, AttrV, col0, row0, values.v[1], dv[1]);
    }
    // Runs along one texel row go through the texel buffer on the triangle paths.
    for (int i = 0; i < 2; ++i)
        if (dv[i] == 0 && du[i] <= 2 * AttrOne && du[i] >= -2 * AttrOne)
            return false;
    if (!MakeBordered(c))
        return false;
    // The sides in the polygon's winding (both triangles share it), and the first triangle's side on
    // the diagonal.
    const bool reversed = s0 < 0;
    for (int e = 0; e < 4; ++e)
    {
        const FixedVertex& a = f[e];
        const FixedVertex& b = f[e == 3 ? 0 : e + 1];
        values.side[e] = reversed ? QuadSide(b, a, col0, row0) : QuadSide(a, b, col0, row0);
    }
    if (onePlane)
        values.diagonal = {0, 0, 0};
    else
        values.diagonal = reversed ? QuadSide(f[0], f[2], col0, row0) : QuadSide(f[2], f[0], col0, row0);
    // The sides need no range test: their steps are below 2^21 and the box's corners lie within
    // 2^13 sub-pixels of every corner, so their values stay below 2^29 over the box.
    const int64_t width = col1 - col0 + 1, height = row1 - row0 + 1;
    bool fits = true;
    for (int i = 0; i < 2; ++i)
        fits = fits && FitsBox(values.u[i], width, height) && FitsBox(values.v[i], width, height);
    if (!fits)
        return false;
    return ListAndFill(c, values, !onePlane, col0, row0, width, height, fast);
}

} // namespace Raster
