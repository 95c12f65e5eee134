// The disc blur's kernels over one register width `L` (DiscBlurLanes.h), and their table. Included by
// DiscBlurKernels*.cpp inside a namespace of their own, after defining KernelFn (always inline, and
// the width's target) and KernelEntry (the target alone, for the functions in the table). Lambdas
// here call no lane operations: clang does not give a lambda the target of its enclosing function.

constexpr uint32_t EvenMask = 0x00FF00FF;

// Baseline code: the lambdas below call it.
inline uint32_t pixelAt(const uint8_t* pixels, int x)
{
    uint32_t pixel;
    std::memcpy(&pixel, pixels + ptrdiff_t(x) * 4, 4);
    return pixel;
}

// How far to step from a column whose word is at `at` to the next one on a register boundary: a
// whole step when it is on one already. The kernels take a first step where they start, then steps
// on register boundaries, and a last one that ends where they end, overlapping the one before; the
// values come from the source or the split rows, never from what a step wrote, so the pixels
// written twice get the same bytes (in place too).
template <class L> inline int toBoundary(const void* at)
{
    return L::Pixels - int((reinterpret_cast<uintptr_t>(at) / 4) % unsigned(L::Pixels));
}

template <class L> KernelFn void splitStep(const uint8_t* pixels, uint32_t* even, uint32_t* odd, int x)
{
    const typename L::Words p = L::Load(pixels + size_t(x) * 4);
    L::Store(even + x, L::Even(p));
    L::Store(odd + x, L::Odd(p));
}

template <class L> KernelEntry void Split(const uint8_t* pixels, uint32_t* even, uint32_t* odd, int width)
{
    int x = 0;
    if (width >= L::Pixels)
    {
        splitStep<L>(pixels, even, odd, 0);
        for (x = toBoundary<L>(even); x + L::Pixels <= width; x += L::Pixels)
            splitStep<L>(pixels, even, odd, x);
        if (x < width)
            splitStep<L>(pixels, even, odd, width - L::Pixels);
        x = width;
    }
    for (; x < width; ++x)
    {
        const uint32_t p = pixelAt(pixels, x);
        even[x] = p & EvenMask;
        odd[x] = (p >> 8) & EvenMask;
    }
}

template <class L>
KernelFn void splitWithSumsStep(const uint8_t* pixels, uint32_t* even, uint32_t* odd, uint32_t* sumsEven,
                                uint32_t* sumsOdd, int x)
{
    const uint8_t* at = pixels + size_t(x) * 4;
    const typename L::Words left = L::Load(at - 4), middle = L::Load(at), right = L::Load(at + 4);
    const typename L::Words e = L::Even(middle), o = L::Odd(middle);
    L::Store(even + x, e);
    L::Store(odd + x, o);
    L::Store(sumsEven + x, L::Add16(L::Add16(L::Even(left), e), L::Even(right)));
    L::Store(sumsOdd + x, L::Add16(L::Add16(L::Odd(left), o), L::Odd(right)));
}

// The row and its three-column sums in one pass over the bytes: cheaper than a second pass over the
// words just stored.
template <class L>
KernelEntry void SplitWithSums(const uint8_t* pixels, uint32_t* even, uint32_t* odd, uint32_t* sumsEven,
                               uint32_t* sumsOdd, int width)
{
    auto plain = [&](int x)
    {
        const uint32_t left = x > 0 ? pixelAt(pixels, x - 1) : 0;
        const uint32_t middle = pixelAt(pixels, x);
        const uint32_t right = x + 1 < width ? pixelAt(pixels, x + 1) : 0;
        even[x] = middle & EvenMask;
        odd[x] = (middle >> 8) & EvenMask;
        sumsEven[x] = (left & EvenMask) + (middle & EvenMask) + (right & EvenMask);
        sumsOdd[x] = ((left >> 8) & EvenMask) + ((middle >> 8) & EvenMask) + ((right >> 8) & EvenMask);
    };
    if (width > 0)
        plain(0);
    int x = 1;
    // Steps while the columns x - 1 to x + Pixels lie inside the row.
    const int end = width - 1;
    if (x + L::Pixels <= end)
    {
        splitWithSumsStep<L>(pixels, even, odd, sumsEven, sumsOdd, x);
        for (x += toBoundary<L>(even + x); x + L::Pixels <= end; x += L::Pixels)
            splitWithSumsStep<L>(pixels, even, odd, sumsEven, sumsOdd, x);
        if (x < end)
            splitWithSumsStep<L>(pixels, even, odd, sumsEven, sumsOdd, end - L::Pixels);
        x = end;
    }
    for (; x < width; ++x)
        plain(x);
}

template <class L>
KernelEntry void AddRows(const uint32_t* const* rows, size_t count, uint32_t* sum, size_t words)
{
    size_t i = 0;
    for (; i + L::Pixels <= words; i += L::Pixels)
    {
        typename L::Words total = L::Load(rows[0] + i);
        for (size_t k = 1; k < count; ++k)
            total = L::Add16(total, L::Load(rows[k] + i));
        L::Store(sum + i, total);
    }
    // The lanes' sums stay below 2^16, so whole words add without a carry between them.
    for (; i < words; ++i)
    {
        uint32_t total = rows[0][i];
        for (size_t k = 1; k < count; ++k)
            total += rows[k][i];
        sum[i] = total;
    }
}

// floor(sum / n) in every lane: the high half of the product with the divider's multiplier, shifted
// when the divider needs it (the 11 points of radius 2 need no shift).
template <class L, bool Shifted>
KernelFn typename L::Words quotients(typename L::Words sums, typename L::Words multiplier,
                                     typename L::Count shift)
{
    const typename L::Words high = L::MulHi16(sums, multiplier);
    return Shifted ? L::Shr16(high, shift) : high;
}

template <class L, bool Shifted>
KernelFn void runStep(const Tap* taps, size_t tapCount, int x, typename L::Words multiplier,
                      typename L::Count shift, uint8_t* target)
{
    typename L::Words even = L::Zero(), odd = L::Zero();
    for (size_t t = 0; t < tapCount; ++t)
    {
        const Tap& tap = taps[t];
        for (int i = tap.lo; i <= tap.hi; ++i)
        {
            even = L::Add16(even, L::Load(tap.even + x + i));
            odd = L::Add16(odd, L::Load(tap.odd + x + i));
        }
    }
    L::Store(target + size_t(x) * 4, L::Join(quotients<L, Shifted>(even, multiplier, shift),
                                             quotients<L, Shifted>(odd, multiplier, shift)));
}

template <class L, bool Shifted>
KernelFn int runColumns(const Tap* taps, size_t tapCount, int x, int end, typename L::Words multiplier,
                        typename L::Count shift, uint8_t* target)
{
    runStep<L, Shifted>(taps, tapCount, x, multiplier, shift, target);
    for (x += toBoundary<L>(target + size_t(x) * 4); x + L::Pixels <= end; x += L::Pixels)
        runStep<L, Shifted>(taps, tapCount, x, multiplier, shift, target);
    if (x < end)
        runStep<L, Shifted>(taps, tapCount, end - L::Pixels, multiplier, shift, target);
    return end;
}

template <class L>
KernelEntry int Run(const Tap* taps, size_t tapCount, int x, int end, Divider divider, uint8_t* target)
{
    if (x + L::Pixels > end)
        return x;
    const typename L::Words multiplier = L::Set16(divider.multiplier);
    const typename L::Count shift = L::ShiftCount(divider.shift);
    return divider.shift ? runColumns<L, true>(taps, tapCount, x, end, multiplier, shift, target)
                         : runColumns<L, false>(taps, tapCount, x, end, multiplier, shift, target);
}

template <class L, bool Shifted>
KernelFn void radius2Step(const Radius2Rows& rows, int x, typename L::Words multiplier,
                          typename L::Count shift, uint8_t* target)
{
    const typename L::Words even =
        L::Add16(L::Add16(L::Add16(L::Load(rows.topEven + x), L::Load(rows.centreEven + x - 2)),
                          L::Add16(L::Load(rows.sumsEven[0] + x), L::Load(rows.sumsEven[1] + x))),
                 L::Load(rows.sumsEven[2] + x));
    const typename L::Words odd =
        L::Add16(L::Add16(L::Add16(L::Load(rows.topOdd + x), L::Load(rows.centreOdd + x - 2)),
                          L::Add16(L::Load(rows.sumsOdd[0] + x), L::Load(rows.sumsOdd[1] + x))),
                 L::Load(rows.sumsOdd[2] + x));
    L::Store(target + size_t(x) * 4, L::Join(quotients<L, Shifted>(even, multiplier, shift),
                                             quotients<L, Shifted>(odd, multiplier, shift)));
}

template <class L, bool Shifted>
KernelFn int radius2Columns(const Radius2Rows& rows, int x, int end, typename L::Words multiplier,
                            typename L::Count shift, uint8_t* target)
{
    radius2Step<L, Shifted>(rows, x, multiplier, shift, target);
    for (x += toBoundary<L>(target + size_t(x) * 4); x + L::Pixels <= end; x += L::Pixels)
        radius2Step<L, Shifted>(rows, x, multiplier, shift, target);
    if (x < end)
        radius2Step<L, Shifted>(rows, end - L::Pixels, multiplier, shift, target);
    return end;
}

template <class L>
KernelEntry int RunRadius2(const Radius2Rows& rows, int x, int end, Divider divider, uint8_t* target)
{
    if (x + L::Pixels > end)
        return x;
    // A copy the stores cannot change: the row pointers stay in registers.
    const Radius2Rows local = rows;
    const typename L::Words multiplier = L::Set16(divider.multiplier);
    const typename L::Count shift = L::ShiftCount(divider.shift);
    return divider.shift ? radius2Columns<L, true>(local, x, end, multiplier, shift, target)
                         : radius2Columns<L, false>(local, x, end, multiplier, shift, target);
}

template <class L> constexpr KernelTable MakeKernelTable()
{
    return {L::Bits, &Split<L>, &SplitWithSums<L>, &AddRows<L>, &Run<L>, &RunRadius2<L>};
}
