// The choice of kernel table: the widest the processor runs, within what the pipeline state allows.
#include "platform/raster/RasterKernels.h"

#include "platform/raster/RasterLanes.h"

namespace Raster
{

#if defined(RASTER_LANES)
extern const KernelTable kernels128;
extern const KernelTable kernels256;
extern const KernelTable kernels512;

namespace
{

int ProcessorBits()
{
    static const int bits = []
    {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2"))
            return 512;
        return __builtin_cpu_supports("avx2") ? 256 : 128;
    }();
    return bits;
}

} // namespace

const KernelTable* KernelsFor(const PipelineState& state)
{
    const int bits = std::min(ProcessorBits(), int(state.vectorBits));
    if (bits >= 512)
        return &kernels512;
    if (bits >= 256)
        return &kernels256;
    return &kernels128;
}
#else
const KernelTable* KernelsFor(const PipelineState&)
{
    return nullptr;
}
#endif

} // namespace Raster
