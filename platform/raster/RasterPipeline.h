// The pixel pipeline of the software device: triangle and line rasterization of pre-transformed
// vertices with pixel centres on integers and the top-left fill rule, fixed-point edges and
// attributes, Gouraud colour, point or bilinear clamped sampling, the stage-0 colour and alpha
// operations, alpha test, depth test against a 16-bit depth surface, and blending.
//
// Every result is defined by integer arithmetic after one rounding of each input to fixed point,
// so frames are bit-exact on every machine. The fast span routines (contiguous copy, scaled,
// opaque, uniform colour) compute the same values as the general per-pixel path.
#pragma once

#include "platform/raster/RasterState.h"

namespace Raster
{

// Draws one triangle; vertices in any winding (no culling).
void DrawTriangle(const PipelineState& state, const SpriteVertex& a, const SpriteVertex& b,
                  const SpriteVertex& c);

// Draws the triangles (a, b, c) and (a, c, d), as one polygon when that gives the same pixels.
void DrawQuad(const PipelineState& state, const SpriteVertex& a, const SpriteVertex& b, const SpriteVertex& c,
              const SpriteVertex& d);

// Draws one line; the last pixel is left out, so joined segments touch each pixel once.
void DrawLine(const PipelineState& state, const SpriteVertex& a, const SpriteVertex& b);

} // namespace Raster
