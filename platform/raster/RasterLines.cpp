// Lines of the pixel pipeline: the segment clipped to the guard band, then stepped along its major
// axis in fixed point, each pixel shaded by the general path; the last pixel is left out.
#include "platform/raster/RasterPipeline.h"

#include "platform/raster/RasterSetup.h"
#include "platform/raster/RasterSpans.h"

#include <cmath>

namespace Raster
{

void DrawLine(const PipelineState& state, const SpriteVertex& a, const SpriteVertex& b)
{
    Context ctx;
    if (!MakeContext(state, ctx))
        return;
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
        return;
    ClipVertex ends[2] = {ToClip(a, ctx.texWidth, ctx.texHeight), ToClip(b, ctx.texWidth, ctx.texHeight)};
    // Clip the segment to the guard band, side by side.
    for (int axis = 0; axis < 2; ++axis)
    {
        for (int side = 0; side < 2; ++side)
        {
            const double bound = side == 0 ? -GuardBand : GuardBand;
            auto coord = [&](const ClipVertex& v) { return axis == 0 ? v.x : v.y; };
            auto in = [&](const ClipVertex& v) { return side == 0 ? coord(v) >= bound : coord(v) <= bound; };
            const bool in0 = in(ends[0]);
            const bool in1 = in(ends[1]);
            if (!in0 && !in1)
                return;
            if (!in0)
                ends[0] = Intersect(ends[0], ends[1], axis, bound);
            else if (!in1)
                ends[1] = Intersect(ends[0], ends[1], axis, bound);
        }
    }
    const FixedVertex p = ToFixed(ends[0]);
    const FixedVertex q = ToFixed(ends[1]);
    const int64_t dx = q.x - p.x;
    const int64_t dy = q.y - p.y;
    if (dx == 0 && dy == 0)
        return;
    // Steps along the major axis: pixels whose centre lies in [start, end) after rounding both ends
    // to the nearest pixel; the other coordinate is rounded at each centre.
    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const int64_t majorStart = xMajor ? p.x : p.y;
    const int64_t majorDelta = xMajor ? dx : dy;
    const int64_t minorStart = xMajor ? p.y : p.x;
    const int64_t minorDelta = xMajor ? dy : dx;
    const int64_t first = FloorDiv(majorStart + SubOne / 2, SubOne);
    const int64_t last = FloorDiv(majorStart + majorDelta + SubOne / 2, SubOne);
    const int64_t step = majorDelta > 0 ? 1 : -1;
    const int limitMajor = xMajor ? ctx.targetWidth : ctx.targetHeight;
    const int limitMinor = xMajor ? ctx.targetHeight : ctx.targetWidth;
    for (int64_t m = first; m != last; m += step)
    {
        if (m < 0 || m >= limitMajor)
            continue;
        const Wide along = Wide(m * SubOne - majorStart);
        const int64_t minor =
            minorStart +
            RoundDiv128(along * minorDelta, majorDelta > 0 ? majorDelta : -majorDelta, ValueLimit) *
                (majorDelta > 0 ? 1 : -1);
        const int64_t n = FloorDiv(minor + SubOne / 2, SubOne);
        if (n < 0 || n >= limitMinor)
            continue;
        int64_t at[AttrCount];
        for (int k = 0; k < AttrCount; ++k)
        {
            const Wide delta = Wide(q.at[k] - p.at[k]);
            at[k] =
                p.at[k] + RoundDiv128(delta * along, majorDelta > 0 ? majorDelta : -majorDelta, ValueLimit) *
                              (majorDelta > 0 ? 1 : -1);
        }
        const int px = int(xMajor ? m : n);
        const int py = int(xMajor ? n : m);
        ShadePixel(ctx, px, py, at);
    }
}

} // namespace Raster
