// The kernels of small sprites, written once over a register width `L` that lists (RasterLanes.h):
// the pixels of small triangles and quads listed into a batch with their taps, the batch filled a
// step at a time, and the four corners of a quad converted to fixed point at once. Included by
// RasterKernels*.cpp after RasterSpanKernels.inl, as that is.

// Adds the pixels of a small triangle to the batch, a run a row (or a register of it); false (and
// the batch as it was) when some row samples further than one texel outside the texture, where the
// bordered copy has no taps. The walker is left as it was.
template <class L>
KernelFn bool ListPixels(const Context& c, const TriangleSetup& t, const RowWalker& walk, PixelBatch& batch)
{
    constexpr int Lanes = L::Lanes;
    const int64_t du = t.dx[AttrU], dv = t.dx[AttrV];
    // Only the low 32 bits of the positions are kept: the taps of the listed rows lie within one
    // texel of a texture of at most 120 texels, which 8.24 holds exactly.
    const typename L::Int uLanes = L::IMul(L::IRamp(), L::ISet(int32_t(du)));
    const typename L::Int vLanes = L::IMul(L::IRamp(), L::ISet(int32_t(dv)));
    const typename L::Int uStep = L::ISet(int32_t(Lanes * du)), vStep = L::ISet(int32_t(Lanes * dv));
    // A row's taps start within [-1, size - 1] texels when its first and last sample do.
    const uint64_t uRange = uint64_t(c.texWidth + 1) << AttrShift;
    const uint64_t vRange = uint64_t(c.texHeight + 1) << AttrShift;
    int n = batch.count, runs = batch.runs;
    // Positions one texel up, so that the range test is one unsigned comparison.
    int64_t uRow = t.At(AttrU, 0, walk.rowFirst) - AttrHalf + AttrOne;
    int64_t vRow = t.At(AttrV, 0, walk.rowFirst) - AttrHalf + AttrOne;
    int64_t lineAt = walk.rowFirst * int64_t(c.targetWidth);
    // Two sides bound each row on the right and two on the left (a side that does not exist bounds
    // nothing); in locals, so that stepping them from row to row stays in registers.
    const RowWalker::Side none{INT64_MAX / 4, 0, 1, 0, 0};
    RowWalker::Side right0 = walk.upper[0], left0 = walk.lower[0];
    RowWalker::Side right1 = walk.upperCount > 1 ? walk.upper[1] : none;
    RowWalker::Side left1 = walk.lowerCount > 1 ? walk.lower[1] : none;
    for (int64_t py = walk.rowFirst; py <= walk.rowLast;
         ++py, uRow += t.dy[AttrU], vRow += t.dy[AttrV], lineAt += c.targetWidth)
    {
        const int64_t lo = std::max(walk.colFirst, -std::min(RowWalker::Step(left0), RowWalker::Step(left1)));
        const int64_t hi = std::min(walk.colLast, std::min(RowWalker::Step(right0), RowWalker::Step(right1)));
        const int64_t length = hi + 1 - lo;
        if (length <= 0)
            continue;
        const int64_t u = uRow + lo * du, v = vRow + lo * dv;
        const int64_t uLast = u + du * (length - 1), vLast = v + dv * (length - 1);
        if ((uint64_t(u) >= uRange) | (uint64_t(uLast) >= uRange) | (uint64_t(v) >= vRange) |
            (uint64_t(vLast) >= vRange))
            return false;
        typename L::Int uWords = L::IAdd(L::ISet(int32_t(u)), uLanes);
        typename L::Int vWords = L::IAdd(L::ISet(int32_t(v)), vLanes);
        for (int64_t k = 0; k < length; k += Lanes)
        {
            const typename L::Mask inRow = L::Below(length - k);
            L::IStore(batch.u + n + k, uWords);
            L::IStore(batch.v + n + k, vWords);
            L::IStore(reinterpret_cast<int32_t*>(batch.pixels + n + k),
                      L::MaskLoad(c.target + lineAt + lo + k, inRow));
            batch.runAt[runs] = int32_t(lineAt + lo + k);
            batch.runMask[runs] = uint16_t(L::MBits(inRow));
            ++runs;
            uWords = L::IAdd(uWords, uStep);
            vWords = L::IAdd(vWords, vStep);
        }
        n += int(length);
    }
    batch.count = n;
    batch.runs = runs;
    return true;
}

// Fills the listed pixels a step at a time from the bordered copy, and writes each run back.
template <class L, BlendMode Mode, bool Modulate>
KernelEntry void DrawBatch(const Context& c, PixelBatch& batch, uint32_t constant)
{
    constexpr int P = L::Pixels;
    const int n = batch.count;
    if (n == 0)
        return;
    const PipelineState& s = *c.state;
    const typename L::Wide factor = FactorLanes<L>(constant);
    const typename L::Words pitch = L::WSet(c.borderedWidth);
    // The listed positions are one texel up: texel (0, 0) is one row and column back. Past the last
    // pixel the step takes position 0 (a tap of the bordered copy's first row) and a zero pixel,
    // lanes no run writes back.
    const uint32_t* texels = c.bordered - c.borderedWidth - 1;
    for (int i = 0; i < n; i += P)
    {
        const bool whole = n - i >= P;
        const typename L::Words uWords = whole ? L::WLoad(batch.u + i) : L::WLoadPart(batch.u + i, n - i);
        const typename L::Words vWords = whole ? L::WLoad(batch.v + i) : L::WLoadPart(batch.v + i, n - i);
        const typename L::Words offsets = L::WAdd(L::WMul(L::template WShrSigned<AttrShift>(vWords), pitch),
                                                  L::template WShrSigned<AttrShift>(uWords));
        typename L::Wide top, bottom;
        L::PairsAt(texels, offsets, c.borderedWidth, top, bottom);
        const typename L::Wide in = Mix<L>(top, bottom, Weights<L>(uWords), Weights<L>(vWords));
        const typename L::Packed old =
            whole ? L::Load(batch.pixels + i) : L::LoadPart(batch.pixels + i, n - i);
        L::Store(batch.pixels + i, Combine<L, Mode, Modulate, false>(s, in, old, factor));
    }
    const uint32_t* result = batch.pixels;
    for (int r = 0; r < batch.runs; ++r)
    {
        const unsigned mask = batch.runMask[r];
        L::ExpandStore(c.target + batch.runAt[r], mask, result);
        result += __builtin_popcount(mask);
    }
}

// Bordered rows with no visible alpha test: small triangles listed and filled as a batch (with the
// other triangle of their quad, when it is pending), the others run by run.
template <class L, BlendMode Mode, bool Modulate>
KernelEntry void BatchedRows(const Context& c, const TriangleSetup& t, uint32_t constant, RowWalker& walk)
{
    PendingQuad* pending = c.pending;
    if (!pending)
    {
        PixelBatch batch;
        if (ListPixels<L>(c, t, walk, batch))
            DrawBatch<L, Mode, Modulate>(c, batch, constant);
        else
            RunRows<L, &BorderedRun<L, Mode, Modulate, false>>(c, t, constant, walk);
        return;
    }
    // Triangles that fill differently are not drawn together.
    if (pending->draw && (pending->draw != &DrawBatch<L, Mode, Modulate> || pending->constant != constant))
    {
        pending->draw(c, pending->batch, pending->constant);
        pending->draw = nullptr;
        pending->batch.count = 0;
        pending->batch.runs = 0;
    }
    if (ListPixels<L>(c, t, walk, pending->batch))
    {
        pending->draw = &DrawBatch<L, Mode, Modulate>;
        pending->constant = constant;
    }
    else
        RunRows<L, &BorderedRun<L, Mode, Modulate, false>>(c, t, constant, walk);
}

template <class L, BlendMode Mode, bool Modulate, bool TestMask>
KernelEntry void BorderedRows(const Context& c, const TriangleSetup& t, uint32_t constant, RowWalker& walk)
{
    if constexpr (L::Lists && !TestMask)
    {
        if (c.texWidth <= BatchTextureLimit && c.texHeight <= BatchTextureLimit && walk.upperCount >= 1 &&
            walk.upperCount <= 2 && walk.lowerCount >= 1 && walk.lowerCount <= 2 &&
            (walk.rowLast - walk.rowFirst + 1) * (walk.colLast - walk.colFirst + 1) <= BatchPixelLimit)
        {
            BatchedRows<L, Mode, Modulate>(c, t, constant, walk);
            return;
        }
    }
    RunRows<L, &BorderedRun<L, Mode, Modulate, TestMask>>(c, t, constant, walk);
}

// An affine value in 32-bit lanes: a register of pixels of a row, and the steps to the next
// register and to the next row.
template <class L> struct AffineLanes
{
    typename L::Int row, across, down;
};

template <class L> KernelFn AffineLanes<L> LanesOf(const Affine& a)
{
    return {L::IAdd(L::ISet(int32_t(a.at)), L::IMul(L::IRamp(), L::ISet(int32_t(a.perCol)))),
            L::ISet(int32_t(uint32_t(a.perCol) * uint32_t(L::Lanes))), L::ISet(int32_t(a.perRow))};
}

// Lists the pixels of a quad over its box, a register of pixel centres at a time, packing the covered
// ones into the batch with the taps of their own plane, and each register's covered pixels as a run.
// False (and the batch as it was) when a covered pixel samples further than one texel outside the
// texture.
template <class L, bool Two>
KernelFn bool ListQuad(const Context& c, const QuadValues& q, int64_t col0, int64_t row0, int64_t width,
                       int64_t height, PixelBatch& batch)
{
    using Int = typename L::Int;
    using Mask = typename L::Mask;
    AffineLanes<L> side[4] = {LanesOf<L>(q.side[0]), LanesOf<L>(q.side[1]), LanesOf<L>(q.side[2]),
                              LanesOf<L>(q.side[3])};
    AffineLanes<L> diagonal = LanesOf<L>(q.diagonal), u1 = LanesOf<L>(q.u[0]), v1 = LanesOf<L>(q.v[0]),
                   u2 = LanesOf<L>(q.u[1]), v2 = LanesOf<L>(q.v[1]);
    const Int uLast = L::ISet(int32_t(((int64_t(c.texWidth) + 1) << AttrShift) - 1));
    const Int vLast = L::ISet(int32_t(((int64_t(c.texHeight) + 1) << AttrShift) - 1));
    Mask outside = L::MNone();
    int n = 0, runs = 0;
    int64_t lineAt = row0 * int64_t(c.targetWidth) + col0;
    for (int64_t row = 0; row < height; ++row, lineAt += c.targetWidth)
    {
        Int f0 = side[0].row, f1 = side[1].row, f2 = side[2].row, f3 = side[3].row, fd = diagonal.row;
        Int uA = u1.row, vA = v1.row, uB = u2.row, vB = v2.row;
        for (int64_t col = 0; col < width; col += L::Lanes)
        {
            Mask covered = L::Below(width - col);
            covered = L::NotNegative(covered, f0);
            covered = L::NotNegative(covered, f1);
            covered = L::NotNegative(covered, f2);
            covered = L::NotNegative(covered, f3);
            Int u = uA, v = vA;
            if constexpr (Two)
            {
                const Mask first = L::NotNegative(fd);
                u = L::Select(first, uA, uB);
                v = L::Select(first, vA, vB);
            }
            const Mask inside = L::AtMost(L::AtMost(covered, u, uLast), v, vLast);
            outside = L::MOr(outside, L::MAndNot(inside, covered));
            const Int pixels = L::MaskLoad(c.target + lineAt + col, covered);
            L::CompressStore(batch.u + n, covered, u);
            L::CompressStore(batch.v + n, covered, v);
            L::CompressStore(batch.pixels + n, covered, pixels);
            const unsigned bits = L::MBits(covered);
            batch.runAt[runs] = int32_t(lineAt + col);
            batch.runMask[runs] = uint16_t(bits);
            runs += bits != 0;
            n += __builtin_popcount(bits);
            f0 = L::IAdd(f0, side[0].across);
            f1 = L::IAdd(f1, side[1].across);
            f2 = L::IAdd(f2, side[2].across);
            f3 = L::IAdd(f3, side[3].across);
            uA = L::IAdd(uA, u1.across);
            vA = L::IAdd(vA, v1.across);
            if constexpr (Two)
            {
                fd = L::IAdd(fd, diagonal.across);
                uB = L::IAdd(uB, u2.across);
                vB = L::IAdd(vB, v2.across);
            }
        }
        for (AffineLanes<L>* lane : {&side[0], &side[1], &side[2], &side[3], &u1, &v1})
            lane->row = L::IAdd(lane->row, lane->down);
        if constexpr (Two)
            for (AffineLanes<L>* lane : {&diagonal, &u2, &v2})
                lane->row = L::IAdd(lane->row, lane->down);
    }
    if (L::MAny(outside))
        return false;
    batch.count = n;
    batch.runs = runs;
    return true;
}

template <class L>
KernelEntry bool ListQuadEntry(const Context& c, const QuadValues& q, bool two, int64_t col0, int64_t row0,
                               int64_t width, int64_t height, PixelBatch& batch)
{
    return two ? ListQuad<L, true>(c, q, col0, row0, width, height, batch)
               : ListQuad<L, false>(c, q, col0, row0, width, height, batch);
}

// ToFixedDirect on the four corners of a quad at once, one corner a 64-bit lane: the same operations
// on each. Within the guard band positions in sub-pixels fit 32 bits; the other values are rounded to
// the nearest integer (halves to even, as the conversion does) by adding 1.5 * 2^52, exact below
// 2^51. A NaN lane is masked to zero before the clamps, as Sanitize does.
template <class L> KernelFn __m256d CornerLanes(float a, float b, float c, float d)
{
    return _mm256_cvtps_pd(_mm_setr_ps(a, b, c, d));
}

template <class L> KernelFn __m256d ZeroNaN(__m256d value)
{
    return _mm256_andnot_pd(_mm256_cmp_pd(value, value, _CMP_UNORD_Q), value);
}

template <class L> KernelFn __m256i RoundLanes(__m256d value)
{
    const __m256d magic = _mm256_set1_pd(6755399441055744.0);
    return _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(value, magic)), _mm256_castpd_si256(magic));
}

template <class L>
KernelEntry void ToFixedQuad(const SpriteVertex* const* corners, uint32_t texWidth, uint32_t texHeight,
                             FixedVertex* f)
{
    const SpriteVertex &a = *corners[0], &b = *corners[1], &c = *corners[2], &d = *corners[3];
    const __m256d limit = _mm256_set1_pd(TexelLimit), one = _mm256_set1_pd(double(AttrOne));
    const __m256d u =
        ZeroNaN<L>(_mm256_mul_pd(CornerLanes<L>(a.u, b.u, c.u, d.u), _mm256_set1_pd(double(texWidth))));
    const __m256d v =
        ZeroNaN<L>(_mm256_mul_pd(CornerLanes<L>(a.v, b.v, c.v, d.v), _mm256_set1_pd(double(texHeight))));
    const __m256d z =
        _mm256_max_pd(_mm256_min_pd(ZeroNaN<L>(CornerLanes<L>(a.z, b.z, c.z, d.z)), _mm256_set1_pd(1.0)),
                      _mm256_setzero_pd());
    alignas(32) int64_t uFixed[4], vFixed[4], zFixed[4];
    alignas(16) int32_t xFixed[4], yFixed[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(uFixed),
                       RoundLanes<L>(_mm256_mul_pd(_mm256_max_pd(_mm256_min_pd(u, limit), -limit), one)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(vFixed),
                       RoundLanes<L>(_mm256_mul_pd(_mm256_max_pd(_mm256_min_pd(v, limit), -limit), one)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(zFixed),
                       RoundLanes<L>(_mm256_mul_pd(_mm256_mul_pd(z, _mm256_set1_pd(65535.0)), one)));
    const __m256d sub = _mm256_set1_pd(256.0);
    _mm_store_si128(reinterpret_cast<__m128i*>(xFixed),
                    _mm256_cvtpd_epi32(_mm256_mul_pd(CornerLanes<L>(a.x, b.x, c.x, d.x), sub)));
    _mm_store_si128(reinterpret_cast<__m128i*>(yFixed),
                    _mm256_cvtpd_epi32(_mm256_mul_pd(CornerLanes<L>(a.y, b.y, c.y, d.y), sub)));
    for (int i = 0; i < 4; ++i)
    {
        const uint32_t colour = corners[i]->colour;
        f[i].x = xFixed[i];
        f[i].y = yFixed[i];
        f[i].at[AttrA] = int64_t((colour >> 24) & 0xFF) << AttrShift;
        f[i].at[AttrR] = int64_t((colour >> 16) & 0xFF) << AttrShift;
        f[i].at[AttrG] = int64_t((colour >> 8) & 0xFF) << AttrShift;
        f[i].at[AttrB] = int64_t(colour & 0xFF) << AttrShift;
        f[i].at[AttrU] = uFixed[i];
        f[i].at[AttrV] = vFixed[i];
        f[i].at[AttrZ] = zFixed[i];
    }
}
