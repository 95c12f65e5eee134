// A disc blur of 32-bit pixels on the processor: each pixel becomes the average of the pixels under
// a disc around it, the look of a scene seen out of focus (the hidden-object screen's pause look
// and blurer).
//
// The disc keeps the offsets (dx, dy) with dx and dy from -r to r - 1 (not r: the disc is shifted by
// half a pixel) and dx² + dy² <= r², 11 of them at radius 2 and 47 at radius 4. One kernel is cached
// for the whole process and rebuilt only for another radius. The result is exactly the plain
// per-offset average: the sum of bytes 0, 1 and 2 over the points that lie inside the image, divided
// by their count (truncating), and alpha 255.
//
// The filter gets there by grouping the kernel rows that share a span of columns (added once per
// column), summing the spans over each pixel's bytes split into 16-bit lanes, several pixels a
// vector register (DiscBlurKernels.h), and dividing by a multiplication checked for every sum that
// can occur; at radius 2 each row's sums over three columns are made once, when it is split, and
// shared by the three output rows that use them. Kernels with too many points for 16-bit sums use
// 32-bit running sums along the rows instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace TarnEngine
{
namespace DiscBlur
{

// Radii outside 1 to MaxRadius are refused: below 1 the kernel would be empty.
constexpr int MaxRadius = 64;

// The cached kernel for that radius, rebuilt when the cache holds another one; empty for a radius
// that is refused.
const std::vector<std::pair<int, int>>& GetKernel(int radius);

// Blurs w x h pixels of 4 bytes (bytes 0 to 2 colour, byte 3 alpha) from `source` into `target`,
// rows `sourcePitch` and `targetPitch` bytes apart; the two may be the same memory with the same
// pitch (in place), but must not overlap otherwise. False (nothing written) for a refused radius, an
// empty image or a pitch shorter than a row.
bool BlurInto(const uint8_t* source, size_t sourcePitch, uint8_t* target, size_t targetPitch, uint32_t w,
              uint32_t h, int radius);

// Blurs w x h pixels of 4 bytes in place. False (nothing changed) for a refused radius, an empty
// image or a buffer of another size.
bool Blur(std::vector<uint32_t>& pixels, uint32_t w, uint32_t h, int radius);

// The widest vector registers the filter uses, in bits (512, 256 or 128; the widest the processor
// has unless lowered): tests lower it to check the narrower kernels beside the wider ones.
void SetVectorBits(unsigned bits);
// The width in use: the smaller of the processor's widest and the one set; 0 where the filter has
// no vector kernels.
unsigned GetVectorBits();

} // namespace DiscBlur
} // namespace TarnEngine
