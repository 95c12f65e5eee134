// The vector kernels of the disc blur behind one dispatch table. They are written once, as
// templates over a width of vector registers (DiscBlurLanes.h), in DiscBlurKernels.inl;
// DiscBlurKernelsSse2.cpp, DiscBlurKernelsAvx2.cpp and DiscBlurKernelsAvx512.cpp build them for
// 128, 256 and 512 bits, each into a table of its own. DiscBlur.cpp picks the widest the processor
// runs; every width writes the same bytes.
//
// The kernels work on split rows: each image row becomes two planes of 32-bit words, the even
// plane (bytes 0 and 2 of every pixel, one 16-bit lane each) and the odd plane (bytes 1 and 3),
// with zero words on both sides for the columns outside the image. Sums of up to 257 points stay
// inside their 16-bit lanes, so a word is added as a whole.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TarnEngine
{
namespace DiscBlurKernels
{

// One kernel row group's contribution to an output row: the columns lo to hi around the pixel of
// a split row (one image row, or the sum of the image rows that share that span), `rows` deep.
struct Tap
{
    const uint32_t* even; // column 0; the padding before it is zero
    const uint32_t* odd;
    int lo;
    int hi;
    uint32_t rows;
};

// Radius 2 inside the image: an output pixel is the kernel's top point (row y - 2), the point two
// columns left in row y, and the three-column sums (x - 1 to x + 1) of rows y - 1, y and y + 1.
struct Radius2Rows
{
    const uint32_t* topEven;
    const uint32_t* topOdd;
    const uint32_t* centreEven;
    const uint32_t* centreOdd;
    const uint32_t* sumsEven[3];
    const uint32_t* sumsOdd[3];
};

// floor(s / n) for every sum s a lane can hold for n points, as (s * multiplier) >> (16 + shift).
struct Divider
{
    int multiplier;
    int shift;
};

struct KernelTable
{
    unsigned bits;
    // A row of pixels split into its planes.
    void (*split)(const uint8_t* pixels, uint32_t* even, uint32_t* odd, int width);
    // The same, with each plane's three-column sums (0 outside the row) beside it.
    void (*splitWithSums)(const uint8_t* pixels, uint32_t* even, uint32_t* odd, uint32_t* sumsEven,
                          uint32_t* sumsOdd, int width);
    // The sum of `count` rows of `words` words.
    void (*addRows)(const uint32_t* const* rows, size_t count, uint32_t* sum, size_t words);
    // Output columns x to end - 1, where every tap lies inside the image; returns the first column
    // not written (the rest of the row is the caller's).
    int (*run)(const Tap* taps, size_t tapCount, int x, int end, Divider divider, uint8_t* target);
    int (*runRadius2)(const Radius2Rows& rows, int x, int end, Divider divider, uint8_t* target);
};

} // namespace DiscBlurKernels
} // namespace TarnEngine
