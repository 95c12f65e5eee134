// What the pixel pipeline draws with: the engine's vertex, and the state of a draw call (render
// states, stage-0 operations, sampler, texture, target and depth surface) as the device hands it over.
#pragma once

#include "platform/raster/RasterResources.h"

#include <cstdint>
#include <vector>

namespace Raster
{

// The 28-byte vertex the engine draws with.
struct SpriteVertex
{
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(SpriteVertex) == 28);

// A copy of a small texture with its side texels repeated one texel further out, so that bilinear
// taps near the sides need no clamping. The device resets it for every draw call (the texture cannot
// change within one); the pipeline makes it when a triangle first needs it.
struct TexelBorder
{
    const RasterSurface* source = nullptr; // null: not made for this draw call
    std::vector<uint32_t> texels;          // (width + 2) x (height + 2)
};

struct PipelineState
{
    bool zEnable = false;
    bool zWrite = false;
    uint32_t zFunc = Value::CmpLess;
    bool alphaTest = false;
    uint32_t alphaRef = 0;
    uint32_t alphaFunc = Value::CmpAlways;
    bool blend = false;
    uint32_t srcBlend = Value::BlendOne;
    uint32_t destBlend = Value::BlendZero;
    uint32_t textureFactor = 0xFFFFFFFF;
    uint32_t colorOp = Value::OpModulate;
    uint32_t colorArg1 = Value::ArgTexture;
    uint32_t colorArg2 = Value::ArgDiffuse;
    uint32_t alphaOp = Value::OpModulate;
    uint32_t alphaArg1 = Value::ArgTexture;
    uint32_t alphaArg2 = Value::ArgDiffuse;
    bool linear = false;
    const RasterSurface* texture = nullptr; // null: the stage samples opaque white
    RasterSurface* target = nullptr;
    RasterSurface* depth = nullptr; // null: no depth test or write
    bool fastPaths = true;          // tests switch them off to compare with the general path
    // The widest vector registers the fast paths may use (the processor's own limit applies too):
    // tests set 256 or 128 to check the narrower kernels on a wider machine.
    unsigned vectorBits = 512;
    TexelBorder* border = nullptr; // null: runs clamp each tap
};

} // namespace Raster
