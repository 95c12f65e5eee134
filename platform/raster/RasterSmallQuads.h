// The small-quad paths of the pixel pipeline (RasterSmallQuads.cpp).
#pragma once

#include "platform/raster/RasterFixed.h"
#include "platform/raster/RasterKernels.h"

namespace Raster
{

// Small bilinear sprites of one colour (particles) drawn whole: the polygon, or both triangles of a
// convex quad, set up once and listed in one pass over the quad's box. False leaves the quad to the
// polygon and triangle paths.
bool DrawSmallQuad(Context& c, const FixedVertex* f, bool onePlane);

// DrawQuad's choice of one polygon or two triangles and DrawSmallQuad in one pass, from the four
// corners directly. False leaves the quad to DrawQuad's own path.
bool DrawSmallQuadDirect(Context& c, const FixedVertex* f);

} // namespace Raster
