// The pixel kernels built for AVX2: four pixels a step
// in 256-bit registers; the shared kernel source over Lanes256, and its table.
#include "platform/raster/RasterKernels.h"

#include "platform/raster/RasterLanes.h"
#include "platform/raster/RasterPixel.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#if defined(RASTER_LANES)
namespace Raster
{
namespace Kernels256
{
namespace
{

#define KernelFn __attribute__((always_inline, target("avx2"))) inline
#define KernelEntry __attribute__((target("avx2")))

// The kernels in the order they build on one another, the table that names them last.
#include "platform/raster/RasterSpanKernels.inl"

#include "platform/raster/RasterQuadKernels.inl"

#include "platform/raster/RasterKernelTable.inl"

#undef KernelFn
#undef KernelEntry

} // namespace
} // namespace Kernels256

constinit const KernelTable kernels256 = Kernels256::MakeKernelTable<Lanes256>();

} // namespace Raster
#endif
