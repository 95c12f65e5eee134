// The disc blur; see DiscBlur.h. The kernel cache, the division by multiplication, the walk over the
// rows and the pixels near the edges are here; the runs over the interior are the vector kernels of
// DiscBlurKernels.h.
#include "engine/graphics/filters/DiscBlur.h"

#include "engine/graphics/filters/DiscBlurKernels.h"
#include "engine/graphics/filters/DiscBlurLanes.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

namespace TarnEngine
{

#if defined(DISC_BLUR_LANES)
namespace DiscBlurKernels
{
extern const KernelTable kernels128;
extern const KernelTable kernels256;
extern const KernelTable kernels512;
} // namespace DiscBlurKernels
#endif

namespace DiscBlur
{

using DiscBlurKernels::KernelTable;
using DiscBlurKernels::Tap;

namespace
{

struct KernelCache
{
    int radius = 0;
    std::vector<std::pair<int, int>> offsets;
    // One span of columns [lo, hi] per kernel row dy, rows in ascending order.
    struct Span
    {
        int dy;
        int lo;
        int hi;
    };
    std::vector<Span> spans;
    // The kernel rows grouped by their span, so that rows with the same columns are added once
    // per column before the span is summed.
    struct Group
    {
        int lo;
        int hi;
        std::vector<int> dys;
    };
    std::vector<Group> groups;
};

KernelCache& cache()
{
    static KernelCache kernel;
    return kernel;
}

const KernelCache* kernelFor(int radius)
{
    if (radius < 1 || radius > MaxRadius)
        return nullptr;
    KernelCache& kernel = cache();
    if (kernel.radius == radius && !kernel.offsets.empty())
        return &kernel;
    kernel.radius = radius;
    kernel.offsets.clear();
    kernel.spans.clear();
    const int r2 = radius * radius;
    for (int dy = -radius; dy < radius; ++dy)
    {
        KernelCache::Span span{dy, radius, -radius - 1};
        for (int dx = -radius; dx < radius; ++dx)
        {
            if (dx * dx + dy * dy > r2)
                continue;
            kernel.offsets.emplace_back(dx, dy);
            span.lo = std::min(span.lo, dx);
            span.hi = std::max(span.hi, dx);
        }
        // The disc's columns in one row are contiguous.
        if (span.lo <= span.hi)
            kernel.spans.push_back(span);
    }
    kernel.groups.clear();
    for (const KernelCache::Span& span : kernel.spans)
    {
        auto same = std::find_if(kernel.groups.begin(), kernel.groups.end(),
                                 [&](const KernelCache::Group& group)
                                 { return group.lo == span.lo && group.hi == span.hi; });
        if (same == kernel.groups.end())
            kernel.groups.push_back({span.lo, span.hi, {span.dy}});
        else
            same->dys.push_back(span.dy);
    }
    return &kernel;
}

// ---- The kernel tables.

unsigned bitsAllowed = 512;

#if defined(DISC_BLUR_LANES)
unsigned processorBits()
{
    static const unsigned bits = []
    {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2"))
            return 512u;
        return __builtin_cpu_supports("avx2") ? 256u : 128u;
    }();
    return bits;
}

const KernelTable* kernelTable()
{
    const unsigned bits = std::min(processorBits(), bitsAllowed);
    if (bits >= 512)
        return &DiscBlurKernels::kernels512;
    if (bits >= 256)
        return &DiscBlurKernels::kernels256;
    return &DiscBlurKernels::kernels128;
}
#else
const KernelTable* kernelTable()
{
    return nullptr;
}
#endif

// ---- 32-bit running sums, for kernels too large for 16-bit lanes.

// Running sums of one channel along every row: row y, column x holds the sum of columns 0 to
// x - 1. One plane per channel, so that the sums over the kernel's rows run over whole rows of
// consecutive columns.
struct Planes
{
    std::vector<uint32_t> channel[3];
};

// Kept between calls: the blurer runs every frame at one size, and fresh pages cost more than the
// filter. Every element is written before it is read.
Planes& scratchPlanes()
{
    static thread_local Planes planes;
    return planes;
}

// The interior's division by its point count n as a multiplication in single precision:
// floor((s + 0.5) / n) is floor(s / n), and the computed product lies within 3.1e-5 of the exact
// one (s is at most 255 n and both factors are rounded once), closer than the 0.5 / n that keeps
// it from an integer while n stays below 16,000; the kernel of the largest radius has fewer
// points. s + 0.5 is exact in a float while s is below 2^23.
static_assert(float(3.14159265 * MaxRadius * MaxRadius * 1.05) < 16000.0f,
              "the largest kernel fits the division");

void blurWide(std::vector<uint32_t>& pixels, uint32_t w, uint32_t h, const KernelCache* kernel)
{
    const int width = int(w);
    const int height = int(h);
    const size_t stride = size_t(w) + 1;
    Planes& planes = scratchPlanes();
    for (std::vector<uint32_t>& plane : planes.channel)
        plane.resize(stride * h);
    for (uint32_t y = 0; y < h; ++y)
    {
        const uint32_t* source = &pixels[size_t(w) * y];
        uint32_t* rows[3] = {&planes.channel[0][stride * y], &planes.channel[1][stride * y],
                             &planes.channel[2][stride * y]};
        for (int c = 0; c < 3; ++c)
        {
            uint32_t* row = rows[c];
            const int shift = 8 * c;
            row[0] = 0;
            for (uint32_t x = 0; x < w; ++x)
                row[x + 1] = row[x] + ((source[x] >> shift) & 0xFF);
        }
    }

    int reachLeft = 0, reachRight = 0;
    for (const KernelCache::Span& span : kernel->spans)
    {
        reachLeft = std::max(reachLeft, -span.lo);
        reachRight = std::max(reachRight, span.hi);
    }
    const int interiorBegin = std::min(reachLeft, width);
    const int interiorEnd = std::max(interiorBegin, width - reachRight);
    const size_t interiorLength = size_t(interiorEnd - interiorBegin);

    static thread_local std::vector<uint32_t> out;
    static thread_local std::vector<uint32_t> sums[3];
    out.resize(pixels.size());
    for (std::vector<uint32_t>& sum : sums)
        sum.resize(interiorLength);
    struct Row
    {
        size_t offset; // of the kernel row's image row in the planes
        int lo;
        int hi;
    };
    std::vector<Row> rows;
    rows.reserve(kernel->spans.size());
    for (int y = 0; y < height; ++y)
    {
        rows.clear();
        uint32_t interiorCount = 0;
        for (const KernelCache::Span& span : kernel->spans)
        {
            const int yy = y + span.dy;
            if (yy < 0 || yy >= height)
                continue;
            rows.push_back({stride * size_t(yy), span.lo, span.hi});
            interiorCount += uint32_t(span.hi - span.lo + 1);
        }
        uint32_t* target = &out[size_t(w) * size_t(y)];
        // Near the edges the points inside the image are counted one pixel at a time.
        auto edgePixel = [&](int x)
        {
            uint32_t total[3] = {0, 0, 0};
            uint32_t n = 0;
            for (const Row& row : rows)
            {
                const int a = std::max(0, x + row.lo);
                const int b = std::min(width - 1, x + row.hi);
                if (a > b)
                    continue;
                n += uint32_t(b - a + 1);
                for (int c = 0; c < 3; ++c)
                    total[c] += planes.channel[c][row.offset + size_t(b) + 1] -
                                planes.channel[c][row.offset + size_t(a)];
            }
            target[x] = 0xFF000000u | ((total[2] / n) << 16) | ((total[1] / n) << 8) | (total[0] / n);
        };
        for (int x = 0; x < interiorBegin; ++x)
            edgePixel(x);
        if (interiorLength > 0)
        {
            // Whole kernel rows over the interior, one channel at a time: loops the compiler runs
            // several columns at once.
            for (int c = 0; c < 3; ++c)
            {
                uint32_t* sum = sums[c].data();
                std::fill(sum, sum + interiorLength, 0u);
                for (const Row& row : rows)
                {
                    const uint32_t* plane = planes.channel[c].data() + row.offset + size_t(interiorBegin);
                    const uint32_t* a = plane + row.lo;
                    const uint32_t* b = plane + row.hi + 1;
                    for (size_t i = 0; i < interiorLength; ++i)
                        sum[i] += b[i] - a[i];
                }
            }
            const float inverse = 1.0f / float(interiorCount);
            const uint32_t* s0 = sums[0].data();
            const uint32_t* s1 = sums[1].data();
            const uint32_t* s2 = sums[2].data();
            uint32_t* row = target + interiorBegin;
            for (size_t i = 0; i < interiorLength; ++i)
            {
                const uint32_t c0 = uint32_t((float(s0[i]) + 0.5f) * inverse);
                const uint32_t c1 = uint32_t((float(s1[i]) + 0.5f) * inverse);
                const uint32_t c2 = uint32_t((float(s2[i]) + 0.5f) * inverse);
                row[i] = 0xFF000000u | (c2 << 16) | (c1 << 8) | c0;
            }
        }
        for (int x = interiorEnd; x < width; ++x)
            edgePixel(x);
    }
    pixels.swap(out);
}

// ---- Split rows: 16-bit lanes, two words a pixel (DiscBlurKernels.h). A kernel of at most
// PackedLimit points keeps every sum (at most 255 per point) inside 16 bits.
constexpr uint32_t PackedLimit = 65535 / 255;
constexpr uint32_t EvenMask = 0x00FF00FF;

// floor(s / n) for every s from 0 to 255 n as (s * multiplier) >> (16 + shift), the form a vector
// does with one high multiplication and one shift. Found by trying the shifts in turn and checking
// every s, once per count and thread; a count without such a pair is divided one pixel at a time.
struct Divider
{
    uint16_t multiplier = 0;
    uint8_t shift = 0;
    bool exact = false;
    bool known = false;
};

const Divider& dividerFor(uint32_t n)
{
    static thread_local Divider table[PackedLimit + 1];
    Divider& divider = table[n];
    if (divider.known)
        return divider;
    divider.known = true;
    for (int shift = 0; shift < 16 && n >= 2; ++shift)
    {
        const uint64_t multiplier = ((uint64_t(1) << (16 + shift)) + n - 1) / n;
        if (multiplier > 0xFFFF)
            break;
        bool exact = true;
        for (uint32_t sum = 0; sum <= 255 * n && exact; ++sum)
            exact = uint32_t((sum * multiplier) >> (16 + shift)) == sum / n;
        if (exact)
        {
            divider = {uint16_t(multiplier), uint8_t(shift), true, true};
            break;
        }
    }
    return divider;
}

// floor(s / n) for s up to 255 n and n up to PackedLimit as (s * m) >> 32 with m = 2^32 / n + 1
// (truncated): the product overshoots s / n by less than s / 2^32, below the 1 / n that keeps it
// from the next integer while 255 n^2 < 2^32.
constexpr std::array<uint64_t, PackedLimit + 1> Reciprocals = []
{
    std::array<uint64_t, PackedLimit + 1> made{};
    for (uint32_t n = 1; n <= PackedLimit; ++n)
        made[n] = (uint64_t(1) << 32) / n + 1;
    return made;
}();

// A pixel from its sums, whose 16-bit lanes hold bytes 0 and 2 (even) and 1 and 3 (odd), over n
// points.
void writePixel(uint32_t even, uint32_t odd, uint32_t n, uint8_t* target)
{
    const uint64_t m = Reciprocals[n];
    auto quotient = [m](uint32_t sum) { return uint32_t((uint64_t(sum) * m) >> 32); };
    const uint32_t pixel =
        0xFF000000u | quotient(even >> 16) << 16 | quotient(odd & 0xFFFF) << 8 | quotient(even & 0xFFFF);
    std::memcpy(target, &pixel, 4);
}

// One output pixel the plain way: the sums over the taps (the padding adds nothing) divided by the
// number of kernel points inside the image.
void edgePixel(const Tap* taps, size_t tapCount, int x, int width, uint8_t* target)
{
    // Each 16-bit lane's sum stays below 2^16: whole words add without a carry between them.
    uint32_t even = 0, odd = 0, n = 0;
    for (size_t t = 0; t < tapCount; ++t)
    {
        const Tap& tap = taps[t];
        for (int i = tap.lo; i <= tap.hi; ++i)
        {
            even += tap.even[x + i];
            odd += tap.odd[x + i];
        }
        const int a = std::max(0, x + tap.lo);
        const int b = std::min(width - 1, x + tap.hi);
        if (a <= b)
            n += tap.rows * uint32_t(b - a + 1);
    }
    writePixel(even, odd, n, target + size_t(x) * 4);
}

// A pixel of radius 2 in a row whose kernel rows all lie inside the image, one at a time (near the
// left and right edges): the run's five terms, where the columns outside the image add nothing,
// divided by the points inside.
void radius2Pixel(const DiscBlurKernels::Radius2Rows& rows, int x, int width, uint8_t* target)
{
    const uint32_t even = rows.topEven[x] + rows.centreEven[x - 2] + rows.sumsEven[0][x] +
                          rows.sumsEven[1][x] + rows.sumsEven[2][x];
    const uint32_t odd =
        rows.topOdd[x] + rows.centreOdd[x - 2] + rows.sumsOdd[0][x] + rows.sumsOdd[1][x] + rows.sumsOdd[2][x];
    const uint32_t columns = uint32_t(std::min(x + 1, width - 1) - std::max(x - 1, 0) + 1);
    writePixel(even, odd, 1 + (x >= 2 ? 1 : 0) + 3 * columns, target + size_t(x) * 4);
}

// Without vector kernels.
void splitPlain(const uint8_t* pixels, uint32_t* even, uint32_t* odd, int width)
{
    for (int x = 0; x < width; ++x)
    {
        uint32_t pixel;
        std::memcpy(&pixel, pixels + size_t(x) * 4, 4);
        even[x] = pixel & EvenMask;
        odd[x] = (pixel >> 8) & EvenMask;
    }
}

void addRowsPlain(const uint32_t* const* rows, size_t count, uint32_t* sum, size_t words)
{
    for (size_t i = 0; i < words; ++i)
    {
        uint32_t total = rows[0][i];
        for (size_t k = 1; k < count; ++k)
            total += rows[k][i];
        sum[i] = total;
    }
}

// Split rows, kept between calls: the blurer runs every frame at one size. A slot is a row's even
// plane and then its odd plane, each with `lead` zero words before column 0 and at least r after the
// last. The first 2r slots hold the image rows y - r to y + r - 1 of the output row y (row yy in slot
// yy mod 2r); at radius 2 the next 2r hold those rows' three-column sums in the same order; the rest
// one sum per group of several rows. Planes start on 64-byte boundaries, and `lead` puts a column on
// a boundary where the target's row has one, so that the widest registers load and store whole
// cache lines.
struct SplitRows
{
    std::vector<uint32_t> storage;
    uint32_t* base = nullptr;
    size_t planeWords = 0;
    uint32_t* Even(size_t slot) { return base + slot * 2 * planeWords; }
    uint32_t* Odd(size_t slot) { return Even(slot) + planeWords; }
};

constexpr size_t LineWords = 16;

void blurSplit(const uint8_t* source, size_t sourcePitch, uint8_t* target, size_t targetPitch, int width,
               int height, const KernelCache& kernel, const KernelTable* kernels)
{
    const int r = kernel.radius;
    const std::vector<KernelCache::Group>& groups = kernel.groups;
    static thread_local SplitRows rows;
    const size_t phase =
        targetPitch % (4 * LineWords) == 0 ? reinterpret_cast<uintptr_t>(target) / 4 % LineWords : 0;
    const size_t lead = size_t(r) + (phase + 4 * LineWords - size_t(r)) % LineWords;
    rows.planeWords = (lead + size_t(width) + size_t(r) + LineWords - 1) / LineWords * LineWords;
    const size_t ring = 2 * size_t(r);
    // The kernel rows of radius 2 are [0, 0], [-1, 1], [-2, 1] and [-1, 1].
    const bool radius2 = r == 2 && kernels;
    const size_t sumsSlot = ring;
    const size_t groupSlot = radius2 ? sumsSlot + ring : ring;
    rows.storage.resize(2 * rows.planeWords * (groupSlot + groups.size()) + LineWords);
    rows.base = rows.storage.data() +
                (LineWords - reinterpret_cast<uintptr_t>(rows.storage.data()) / 4 % LineWords) % LineWords;
    for (size_t slot = 0; slot < ring; ++slot)
        for (uint32_t* plane : {rows.Even(slot), rows.Odd(slot)})
        {
            std::fill_n(plane, lead, 0u);
            std::fill(plane + lead + size_t(width), plane + rows.planeWords, 0u);
        }
    Tap taps[2 * MaxRadius];
    const uint32_t* rowsOf[2 * MaxRadius + 1];
    int converted = 0;
    for (int y = 0; y < height; ++y)
    {
        // The image rows up to y + r - 1 split (before row y is written, so in place works).
        for (; converted < height && converted <= y + r - 1; ++converted)
        {
            const uint8_t* from = source + size_t(converted) * sourcePitch;
            const size_t slot = size_t(converted) % ring;
            if (radius2)
                kernels->splitWithSums(from, rows.Even(slot) + lead, rows.Odd(slot) + lead,
                                       rows.Even(sumsSlot + slot) + lead, rows.Odd(sumsSlot + slot) + lead,
                                       width);
            else if (kernels)
                kernels->split(from, rows.Even(slot) + lead, rows.Odd(slot) + lead, width);
            else
                splitPlain(from, rows.Even(slot) + lead, rows.Odd(slot) + lead, width);
        }
        uint8_t* out = target + size_t(y) * targetPitch;
        size_t tapCount = 0;
        if (radius2 && y >= 2 && y + 1 < height)
        {
            // Every kernel row inside the image: the point two rows up, the point two columns left
            // in row y and the three-column sums of rows y - 1 to y + 1.
            auto slot = [&](int dy) { return size_t(y + dy) % ring; };
            const DiscBlurKernels::Radius2Rows sums{
                rows.Even(slot(-2)) + lead,
                rows.Odd(slot(-2)) + lead,
                rows.Even(slot(0)) + lead,
                rows.Odd(slot(0)) + lead,
                {rows.Even(sumsSlot + slot(-1)) + lead, rows.Even(sumsSlot + slot(0)) + lead,
                 rows.Even(sumsSlot + slot(1)) + lead},
                {rows.Odd(sumsSlot + slot(-1)) + lead, rows.Odd(sumsSlot + slot(0)) + lead,
                 rows.Odd(sumsSlot + slot(1)) + lead}};
            const int begin = std::min(2, width);
            const int end = std::max(begin, width - 1);
            int x = 0;
            for (; x < begin; ++x)
                radius2Pixel(sums, x, width, out);
            if (const Divider& divider = dividerFor(11); divider.exact)
                x = kernels->runRadius2(sums, x, end, {divider.multiplier, divider.shift}, out);
            for (; x < width; ++x)
                radius2Pixel(sums, x, width, out);
            continue;
        }
        for (size_t g = 0; g < groups.size(); ++g)
        {
            size_t count = 0;
            for (int dy : groups[g].dys)
                if (y + dy >= 0 && y + dy < height)
                    rowsOf[count++] = rows.Even(size_t(y + dy) % ring);
            if (count == 0)
                continue;
            const uint32_t* row = rowsOf[0];
            if (count > 1)
            {
                uint32_t* sum = rows.Even(groupSlot + g);
                (kernels ? kernels->addRows : addRowsPlain)(rowsOf, count, sum, 2 * rows.planeWords);
                row = sum;
            }
            taps[tapCount++] = {row + lead, row + rows.planeWords + lead, groups[g].lo, groups[g].hi,
                                uint32_t(count)};
        }
        // Where every tap lies inside the image the count is the same for the whole row.
        int reachLeft = 0, reachRight = 0;
        uint32_t n = 0;
        for (size_t t = 0; t < tapCount; ++t)
        {
            const Tap& tap = taps[t];
            reachLeft = std::max(reachLeft, -tap.lo);
            reachRight = std::max(reachRight, tap.hi);
            n += tap.rows * uint32_t(tap.hi - tap.lo + 1);
        }
        const int begin = std::min(reachLeft, width);
        const int end = std::max(begin, width - reachRight);
        int x = 0;
        for (; x < begin; ++x)
            edgePixel(taps, tapCount, x, width, out);
        if (const Divider& divider = dividerFor(n); kernels && divider.exact)
            x = kernels->run(taps, tapCount, x, end, {divider.multiplier, divider.shift}, out);
        for (; x < width; ++x)
            edgePixel(taps, tapCount, x, width, out);
    }
}

} // namespace

const std::vector<std::pair<int, int>>& GetKernel(int radius)
{
    static const std::vector<std::pair<int, int>> none;
    const KernelCache* kernel = kernelFor(radius);
    return kernel ? kernel->offsets : none;
}

void SetVectorBits(unsigned bits)
{
    bitsAllowed = bits;
}

unsigned GetVectorBits()
{
    const KernelTable* kernels = kernelTable();
    return kernels ? kernels->bits : 0;
}

bool BlurInto(const uint8_t* source, size_t sourcePitch, uint8_t* target, size_t targetPitch, uint32_t w,
              uint32_t h, int radius)
{
    const KernelCache* kernel = kernelFor(radius);
    if (!kernel || !source || !target || w == 0 || h == 0 || w > uint32_t(INT32_MAX / 4) - 2 * MaxRadius ||
        h > uint32_t(INT32_MAX) || sourcePitch < size_t(w) * 4 || targetPitch < size_t(w) * 4)
        return false;
    if (kernel->offsets.size() <= PackedLimit)
    {
        blurSplit(source, sourcePitch, target, targetPitch, int(w), int(h), *kernel, kernelTable());
        return true;
    }
    static thread_local std::vector<uint32_t> pixels;
    pixels.resize(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(&pixels[size_t(w) * y], source + size_t(y) * sourcePitch, size_t(w) * 4);
    blurWide(pixels, w, h, kernel);
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(target + size_t(y) * targetPitch, &pixels[size_t(w) * y], size_t(w) * 4);
    return true;
}

bool Blur(std::vector<uint32_t>& pixels, uint32_t w, uint32_t h, int radius)
{
    if (pixels.size() != size_t(w) * h || pixels.empty())
        return false;
    auto* bytes = reinterpret_cast<uint8_t*>(pixels.data());
    return BlurInto(bytes, size_t(w) * 4, bytes, size_t(w) * 4, w, h, radius);
}

} // namespace DiscBlur
} // namespace TarnEngine
