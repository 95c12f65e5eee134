// The spans of the pixel pipeline (RasterSpans.cpp).
#pragma once

#include "platform/raster/RasterFixed.h"
#include "platform/raster/RasterKernels.h"

#include <cstdint>

namespace Raster
{

// The general path: one pixel with every attribute interpolated.
void ShadePixel(const Context& c, int px, int py, const int64_t* at);

// Draws a convex polygon of three or four vertices whose attributes lie on one plane.
void RasterizePolygon(Context& c, const FixedVertex* poly, int n);

// The triangles (0, 1, 2) and (0, 2, 3) of a quad, drawn together when the quad is convex (else
// they may overlap, and the second must blend over the first).
void RasterizeTrianglePair(Context& c, const FixedVertex* f, bool convex);

// Makes the bordered copy of the draw call's texture if it has none yet; false when the texture is
// too large, or is also the target (its texels change as the draw goes on).
bool MakeBordered(Context& c);

// The fast path of a triangle of one colour, `diffuse`; false when its stage needs more than
// texel x constant or the constant.
bool MakeFastSetup(const Context& c, uint32_t diffuse, FastSetup& out);

} // namespace Raster
