// The disc blur's kernels built for AVX-512 F, BW and VL: sixteen pixels a step; the shared kernel source
// over Lanes512, and its table.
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
namespace Kernels512
{
namespace
{

#define KernelFn __attribute__((always_inline, target("avx2,avx512f,avx512bw,avx512vl"))) inline
#define KernelEntry __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))

#include "engine/graphics/filters/DiscBlurKernels.inl"

#undef KernelFn
#undef KernelEntry

} // namespace
} // namespace Kernels512

extern const KernelTable kernels512;
constinit const KernelTable kernels512 = Kernels512::MakeKernelTable<Lanes512>();

} // namespace DiscBlurKernels
} // namespace TarnEngine
#endif
