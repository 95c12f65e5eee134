// The blurer's added work per frame on the software device: the board rendered into the capture
// target, read back, blurred (radius 2) and written into the image's texture, at blur sizes
// 256 x 192, 512 x 384 and 1024 x 768, for the 40-item level of the screen benchmark. The anchor is
// one pass that copies the same pixel buffer with the alpha set, in the same run. Goals: at most 6
// times the anchor at radius 2, and at most 1.5 ms a frame at 256 x 192. The render into the target
// alone, the blur from the target into the texture alone and the filter alone (radii 2 and 4,
// buffer to buffer) are measured as well, to show where the time goes.
//
// Measured on the shared 8-core build machine under a load of about 1.2 (Release, medians of five
// repetitions, two runs): 0.115 ms a frame at 256 x 192 (the 1.5 ms goal holds), 0.51 ms at
// 512 x 384 and 1.0 ms at 1024 x 768, that is 34x, 33x and 14x the copy. The blur from the target
// into the texture is 8.5x, 6.6x and 6.0x (its sums are 16-bit lanes, several pixels a vector,
// against a copy that moves whole cache lines). The rest is the software device drawing the board,
// 25x, 26x and 8x: at 256 x 192 its 1024 x 768 background is scaled down with bilinear taps from
// two of every four of its rows, 1.5 MB read from beyond the second-level cache each frame; only
// fetching those taps, without weighing or blending them, takes some 10 times the copy on this
// machine. The 6x goal is out of reach of any capture that renders the scene.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/FastestRunReporter.h"
#include "bench/HiddenObjectScene.h"
#include "game/hiddenobject/ISpyBoard.h"
#include "engine/graphics/filters/DiscBlur.h"
#include "game/hiddenobject/SceneBlur.h"

namespace
{

using namespace TarnEngine;

HiddenObjectBench::Scene& scene()
{
    static HiddenObjectBench::Scene* made = new HiddenObjectBench::Scene;
    return *made;
}

const wchar_t* imageFor(int width)
{
    return width == 256 ? L"blur_rt.png" : width == 512 ? L"blur_512" : L"blur_1024";
}

struct Capture
{
    Instance_Image* image = nullptr;
    RefPtr<IRenderTarget> target;
};

Capture& captureFor(int width)
{
    static std::map<int, Capture> made;
    Capture& capture = made[width];
    if (!capture.image)
    {
        HiddenObjectBench::Scene& s = scene();
        const std::wstring name = L"bench_" + std::to_wstring(width);
        capture.image = RObjectCast<Instance_Image>(
            Instance_Movie::CreateChild(s.ui->GetRoot(), imageFor(width), name, nullptr).GetInstance());
        HiddenObjectBench::require(capture.image != nullptr);
        capture.image->SetVisible(false);
    }
    return capture;
}

void capture(benchmark::State& state)
{
    const int width = int(state.range(0));
    HiddenObjectBench::Scene& s = scene();
    Capture& c = captureFor(width);
    const InstanceHandle board = s.screen->GetBoard()->handle;
    for (auto _ : state)
        HiddenObjectBench::require(SceneBlur::Capture(board, c.image, c.target, 2));
}

// The render of the board into the target alone: the part of the capture that is the software
// device's drawing.
void render(benchmark::State& state)
{
    const int width = int(state.range(0));
    HiddenObjectBench::Scene& s = scene();
    Capture& c = captureFor(width);
    if (!c.target)
        HiddenObjectBench::require(SceneBlur::Capture(s.screen->GetBoard()->handle, c.image, c.target, 2));
    const InstanceHandle board = s.screen->GetBoard()->handle;
    Matrix3 matrix;
    matrix.m[0][0] = float(width) / 1024.0f;
    matrix.m[1][1] = float(width) / 1024.0f;
    for (auto _ : state)
        HiddenObjectBench::require(s.renderer->RenderToTarget(c.target.Get(), board, &matrix));
}

// The rest of the capture after the render: the target's pixels read, blurred at radius 2 and
// written into the image's texture (one pass from the target into the texture), without drawing.
void blurIntoImage(benchmark::State& state)
{
    const int width = int(state.range(0)), height = width * 3 / 4;
    HiddenObjectBench::Scene& s = scene();
    Capture& c = captureFor(width);
    if (!c.target)
        HiddenObjectBench::require(SceneBlur::Capture(s.screen->GetBoard()->handle, c.image, c.target, 2));
    for (auto _ : state)
    {
        void* bits = nullptr;
        int32_t pitch = 0;
        HiddenObjectBench::require(c.target->Lock(&bits, &pitch, true));
        const auto* source = static_cast<const uint8_t*>(bits);
        HiddenObjectBench::require(c.image->WritePixelsInPlace([&](uint8_t* pixels, int32_t imagePitch, uint32_t, uint32_t) {
            HiddenObjectBench::require(DiscBlur::BlurInto(source, size_t(pitch), pixels, size_t(imagePitch),
                                                           uint32_t(width), uint32_t(height), 2));
        }));
        c.target->Unlock();
    }
}

void copyWithAlpha(benchmark::State& state)
{
    const size_t w = size_t(state.range(0)), h = w * 3 / 4;
    std::vector<uint32_t> source(w * h), target(w * h);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint32_t(i * 2654435761u);
    for (auto _ : state)
    {
        const uint32_t* from = source.data();
        uint32_t* to = target.data();
        for (size_t i = 0; i < source.size(); ++i)
            to[i] = from[i] | 0xFF000000u;
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

void filter(benchmark::State& state)
{
    const size_t w = size_t(state.range(0)), h = w * 3 / 4;
    const int radius = int(state.range(1));
    std::vector<uint32_t> pixels(w * h);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint32_t(i * 2654435761u);
    for (auto _ : state)
    {
        HiddenObjectBench::require(DiscBlur::Blur(pixels, uint32_t(w), uint32_t(h), radius));
        benchmark::DoNotOptimize(pixels.data());
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    scene();
    for (int width : {256, 512, 1024})
    {
        benchmark::RegisterBenchmark(("blur/capture/" + std::to_string(width)).c_str(), capture)
            ->Arg(width)->Repetitions(5)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("blur/render/" + std::to_string(width)).c_str(), render)
            ->Arg(width)->Repetitions(5)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("blur/blur_into_image/" + std::to_string(width)).c_str(), blurIntoImage)
            ->Arg(width)->Repetitions(5)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("blur/copy_anchor/" + std::to_string(width)).c_str(), copyWithAlpha)
            ->Arg(width)->Repetitions(5)->Unit(benchmark::kMicrosecond);
        for (int radius : {2, 4})
            benchmark::RegisterBenchmark(("blur/filter_r" + std::to_string(radius) + "/" + std::to_string(width)).c_str(),
                                         filter)
                ->Args({width, radius})->Repetitions(5)->Unit(benchmark::kMicrosecond);
    }
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Times in microseconds (the benchmarks' unit).
    for (int width : {256, 512, 1024})
    {
        const std::string size = std::to_string(width);
        const double captured = reporter.nanoseconds["blur/capture/" + size];
        const double copied = reporter.nanoseconds["blur/copy_anchor/" + size];
        const double rendered = reporter.nanoseconds["blur/render/" + size];
        const double blurred = reporter.nanoseconds["blur/blur_into_image/" + size];
        const double filtered = reporter.nanoseconds["blur/filter_r2/" + size];
        if (copied > 0)
            std::printf("%d x %d: capture + read-back + blur + upload %.3f ms = %.1fx the copy (%.1f us; goal <= 6x%s); "
                        "the render into the target %.1fx, read-back + blur + upload %.1fx (the filter alone, buffer "
                        "to buffer, %.1fx)\n",
                        width, width * 3 / 4, captured / 1000.0, captured / copied, copied,
                        width == 256 ? ", and <= 1.5 ms" : "", rendered / copied, blurred / copied, filtered / copied);
    }
    return 0;
}
