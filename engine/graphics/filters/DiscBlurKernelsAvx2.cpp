// The disc blur's kernels built for AVX2: eight pixels a step; the shared kernel source over
// Lanes256, and its table.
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
namespace Kernels256
{
namespace
{

#define KernelFn __attribute__((always_inline, target("avx2"))) inline
#define KernelEntry __attribute__((target("avx2")))

#include "engine/graphics/filters/DiscBlurKernels.inl"

#undef KernelFn
#undef KernelEntry

} // namespace
} // namespace Kernels256

extern const KernelTable kernels256;
constinit const KernelTable kernels256 = Kernels256::MakeKernelTable<Lanes256>();

} // namespace DiscBlurKernels
} // namespace TarnEngine
#endif
