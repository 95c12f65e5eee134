// The span kernels, written once over a register width `L` (RasterLanes.h): the combine step
// (modulate, alpha test, depth test, blend), the bilinear mix, and the runs that sample and combine
// a triangle's rows. Included by RasterKernels*.cpp inside a namespace of their width, with
// KernelFn (inline, built for the width) and KernelEntry (built for the width) defined; it includes
// nothing itself. Every width computes what BilinearMix, ModulateColour and BlendColour compute.

// round(x / 255) in 16-bit lanes, for x up to 255 * 255 + 127 (the saturated sums of the blends
// reach 65535, which gives 255 as BlendColour's limit does).
template <class L> KernelFn typename L::Wide Div255(typename L::Wide x, bool saturate)
{
    const typename L::Wide round = L::Set16(128);
    return L::MulHi16(saturate ? L::AddSat16(x, round) : L::Add16(x, round), L::Set16(257));
}

template <class L> KernelFn typename L::Wide Modulated(typename L::Wide in, typename L::Wide factor)
{
    return Div255<L>(L::Mul16(in, factor), false);
}

template <class L> KernelFn typename L::Wide Factor(uint32_t factor, typename L::Wide alpha)
{
    switch (factor)
    {
    case Value::BlendZero:
        return L::Zero();
    case Value::BlendSrcAlpha:
        return alpha;
    case Value::BlendInvSrcAlpha:
        return L::Xor(alpha, L::Set16(0xFF));
    default:
        return L::Set16(255);
    }
}

// The blend of source and target pixels in 16-bit lanes: s*fs + d*fd (summed with unsigned
// saturation where it can pass 255*255), then the rounded division.
template <class L, BlendMode Mode>
KernelFn typename L::Wide Blend(const PipelineState& s, typename L::Wide in, typename L::Wide old)
{
    const typename L::Wide alpha = L::Alpha(in);
    if constexpr (Mode == BlendMode::Over)
        return Div255<L>(L::Add16(L::Mul16(in, alpha), L::Mul16(old, L::Xor(alpha, L::Set16(0xFF)))), false);
    else if constexpr (Mode == BlendMode::Add)
        return Div255<L>(L::AddSat16(L::Mul16(in, alpha), L::Mul16(old, L::Set16(255))), true);
    else
        return Div255<L>(L::AddSat16(L::Mul16(in, Factor<L>(s.srcBlend, alpha)),
                                     L::Mul16(old, Factor<L>(s.destBlend, alpha))),
                         true);
}

// Lanes (all ones a pixel) of the pixels whose alpha fails the test.
template <class L> KernelFn typename L::Packed AlphaFail(const PipelineState& s, typename L::Packed src)
{
    if (!s.alphaTest)
        return L::PZero();
    const typename L::Packed alpha = L::PShr24(src);
    const typename L::Packed ref = L::PSet(int32_t(s.alphaRef));
    switch (s.alphaFunc)
    {
    case Value::CmpLess:
        return L::PXor(L::PGt(ref, alpha), L::POnes());
    case Value::CmpGreater:
        return L::PXor(L::PGt(alpha, ref), L::POnes());
    case Value::CmpGreaterEqual:
        return L::PGt(ref, alpha);
    case Value::CmpAlways:
        return L::PZero();
    default:
        return L::POnes();
    }
}

// One step of pixels: modulate (when asked), blend, alpha test.
template <class L, BlendMode Mode, bool Modulate, bool TestMask>
KernelFn typename L::Packed Combine(const PipelineState& s, typename L::Wide in, typename L::Packed old,
                                    typename L::Wide factor)
{
    if constexpr (Modulate)
        in = Modulated<L>(in, factor);
    typename L::Packed result;
    if constexpr (Mode == BlendMode::Replace)
        result = L::Pack(in);
    else
        result = L::Pack(Blend<L, Mode>(s, in, L::Unpack(old)));
    if constexpr (TestMask)
        result = L::PSelect(AlphaFail<L>(s, L::Pack(in)), old, result);
    return result;
}

template <class L, BlendMode Mode, bool Modulate, bool TestMask>
KernelFn typename L::Packed CombinePacked(const PipelineState& s, typename L::Packed in,
                                          typename L::Packed old, typename L::Wide factor)
{
    if constexpr (Mode == BlendMode::Replace && !Modulate)
        return TestMask ? L::PSelect(AlphaFail<L>(s, in), old, in) : in;
    else
        return Combine<L, Mode, Modulate, TestMask>(s, L::Unpack(in), old, factor);
}

template <class L> KernelFn typename L::Wide FactorLanes(uint32_t constant)
{
    return L::Unpack(L::Fill(constant));
}

// Modulates (when asked), tests and blends a run of source pixels (or one constant colour) into the
// target row. The choices that hold for the whole run are template arguments.
template <class L, BlendMode Mode, bool Modulate, bool TestMask, bool HasSource>
KernelEntry void CombineRun(const PipelineState& s, uint32_t* dst, const uint32_t* src, uint32_t constant,
                            int count)
{
    constexpr int P = L::Pixels;
    const typename L::Wide factor = FactorLanes<L>(constant);
    const typename L::Packed fill = L::Fill(constant);
    // Without a visible alpha test, clear steps keep the destination (over and add) and opaque steps
    // replace it (over).
    constexpr bool clearSkip = (Mode == BlendMode::Over || Mode == BlendMode::Add) && !TestMask;
    constexpr bool opaqueCopy = Mode == BlendMode::Over && !TestMask && !Modulate;
    int i = 0;
    if constexpr (opaqueCopy || clearSkip)
    {
        // Two steps at a time first: sprites are mostly wide runs of opaque or clear texels.
        for (; i + 2 * P <= count; i += 2 * P)
        {
            const typename L::Packed raw0 = HasSource ? L::Load(src + i) : fill;
            const typename L::Packed raw1 = HasSource ? L::Load(src + i + P) : fill;
            if (opaqueCopy && L::Opaque2(raw0, raw1))
            {
                L::Store(dst + i, raw0);
                L::Store(dst + i + P, raw1);
                continue;
            }
            if (L::Clear2(raw0, raw1))
                continue;
            for (int half = 0; half < 2; ++half)
            {
                const typename L::Packed raw = half == 0 ? raw0 : raw1;
                uint32_t* out = dst + i + half * P;
                if (opaqueCopy && L::Opaque(raw))
                    L::Store(out, raw);
                else if (!L::Clear(raw))
                    L::Store(out, CombinePacked<L, Mode, Modulate, TestMask>(s, raw, L::Load(out), factor));
            }
        }
    }
    for (; i + P <= count; i += P)
    {
        const typename L::Packed raw = HasSource ? L::Load(src + i) : fill;
        if (opaqueCopy && L::Opaque(raw))
        {
            L::Store(dst + i, raw);
            continue;
        }
        if (clearSkip && L::Clear(raw)) // modulating keeps alpha 0
            continue;
        L::Store(dst + i, CombinePacked<L, Mode, Modulate, TestMask>(s, raw, L::Load(dst + i), factor));
    }
    if (i < count)
    {
        // The last pixels go through the same step arithmetic.
        const int rest = count - i;
        const typename L::Packed in = HasSource ? L::LoadPart(src + i, rest) : fill;
        L::StorePart(dst + i,
                     CombinePacked<L, Mode, Modulate, TestMask>(s, in, L::LoadPart(dst + i, rest), factor),
                     rest);
    }
}

// The combine step with a depth test against one depth for the whole run (sprites are flat): the
// alpha test, then the depth test, then the depth write and the blend, as in ShadePixel.
template <class L, BlendMode Mode, bool Modulate>
KernelEntry void CombineDepthRun(const PipelineState& s, uint32_t* dst, uint16_t* depth, const uint32_t* src,
                                 uint32_t constant, uint32_t z, int count)
{
    constexpr int P = L::Pixels;
    int i = 0;
    const typename L::Wide factor = FactorLanes<L>(constant);
    const typename L::Packed zValue = L::PSet(int32_t(z));
    for (; i + P <= count; i += P)
    {
        const typename L::Packed old = L::Load(dst + i);
        typename L::Packed in = src ? L::Load(src + i) : L::Fill(constant);
        if constexpr (Modulate)
            in = L::Pack(Modulated<L>(L::Unpack(in), factor));
        const typename L::Packed result = CombinePacked<L, Mode, false, false>(s, in, old, factor);
        const typename L::Packed stored = L::LoadDepth(depth + i);
        typename L::Packed pass;
        switch (s.zFunc)
        {
        case Value::CmpLess:
            pass = L::PGt(stored, zValue);
            break;
        case Value::CmpGreater:
            pass = L::PGt(zValue, stored);
            break;
        case Value::CmpGreaterEqual:
            pass = L::PXor(L::PGt(stored, zValue), L::POnes());
            break;
        default:
            pass = L::POnes();
            break;
        }
        if (s.alphaTest)
            pass = L::PAndNot(AlphaFail<L>(s, in), pass);
        L::Store(dst + i, L::PSelect(pass, result, old));
        if (s.zWrite)
            L::StoreDepth(depth + i, L::PSelect(pass, zValue, stored));
    }
    for (; i < count; ++i)
    {
        uint32_t in = src ? src[i] : constant;
        if constexpr (Modulate)
            in = ModulateColour(in, constant);
        if (s.alphaTest && !Compare(s.alphaFunc, in >> 24, s.alphaRef))
            continue;
        if (!Compare(s.zFunc, z, depth[i]))
            continue;
        if (s.zWrite)
            depth[i] = uint16_t(z);
        dst[i] = Mode == BlendMode::Replace ? in : BlendColour(in, dst[i], s.srcBlend, s.destBlend);
    }
}

// Each pixel's bilinear weight in both halves of its word, from bits 16 to 23 of its position
// (which wrap-around in 32 bits keeps).
template <class L> KernelFn typename L::Words Weights(typename L::Words positions)
{
    const typename L::Words w = L::WAnd(L::template WShr<AttrShift - 8>(positions), L::WSet(0xFF));
    return L::WOr(w, L::template WShl<16>(w));
}

// BilinearMix of a step of pixels in 16-bit lanes, from the texel pairs of their top and bottom tap
// rows (pixel k's pair in the 64 bits k) and their weights.
template <class L>
KernelFn typename L::Wide Mix(typename L::Wide top, typename L::Wide bottom, typename L::Words fx,
                              typename L::Words fy)
{
    const typename L::Wide full = L::Set16(256), round = L::Set16(128);
    const typename L::Wide wyA = L::SpreadFirst(fy), wyB = L::SpreadSecond(fy);
    const typename L::Wide columnsA = L::Shr8(L::Add16(
        L::Add16(L::Mul16(L::UnpackLo8(top), L::Sub16(full, wyA)), L::Mul16(L::UnpackLo8(bottom), wyA)),
        round));
    const typename L::Wide columnsB = L::Shr8(L::Add16(
        L::Add16(L::Mul16(L::UnpackHi8(top), L::Sub16(full, wyB)), L::Mul16(L::UnpackHi8(bottom), wyB)),
        round));
    const typename L::Wide wx = L::SpreadPairs(fx);
    const typename L::Wide mix = L::Add16(L::Mul16(L::UnpackLo64(columnsA, columnsB), L::Sub16(full, wx)),
                                          L::Mul16(L::UnpackHi64(columnsA, columnsB), wx));
    return L::Shr8(L::Add16(mix, round));
}

// The row path's pixel at `us` (less half a texel) from two mixed columns: `columns` holds texel
// columns `low` to `high`, and columns outside the texture (0 to `lastX`) clamp to its sides.
inline uint32_t ColumnPixel(const uint32_t* columns, int64_t low, int64_t lastX, int64_t us)
{
    const int64_t x0 = us >> AttrShift;
    const uint32_t fx = uint32_t(us >> (AttrShift - 8)) & 0xFF;
    const uint32_t left = columns[ClampInt(x0, lastX) - low];
    const uint32_t right = columns[ClampInt(x0 + 1, lastX) - low];
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((Channel(left, shift) * (256 - fx) + Channel(right, shift) * fx + 128) >> 8) << shift;
    return out;
}

// Bilinear texels of a run along one texel row stepping at most two texels a pixel: one pair of rows
// and one vertical weight for the whole run, so the two rows are mixed once over the texel columns
// the run touches, and then each pixel only mixes two neighbouring columns. Same arithmetic, same
// order as BilinearMix.
template <class L>
KernelEntry void LevelRow(const Context& c, int64_t u, int64_t v, int64_t du, int count, uint32_t* out)
{
    constexpr int P = L::Pixels;
    const int64_t vs = v - AttrHalf;
    const int64_t y0 = vs >> AttrShift;
    const uint32_t fy = uint32_t(vs >> (AttrShift - 8)) & 0xFF;
    const uint32_t* rowA = c.texels + size_t(ClampInt(y0, c.texHeight - 1)) * c.texWidth;
    const uint32_t* rowB = c.texels + size_t(ClampInt(y0 + 1, c.texHeight - 1)) * c.texWidth;
    int64_t us = u - AttrHalf;
    const int64_t lastU = us + du * (count - 1);
    const int64_t lastX = c.texWidth - 1;
    const int64_t low = ClampInt(std::min(us, lastU) >> AttrShift, lastX);
    const int64_t high = ClampInt((std::max(us, lastU) >> AttrShift) + 1, lastX);
    alignas(64) uint32_t columns[2 * SpanChunk + 16];
    const int columnCount = int(high - low + 1);
    const typename L::Wide round = L::Set16(128);
    {
        const typename L::Wide wy0 = L::Set16(int(256 - fy)), wy1 = L::Set16(int(fy));
        int k = 0;
        for (; k + P <= columnCount; k += P)
        {
            const typename L::Wide a = L::Unpack(L::Load(rowA + low + k));
            const typename L::Wide b = L::Unpack(L::Load(rowB + low + k));
            L::Store(columns + k,
                     L::Pack(L::Shr8(L::Add16(L::Add16(L::Mul16(a, wy0), L::Mul16(b, wy1)), round))));
        }
        for (; k < columnCount; ++k)
            columns[k] = BilinearMix(rowA[low + k], rowA[low + k], rowB[low + k], rowB[low + k], 0, fy);
    }
    // Across, a step at a time: each pixel's two columns in its 64 bits; steps with a column clamped
    // at a side of the texture go one pixel at a time.
    typename L::Words uWords = L::Ramp(us, du);
    const typename L::Words uStep = L::WSet(int32_t(P * du));
    int i = 0;
    for (; i + P <= count; i += P, us += P * du, uWords = L::WAdd(uWords, uStep))
    {
        const int64_t xFirst = us >> AttrShift, xLast = (us + (P - 1) * du) >> AttrShift;
        if (std::min(xFirst, xLast) < low || std::max(xFirst, xLast) + 1 > high)
        {
            for (int k = 0; k < P; ++k)
                out[i + k] = ColumnPixel(columns, low, lastX, us + k * du);
            continue;
        }
        const uint32_t* pairs[P];
        for (int k = 0; k < P; ++k)
            pairs[k] = columns + (((us + k * du) >> AttrShift) - low);
        const typename L::Wide texels = L::Pairs(pairs, 0);
        const typename L::Words fx = L::WAnd(L::template WShr<AttrShift - 8>(uWords), L::WSet(0xFF));
        typename L::Wide first, second;
        L::SpreadColumns(L::WOr(L::WSub(L::WSet(256), fx), L::template WShl<16>(fx)), first, second);
        const typename L::Wide even = L::Mul16(L::UnpackLo8(texels), first);
        const typename L::Wide odd = L::Mul16(L::UnpackHi8(texels), second);
        const typename L::Wide sum = L::Add16(L::UnpackLo64(even, odd), L::UnpackHi64(even, odd));
        L::Store(out + i, L::Pack(L::Shr8(L::Add16(sum, round))));
    }
    for (; i < count; ++i, us += du)
        out[i] = ColumnPixel(columns, low, lastX, us);
}

// Where the bilinear taps of a sample point start, and their weights 0 to 256, for textures of at
// least 2x2 texels. Clamping the position instead of each tap gives the same mix: at a side one
// weight is 0 or 256, so the tap past the side (still inside the texture) counts for nothing and
// the rounding steps give back the side's texel exactly.
struct TapCursor
{
    const uint32_t* texels;
    int64_t width;
    int64_t lastS, lastT; // the last sample position, in 1/256 texel
    int64_t lastX, lastY; // the last pair start
};

AlwaysInline const uint32_t* TapPair(const TapCursor& k, int64_t us, int64_t vs, uint32_t& fx, uint32_t& fy)
{
    const int64_t s = std::clamp<int64_t>(us >> (AttrShift - 8), 0, k.lastS);
    const int64_t t = std::clamp<int64_t>(vs >> (AttrShift - 8), 0, k.lastT);
    const int64_t x = std::min(s >> 8, k.lastX);
    const int64_t y = std::min(t >> 8, k.lastY);
    fx = uint32_t(s - (x << 8));
    fy = uint32_t(t - (y << 8));
    return k.texels + y * k.width + x;
}

AlwaysInline TapCursor CursorOf(const Context& c)
{
    return {c.texels,
            c.texWidth,
            int64_t(c.texWidth - 1) << 8,
            int64_t(c.texHeight - 1) << 8,
            int64_t(c.texWidth - 2),
            int64_t(c.texHeight - 2)};
}

// The bilinear texels of the next `n` (1 to a step) pixels from (us, vs) (less half a texel), each
// tap clamped, moving the position on; lanes past `n` repeat the first.
template <class L>
KernelFn typename L::Wide ClampedStep(const TapCursor& k, int64_t& us, int64_t& vs, int64_t du, int64_t dv,
                                      int n)
{
    constexpr int P = L::Pixels;
    const uint32_t* at[P];
    alignas(64) uint32_t wx[P], wy[P];
    for (int j = 0; j < P; ++j)
    {
        if (j < n)
        {
            uint32_t fx, fy;
            at[j] = TapPair(k, us, vs, fx, fy);
            wx[j] = fx | (fx << 16);
            wy[j] = fy | (fy << 16);
            us += du;
            vs += dv;
        }
        else
        {
            at[j] = at[0];
            wx[j] = wx[0];
            wy[j] = wy[0];
        }
    }
    return Mix<L>(L::Pairs(at, 0), L::Pairs(at, k.width), L::WLoad(wx), L::WLoad(wy));
}

// The bilinear texels of a run into `out`, each tap clamped (textures of at least 2x2 texels): the
// runs that go through the texel buffer with depth, or that step more than two texels a pixel.
template <class L>
KernelEntry void ClampedRow(const Context& c, int64_t u, int64_t v, int64_t du, int64_t dv, int count,
                            uint32_t* out)
{
    constexpr int P = L::Pixels;
    const TapCursor k = CursorOf(c);
    int64_t us = u - AttrHalf, vs = v - AttrHalf;
    for (int i = 0; i < count; i += P)
    {
        const int n = std::min(P, count - i);
        const typename L::Packed texels = L::Pack(ClampedStep<L>(k, us, vs, du, dv, n));
        if (n == P)
            L::Store(out + i, texels);
        else
            L::StorePart(out + i, texels, n);
    }
}

// Sampled runs: texels fetched and combined a step at a time with no buffer in between, for the
// runs that cannot copy or step along one texel row (rotated, sheared, strongly shrunk), each tap
// clamped to the texture.
template <class L, bool Linear, BlendMode Mode, bool Modulate, bool TestMask>
KernelFn void SampledRun(const Context& c, uint32_t* dst, int64_t u, int64_t v, int64_t du, int64_t dv,
                         uint32_t constant, int count)
{
    constexpr int P = L::Pixels;
    const PipelineState& s = *c.state;
    const typename L::Wide factor = FactorLanes<L>(constant);
    const TapCursor k = CursorOf(c);
    if constexpr (Linear)
    {
        u -= AttrHalf;
        v -= AttrHalf;
    }
    constexpr bool clearSkip = (Mode == BlendMode::Over || Mode == BlendMode::Add) && !TestMask;
    alignas(64) uint32_t texels[P];
    for (int i = 0; i < count; i += P)
    {
        // The texels of the next `n` pixels.
        const int n = std::min(P, count - i);
        typename L::Wide in;
        if constexpr (Linear)
            in = ClampedStep<L>(k, u, v, du, dv, n);
        else
        {
            for (int j = 0; j < P; ++j)
            {
                texels[j] = j < n ? SamplePoint(c, u, v) : 0;
                if (j < n)
                {
                    u += du;
                    v += dv;
                }
            }
            in = L::Unpack(L::Load(texels));
        }
        if (n == P)
        {
            if (clearSkip && L::ClearWide(in)) // clear texels leave the target as it is, modulated or not
                continue;
            L::Store(dst + i, Combine<L, Mode, Modulate, TestMask>(s, in, L::Load(dst + i), factor));
        }
        else
            L::StorePart(dst + i,
                         Combine<L, Mode, Modulate, TestMask>(s, in, L::LoadPart(dst + i, n), factor), n);
    }
}

// A run taking its taps from `texels` (texel (0, 0), rows `pitch` apart) at the positions `us`, `vs`
// (less half a texel), none of which may need clamping; the weights of a step come from the low
// words of its positions at once.
template <class L, BlendMode Mode, bool Modulate, bool TestMask>
KernelFn void TapRun(const Context& c, const uint32_t* texels, int64_t pitch, uint32_t* dst, int64_t us,
                     int64_t vs, int64_t du, int64_t dv, uint32_t constant, int count)
{
    constexpr int P = L::Pixels;
    const PipelineState& s = *c.state;
    const typename L::Wide factor = FactorLanes<L>(constant);
    typename L::Words uWords = L::Ramp(us, du), vWords = L::Ramp(vs, dv);
    const typename L::Words uStep = L::WSet(int32_t(P * du)), vStep = L::WSet(int32_t(P * dv));
    int64_t uAt = us, vAt = vs;
    const uint32_t* p[P];
    constexpr bool clearSkip = (Mode == BlendMode::Over || Mode == BlendMode::Add) && !TestMask;
    int i = 0;
    for (; i + P <= count; i += P)
    {
        for (int k = 0; k < P; ++k, uAt += du, vAt += dv)
            p[k] = texels + (vAt >> AttrShift) * pitch + (uAt >> AttrShift);
        const typename L::Wide in =
            Mix<L>(L::Pairs(p, 0), L::Pairs(p, pitch), Weights<L>(uWords), Weights<L>(vWords));
        uWords = L::WAdd(uWords, uStep);
        vWords = L::WAdd(vWords, vStep);
        if (clearSkip && L::ClearWide(in)) // clear texels leave the target as it is, modulated or not
            continue;
        L::Store(dst + i, Combine<L, Mode, Modulate, TestMask>(s, in, L::Load(dst + i), factor));
    }
    if (i < count)
    {
        // Lanes past the run repeat its last pixel.
        const int rest = count - i;
        for (int k = 0; k < P; ++k, uAt += du, vAt += dv)
            p[k] = k < rest ? texels + (vAt >> AttrShift) * pitch + (uAt >> AttrShift) : p[k - 1];
        const typename L::Wide in =
            Mix<L>(L::Pairs(p, 0), L::Pairs(p, pitch), Weights<L>(uWords), Weights<L>(vWords));
        L::StorePart(dst + i, Combine<L, Mode, Modulate, TestMask>(s, in, L::LoadPart(dst + i, rest), factor),
                     rest);
    }
}

// Bilinear runs over the bordered copy: a run whose first and last samples start their taps within
// one texel outside the texture has all its samples there, so no tap needs clamping. Runs that reach
// further go through the clamping run.
template <class L, BlendMode Mode, bool Modulate, bool TestMask>
KernelFn void BorderedRun(const Context& c, uint32_t* dst, int64_t u, int64_t v, int64_t du, int64_t dv,
                          uint32_t constant, int count)
{
    const int64_t us = u - AttrHalf;
    const int64_t vs = v - AttrHalf;
    const int64_t usLast = us + du * (count - 1);
    const int64_t vsLast = vs + dv * (count - 1);
    const int64_t xLow = std::min(us, usLast) >> AttrShift, xHigh = std::max(us, usLast) >> AttrShift;
    const int64_t yLow = std::min(vs, vsLast) >> AttrShift, yHigh = std::max(vs, vsLast) >> AttrShift;
    if (xLow < -1 || yLow < -1 || xHigh > c.texWidth - 1 || yHigh > c.texHeight - 1)
        SampledRun<L, true, Mode, Modulate, TestMask>(c, dst, u, v, du, dv, constant, count);
    else
        TapRun<L, Mode, Modulate, TestMask>(c, c.bordered, c.borderedWidth, dst, us, vs, du, dv, constant,
                                            count);
}

// Textures too large for the bordered copy: the pixels of a run whose taps all lie inside the
// texture (pair starts from texel 0 to the last but one, across and down) take them from the
// texture itself; on a texture drawn whole, that is all of a run but a pixel or two at its ends,
// which go through the clamping run as before.
constexpr int DirectRunMinimum = 4; // fewer inside pixels are not worth splitting the run

// The pixels [first, end) of `count` whose positions `start + i * step` lie in [low, high).
inline void InsideSpan(int64_t start, int64_t step, int64_t low, int64_t high, int64_t& first, int64_t& end)
{
    if (step > 0)
    {
        first = std::max(first, -FloorDiv(start - low, step));
        end = std::min(end, -FloorDiv(start - high, step));
    }
    else if (step < 0)
    {
        first = std::max(first, FloorDiv(start - high, -step) + 1);
        end = std::min(end, FloorDiv(start - low, -step) + 1);
    }
    else if (start < low || start >= high)
        end = first;
}

// True, with the pixels [first, end) of the run whose taps all lie inside the texture, when there
// are enough of them; `us`, `vs` are the run's first position less half a texel.
inline bool InsideRun(const Context& c, int64_t us, int64_t vs, int64_t du, int64_t dv, int count, int& first,
                      int& end)
{
    int64_t from = 0, to = count;
    InsideSpan(us, du, 0, int64_t(c.texWidth - 1) << AttrShift, from, to);
    InsideSpan(vs, dv, 0, int64_t(c.texHeight - 1) << AttrShift, from, to);
    if (to - from < DirectRunMinimum)
        return false;
    first = int(from);
    end = int(to);
    return true;
}

template <class L, BlendMode Mode, bool Modulate, bool TestMask>
KernelFn void DirectRun(const Context& c, uint32_t* dst, int64_t u, int64_t v, int64_t du, int64_t dv,
                        uint32_t constant, int count)
{
    int first, end;
    if (!InsideRun(c, u - AttrHalf, v - AttrHalf, du, dv, count, first, end))
    {
        SampledRun<L, true, Mode, Modulate, TestMask>(c, dst, u, v, du, dv, constant, count);
        return;
    }
    if (first > 0)
        SampledRun<L, true, Mode, Modulate, TestMask>(c, dst, u, v, du, dv, constant, first);
    TapRun<L, Mode, Modulate, TestMask>(c, c.texels, c.texWidth, dst + first, u - AttrHalf + first * du,
                                        v - AttrHalf + first * dv, du, dv, constant, end - first);
    if (end < count)
        SampledRun<L, true, Mode, Modulate, TestMask>(c, dst + end, u + end * du, v + end * dv, du, dv,
                                                      constant, count - end);
}

using RunFn = void (*)(const Context& c, uint32_t* dst, int64_t u, int64_t v, int64_t du, int64_t dv,
                       uint32_t constant, int count);

// Hands `Run` the target pixels, texture position and length of each non-empty row.
template <class L, RunFn Run>
KernelEntry void RunRows(const Context& c, const TriangleSetup& t, uint32_t constant, RowWalker& walk)
{
    const int64_t du = t.dx[AttrU], dv = t.dx[AttrV];
    int64_t uRow = t.At(AttrU, 0, walk.rowFirst), vRow = t.At(AttrV, 0, walk.rowFirst);
    uint32_t* line = c.target + size_t(walk.rowFirst) * size_t(c.targetWidth);
    for (int64_t py = walk.rowFirst; py <= walk.rowLast;
         ++py, uRow += t.dy[AttrU], vRow += t.dy[AttrV], line += c.targetWidth)
    {
        int64_t lo, hi;
        walk.Next(lo, hi);
        if (lo <= hi)
            Run(c, line + lo, uRow + lo * du, vRow + lo * dv, du, dv, constant, int(hi + 1 - lo));
    }
}
