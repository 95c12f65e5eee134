// The blurer's capture per frame on the software device, for the 40-item level of the screen
// benchmark at blur sizes 256 x 192, 512 x 384 and 1024 x 768: the board rendered into the capture
// target, read back, blurred (radius 2) and written into the image's texture. The anchor is the
// board's own render into the same target, in the same run; the two are timed in alternating rounds
// (processor time, the fastest round of each), since the machine is shared and its load changes
// between two benchmarks run one after the other. Goal: the whole capture at most 1.3 times the
// render alone at every size. Also shown, to tell where the time goes: the render followed by a
// plain copy of the target into the texture (what any capture that reads back and uploads pays
// before it blurs), and, as Google benchmarks, the capture, the render, the blur from the target into
// the texture and the filter alone (radii 2 and 4, buffer to buffer in place).
//
// Measured on the shared 8-core build machine (AVX-512, so the 512-bit kernels; Release, gcc; three
// runs at load 10 to 13), alternating: 256 x 192 1.22x to 1.24x (0.167 ms), 512 x 384 1.20x to 1.21x
// (0.63 ms), 1024 x 768 1.64x (1.34 ms). At 1024 x 768 the render and a plain copy alone take 1.27x
// to 1.30x the render: the copy moves 3 MiB out of a target and into a texture that both outgrow the
// second-level cache, so no capture that reads back and uploads the whole target meets 1.3x there
// unless its blur costs no more than that copy; the filter's arithmetic alone, on an image that
// fits the cache, takes about 0.5 ns a pixel against the copy's 0.29 ns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

#include "bench/FastestRunReporter.h"
#include "bench/HiddenObjectScene.h"
#include "engine/graphics/filters/DiscBlur.h"
#include "game/hiddenobject/ISpyBoard.h"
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

// The blur image and its capture target at one size, made (and captured once) on first use.
struct Capture
{
    int width = 0;
    int height = 0;
    Instance_Image* image = nullptr;
    RefPtr<IRenderTarget> target;
    InstanceHandle board;
    Matrix3 matrix;

    bool Whole() { return SceneBlur::Capture(board, image, target, 2); }
    bool Render() { return RenderToTarget(*scene().renderer, target.Get(), board, &matrix); }
    // The read-back and upload without the blur: the target's rows copied into the texture.
    bool Copy()
    {
        void* bits = nullptr;
        int32_t pitch = 0;
        if (!target->Lock(&bits, &pitch, true))
            return false;
        const auto* source = static_cast<const uint8_t*>(bits);
        const bool written = image->WritePixelsInPlace(
            [&](uint8_t* pixels, int32_t imagePitch, uint32_t, uint32_t)
            {
                for (int y = 0; y < height; ++y)
                    std::memcpy(pixels + size_t(y) * size_t(imagePitch), source + size_t(y) * size_t(pitch),
                                size_t(width) * 4);
            });
        target->Unlock();
        return written;
    }
    // The blur from the target into the texture, without the render.
    bool Blur()
    {
        void* bits = nullptr;
        int32_t pitch = 0;
        if (!target->Lock(&bits, &pitch, true))
            return false;
        const auto* source = static_cast<const uint8_t*>(bits);
        bool blurred = false;
        image->WritePixelsInPlace(
            [&](uint8_t* pixels, int32_t imagePitch, uint32_t, uint32_t)
            {
                blurred = DiscBlur::BlurInto(source, size_t(pitch), pixels, size_t(imagePitch),
                                             uint32_t(width), uint32_t(height), 2);
            });
        target->Unlock();
        return blurred;
    }
};

Capture& captureFor(int width)
{
    static std::map<int, Capture> made;
    Capture& capture = made[width];
    if (!capture.image)
    {
        HiddenObjectBench::Scene& s = scene();
        const std::wstring name = L"bench_" + std::to_wstring(width);
        capture.width = width;
        capture.height = width * 3 / 4;
        capture.image = RObjectCast<Instance_Image>(
            InstanceOf(Instance_Movie::CreateChild(s.ui->GetRoot(), imageFor(width), name, nullptr)));
        HiddenObjectBench::require(capture.image != nullptr);
        capture.image->SetVisible(false);
        capture.board = s.screen->GetBoard()->handle;
        // The capture's own matrix: the 1024 x 768 screen onto the target.
        capture.matrix.m[0][0] = float(capture.width) / SceneBlur::ScreenWidth;
        capture.matrix.m[1][1] = float(capture.height) / SceneBlur::ScreenHeight;
        HiddenObjectBench::require(capture.Whole());
    }
    return capture;
}

void capture(benchmark::State& state)
{
    Capture& c = captureFor(int(state.range(0)));
    for (auto _ : state)
        HiddenObjectBench::require(c.Whole());
}

void render(benchmark::State& state)
{
    Capture& c = captureFor(int(state.range(0)));
    for (auto _ : state)
        HiddenObjectBench::require(c.Render());
}

void blurIntoImage(benchmark::State& state)
{
    Capture& c = captureFor(int(state.range(0)));
    for (auto _ : state)
        HiddenObjectBench::require(c.Blur());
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

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The render alone, the whole capture, and the render with the plain copy, in rounds that alternate
// them: the fastest round of each, in seconds a frame.
struct Rounds
{
    double render = 1e30;
    double capture = 1e30;
    double renderAndCopy = 1e30;
};

Rounds alternate(Capture& c, int rounds, int framesPerRound)
{
    Rounds best;
    for (int round = 0; round < rounds; ++round)
        for (double* kind : {&best.render, &best.capture, &best.renderAndCopy})
        {
            const double start = threadSeconds();
            for (int i = 0; i < framesPerRound; ++i)
                HiddenObjectBench::require(kind == &best.render    ? c.Render()
                                           : kind == &best.capture ? c.Whole()
                                                                   : c.Render() && c.Copy());
            *kind = std::min(*kind, (threadSeconds() - start) / framesPerRound);
        }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    scene();
    for (int width : {256, 512, 1024})
    {
        const std::string size = std::to_string(width);
        benchmark::RegisterBenchmark(("blur/capture/" + size).c_str(), capture)
            ->Arg(width)
            ->Repetitions(5)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("blur/render_anchor/" + size).c_str(), render)
            ->Arg(width)
            ->Repetitions(5)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("blur/blur_into_image/" + size).c_str(), blurIntoImage)
            ->Arg(width)
            ->Repetitions(5)
            ->Unit(benchmark::kMicrosecond);
        for (int radius : {2, 4})
            benchmark::RegisterBenchmark(("blur/filter_r" + std::to_string(radius) + "/" + size).c_str(),
                                         filter)
                ->Args({width, radius})
                ->Repetitions(5)
                ->Unit(benchmark::kMicrosecond);
    }
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("vector kernels of the filter: %u bits\n", DiscBlur::GetVectorBits());
    for (int width : {256, 512, 1024})
    {
        const std::string size = std::to_string(width);
        // Microseconds, the benchmarks' unit.
        const double rendered = reporter.nanoseconds["blur/render_anchor/" + size];
        if (rendered > 0)
            std::printf(
                "%d x %d, one after the other: capture %.3f ms = %.2fx the render alone (%.3f ms); the "
                "blur from the target into the texture %.2fx, the filter alone %.2fx\n",
                width, width * 3 / 4, reporter.nanoseconds["blur/capture/" + size] / 1e3,
                reporter.nanoseconds["blur/capture/" + size] / rendered, rendered / 1e3,
                reporter.nanoseconds["blur/blur_into_image/" + size] / rendered,
                reporter.nanoseconds["blur/filter_r2/" + size] / rendered);
    }
    for (int width : {256, 512, 1024})
    {
        // About 10 ms a round.
        const int frames = width == 256 ? 60 : width == 512 ? 16 : 10;
        const Rounds best = alternate(captureFor(width), 40, frames);
        std::printf(
            "%d x %d, alternating over 40 rounds of %d frames: capture (render, read-back, blur, upload) "
            "%.3f ms = %.2fx the render alone (%.3f ms) (goal <= 1.3x); the render and a plain copy into "
            "the texture %.2fx\n",
            width, width * 3 / 4, frames, best.capture * 1e3, best.capture / best.render, best.render * 1e3,
            best.renderAndCopy / best.render);
    }
    return 0;
}
