// The widest kernel table the processor runs, found once as the program starts.
#include "platform/raster/RasterKernels.h"

namespace Raster
{

#if defined(__x86_64__) && defined(__GNUC__)
namespace
{

unsigned ProcessorBits()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2"))
        return 512;
    return __builtin_cpu_supports("avx2") ? 256 : 128;
}

} // namespace

// A draw made by another file's static constructor before this runs takes the baseline kernels.
unsigned processorVectorBits = ProcessorBits();
#endif

} // namespace Raster
