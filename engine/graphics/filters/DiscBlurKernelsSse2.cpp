// The disc blur's kernels built for SSE2, the x86-64 baseline: four pixels a step; the shared kernel source
// over Lanes128, and its table.
#include "engine/graphics/filters/DiscBlurKernels.h"

#include "engine/graphics/filters/DiscBlurLanes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(DISC_BLUR_LANES)
namespace TarnEngine
{
namespace DiscBlurKernels
{
namespace Kernels128
{
namespace
{

#define KernelFn __attribute__((always_inline)) inline
#define KernelEntry

#include "engine/graphics/filters/DiscBlurKernels.inl"

#undef KernelFn
#undef KernelEntry

} // namespace
} // namespace Kernels128

extern const KernelTable kernels128;
constinit const KernelTable kernels128 = Kernels128::MakeKernelTable<Lanes128>();

} // namespace DiscBlurKernels
} // namespace TarnEngine
#endif
