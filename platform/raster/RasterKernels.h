// The vector kernels of the pixel pipeline behind one dispatch table. The kernels are written once,
// as templates over a width of vector registers (RasterLanes.h), in RasterSpanKernels.inl and
// RasterQuadKernels.inl; RasterKernelsSse2.cpp, RasterKernelsAvx2.cpp and RasterKernelsAvx512.cpp
// build them for 128, 256 and 512 bits, each into a table of its own. The widest table the
// processor runs, and the pipeline state allows, is chosen per draw. Every width computes the same
// bits as the general path.
#pragma once

#include "platform/raster/RasterFixed.h"

#include <cstdint>

namespace Raster
{

struct PendingQuad;
struct KernelTable;

// What one draw call works on: its state, target, depth surface and texture, the bordered copy of the
// texture once made, and its kernel table.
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
    PendingQuad* pending;       // small triangles are listed here to be drawn with the quad, when set
    const KernelTable* kernels; // the vector kernels of the widest allowed width, or null (none)
};

// The texel nearest to (u, v), clamped to the texture.
inline uint32_t SamplePoint(const Context& c, int64_t u, int64_t v)
{
    const uint32_t x = ClampInt(u >> AttrShift, c.texWidth - 1);
    const uint32_t y = ClampInt(v >> AttrShift, c.texHeight - 1);
    return c.texels[size_t(y) * c.texWidth + x];
}

// Fast spans: the stage output is either a constant or texel x constant for the whole triangle.
enum class BlendMode
{
    Replace,
    Over, // source alpha, inverse source alpha
    Add,  // source alpha, one
    General,
};

struct FastSetup
{
    bool fromTexture;  // texel x constant, else the constant alone
    uint32_t constant; // per-channel factor (or the colour itself)
    BlendMode mode;
};

// Whether failing the alpha test changes nothing the blend would not already leave alone: a pixel
// that fails "alpha >= 1" has alpha 0, and with these factors alpha 0 gives back the destination.
inline bool AlphaTestIsVisible(const PipelineState& s, BlendMode mode)
{
    if (!s.alphaTest || s.alphaFunc == Value::CmpAlways)
        return false;
    if (s.alphaFunc != Value::CmpGreaterEqual || s.alphaRef > 1)
        return true;
    if (mode == BlendMode::Over || mode == BlendMode::Add)
        return false;
    if (mode == BlendMode::General)
        return !((s.srcBlend == Value::BlendZero || s.srcBlend == Value::BlendSrcAlpha) &&
                 (s.destBlend == Value::BlendOne || s.destBlend == Value::BlendInvSrcAlpha));
    return true;
}

// Small triangles (sprites a few pixels across) have short rows: a row of one to seven pixels
// costs its loop and its last, partly empty group more than its arithmetic. So such a triangle
// is drawn in two passes: its rows list their pixels (tap positions and the target's pixel, in
// runs of target pixels), and the list is filled a register at a time whatever row each comes
// from. The pixels of one triangle are all different, so reading them all before writing any
// changes nothing.
constexpr int BatchTextureLimit = 120;    // keeps every listed tap position in 32 bits (8.24 texels)
constexpr int64_t BatchPixelLimit = 1024; // pixels of a listed triangle's bounding box

// Room for the two triangles of a quad. Tap positions are listed one texel up (so that the range
// test is one unsigned comparison); each run is up to one register of target pixels, where it
// starts and which of them it lists, so the results go back a run at a time.
struct PixelBatch
{
    alignas(64) int32_t u[2 * BatchPixelLimit + 16];
    alignas(64) int32_t v[2 * BatchPixelLimit + 16];
    alignas(64) uint32_t pixels[2 * BatchPixelLimit + 16]; // the target's pixels, then the results
    int count = 0;
    int32_t runAt[2 * BatchPixelLimit];
    uint16_t runMask[2 * BatchPixelLimit];
    int runs = 0;
};

using BatchFn = void (*)(const Context& c, PixelBatch& batch, uint32_t constant);

// The two triangles of a convex quad that is not drawn as one polygon share the diagonal's rows:
// reading the second one's target pixels right after the first one wrote their neighbours stalls
// on those writes. So both are listed into one batch and drawn together; being on either side of
// the diagonal, they share no pixel.
struct PendingQuad
{
    PixelBatch batch;
    BatchFn draw = nullptr;
    uint32_t constant = 0;
};

// An affine value over a quad's box: its value at the box's first pixel and its steps to the next
// column and row.
struct Affine
{
    int64_t at, perCol, perRow;
};

// What the listing of a quad tests and lists, as affine values over its box. One plane: the
// polygon's four sides. Two (a convex quad whose triangles differ): the quad's four outer sides,
// and the first triangle's side on the diagonal, which picks each pixel's plane. Both triangles
// have the same winding, so their diagonal sides face each other and exactly one of them takes a
// pixel on the diagonal; with no vertex of the diagonal on a pixel centre, a pixel inside the four
// outer sides is in exactly one triangle, as the triangle paths have it. Tap positions are one
// texel up.
struct QuadValues
{
    Affine side[4], diagonal, u[2], v[2];
};

// Combines a run of source pixels (or one constant colour) into the target row.
using CombineFn = void (*)(const PipelineState& s, uint32_t* dst, const uint32_t* src, uint32_t constant,
                           int count);
// The same with a depth test against one depth for the whole run (sprites are flat).
using CombineDepthFn = void (*)(const PipelineState& s, uint32_t* dst, uint16_t* depth, const uint32_t* src,
                                uint32_t constant, uint32_t z, int count);
// Draws every row of a triangle: the row loop sits inside each run routine, so what holds for the
// whole triangle is worked out once rather than for every row.
using SampledFn = void (*)(const Context& c, const TriangleSetup& t, uint32_t constant, RowWalker& walk);

// How the texels of a triangle's rows are taken.
enum class RowKind
{
    Point,    // nearest texel, clamped
    Clamped,  // bilinear, each tap clamped
    Bordered, // bilinear from the bordered copy, clamped where a run leaves it
    Direct,   // bilinear from the texture itself where all taps are inside, clamped at the ends
};

struct KernelTable
{
    int bits; // the register width
    CombineFn (*pickCombine)(const PipelineState& s, const FastSetup& f);
    CombineDepthFn (*pickCombineDepth)(BlendMode mode, bool modulate);
    SampledFn (*pickRows)(RowKind kind, const PipelineState& s, BlendMode mode, uint32_t constant);
    // Bilinear texels of a run along one texel row stepping at most two texels a pixel.
    void (*levelRow)(const Context& c, int64_t u, int64_t v, int64_t du, int count, uint32_t* out);
    // Bilinear texels of any run, each tap clamped, for textures of at least 2x2 texels.
    void (*clampedRow)(const Context& c, int64_t u, int64_t v, int64_t du, int64_t dv, int count,
                       uint32_t* out);
    // The rest are null where the width has no such kernel.
    // Lists the pixels of a small quad over its box into the batch; false (and the batch as it
    // was) when a covered pixel samples further than one texel outside the texture.
    bool (*listQuad)(const Context& c, const QuadValues& q, bool two, int64_t col0, int64_t row0,
                     int64_t width, int64_t height, PixelBatch& batch);
    BatchFn (*pickBatch)(BlendMode mode, uint32_t constant);
    // ToFixedDirect on the four corners of a quad at once.
    void (*toFixedQuad)(const SpriteVertex* const* corners, uint32_t texWidth, uint32_t texHeight,
                        FixedVertex* f);
};

#if defined(__x86_64__) && defined(__GNUC__)
extern const KernelTable kernels128, kernels256, kernels512;

// The widest registers the processor runs, found as the program starts (128 before).
extern unsigned processorVectorBits;

// The table for the state: the widest the processor runs within state.vectorBits. Asked for every
// primitive, so kept inline.
inline const KernelTable* KernelsFor(const PipelineState& state)
{
    const unsigned bits = std::min(processorVectorBits, state.vectorBits);
    return bits >= 512 ? &kernels512 : (bits >= 256 ? &kernels256 : &kernels128);
}
#else
// No vector kernels: the fast paths are off and every pixel takes the general path.
inline const KernelTable* KernelsFor(const PipelineState&)
{
    return nullptr;
}
#endif

} // namespace Raster
