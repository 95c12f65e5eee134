// The pixel kernels built for SSE2, the x86-64 baseline:
// four pixels a step; the shared kernel source over Lanes128, and its table.
#include "platform/raster/RasterKernels.h"

#include "platform/raster/RasterLanes.h"
#include "platform/raster/RasterPixel.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#if defined(RASTER_LANES)
namespace Raster
{
namespace Kernels128
{
namespace
{

#define KernelFn __attribute__((always_inline)) inline
#define KernelEntry

// The kernels in the order they build on one another, the table that names them last.
#include "platform/raster/RasterSpanKernels.inl"

#include "platform/raster/RasterQuadKernels.inl"

#include "platform/raster/RasterKernelTable.inl"

#undef KernelFn
#undef KernelEntry

} // namespace
} // namespace Kernels128

constinit const KernelTable kernels128 = Kernels128::MakeKernelTable<Lanes128>();

} // namespace Raster
#endif
