// The dispatch table of one register width `L`: the pickers turn what holds for a whole triangle
// (blend, modulation, visible alpha test, how texels are taken) into the kernel built for it.
// Included by RasterKernels*.cpp after the kernels.

template <BlendMode Mode> using ModeConstant = std::integral_constant<BlendMode, Mode>;

// Calls `f` with the blend mode as a constant.
template <class F> auto ByMode(BlendMode mode, F&& f)
{
    switch (mode)
    {
    case BlendMode::Replace:
        return f(ModeConstant<BlendMode::Replace>{});
    case BlendMode::Over:
        return f(ModeConstant<BlendMode::Over>{});
    case BlendMode::Add:
        return f(ModeConstant<BlendMode::Add>{});
    default:
        return f(ModeConstant<BlendMode::General>{});
    }
}

// Calls `f` with the two flags as constants.
template <class F> auto ByFlags(bool a, bool b, F&& f)
{
    using Yes = std::true_type;
    using No = std::false_type;
    if (a)
        return b ? f(Yes{}, Yes{}) : f(Yes{}, No{});
    return b ? f(No{}, Yes{}) : f(No{}, No{});
}

template <class L> CombineFn PickCombine(const PipelineState& s, const FastSetup& f)
{
    return ByMode(f.mode,
                  [&](auto mode) -> CombineFn
                  {
                      constexpr BlendMode Mode = decltype(mode)::value;
                      return ByFlags(AlphaTestIsVisible(s, Mode), f.fromTexture && f.constant != 0xFFFFFFFF,
                                     [&](auto test, auto modulate) -> CombineFn
                                     {
                                         constexpr bool Test = decltype(test)::value;
                                         constexpr bool Modulate = decltype(modulate)::value;
                                         if (!f.fromTexture)
                                             return &CombineRun<L, Mode, false, Test, false>;
                                         return &CombineRun<L, Mode, Modulate, Test, true>;
                                     });
                  });
}

template <class L> CombineDepthFn PickCombineDepth(BlendMode mode, bool modulate)
{
    return ByMode(mode,
                  [&](auto m) -> CombineDepthFn
                  {
                      constexpr BlendMode Mode = decltype(m)::value;
                      return modulate ? &CombineDepthRun<L, Mode, true> : &CombineDepthRun<L, Mode, false>;
                  });
}

template <class L> SampledFn PickRows(RowKind kind, const PipelineState& s, BlendMode mode, uint32_t constant)
{
    return ByMode(mode,
                  [&](auto m) -> SampledFn
                  {
                      constexpr BlendMode Mode = decltype(m)::value;
                      return ByFlags(constant != 0xFFFFFFFF, AlphaTestIsVisible(s, Mode),
                                     [&](auto modulate, auto test) -> SampledFn
                                     {
                                         constexpr bool Modulate = decltype(modulate)::value;
                                         constexpr bool Test = decltype(test)::value;
                                         switch (kind)
                                         {
                                         case RowKind::Point:
                                             return &RunRows<L, &SampledRun<L, false, Mode, Modulate, Test>>;
                                         case RowKind::Clamped:
                                             return &RunRows<L, &SampledRun<L, true, Mode, Modulate, Test>>;
                                         case RowKind::Bordered:
                                             return &BorderedRows<L, Mode, Modulate, Test>;
                                         default:
                                             return &RunRows<L, &DirectRun<L, Mode, Modulate, Test>>;
                                         }
                                     });
                  });
}

template <class L> BatchFn PickBatch(BlendMode mode, uint32_t constant)
{
    return ByMode(mode,
                  [&](auto m) -> BatchFn
                  {
                      constexpr BlendMode Mode = decltype(m)::value;
                      return constant != 0xFFFFFFFF ? &DrawBatch<L, Mode, true> : &DrawBatch<L, Mode, false>;
                  });
}

template <class L> constexpr KernelTable MakeKernelTable()
{
    KernelTable table{};
    table.bits = L::Bits;
    table.pickCombine = &PickCombine<L>;
    table.pickCombineDepth = &PickCombineDepth<L>;
    table.pickRows = &PickRows<L>;
    table.levelRow = &LevelRow<L>;
    table.clampedRow = &ClampedRow<L>;
    if constexpr (L::Lists)
    {
        table.listQuad = &ListQuadEntry<L>;
        table.pickBatch = &PickBatch<L>;
        table.toFixedQuad = &ToFixedQuad<L>;
    }
    return table;
}
