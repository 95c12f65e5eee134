// The pixel kernels built for AVX-512 F, BW and VL:
// eight pixels a step; the shared kernel source over Lanes512, and its table.
#include "platform/raster/RasterKernels.h"

#include "platform/raster/RasterLanes.h"
#include "platform/raster/RasterPixel.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#if defined(RASTER_LANES)
namespace Raster
{
namespace Kernels512
{
namespace
{

#define KernelFn __attribute__((always_inline, target("avx2,avx512f,avx512bw,avx512vl"))) inline
#define KernelEntry __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))

// The kernels in the order they build on one another, the table that names them last.
#include "platform/raster/RasterSpanKernels.inl"

#include "platform/raster/RasterQuadKernels.inl"

#include "platform/raster/RasterKernelTable.inl"

#undef KernelFn
#undef KernelEntry

} // namespace
} // namespace Kernels512

constinit const KernelTable kernels512 = Kernels512::MakeKernelTable<Lanes512>();

} // namespace Raster
#endif
