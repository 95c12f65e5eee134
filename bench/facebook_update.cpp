// FaceBook::Update while the connection rests in state 7 (waiting for a log-in) with a 60-character
// status address, the frame-by-frame cost of the social-network feature in that state. Anchor: an
// uncontended mutex lock and unlock around a 64-byte copy, which is what reading the connection's
// state must cost at least. Goal: at most 10x the anchor; a page allocation per frame (reading the
// status into a new boundary string) would be far above it. The connection is the tests' fake, which
// copies the status under a lock as the library does.
#include "bench/FastestRunReporter.h"
#include "tests/game/social/FakeLinkwell.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace
{

using namespace FakeLinkwell;

const char kAddress[] = "http://relay.example.invalid/login?session=0123456789abcdef0";
static_assert(sizeof kAddress - 1 == 60, "a 60-character address");

void FaceBookUpdateInStateSeven(benchmark::State& state)
{
    Record record;
    g_record = &record;
    World world;
    {
        FaceBook social(std::make_unique<Host>(world), std::make_unique<Display>(world));
        if (!social.Init(3))
        {
            state.SkipWithError("no object");
            g_record = nullptr;
            return;
        }
        social.LoadProfile();
        // The first poll of state 7 opens the (fake) log-in window; later ones see no change.
        record.state = linkwell::eNotAllowed;
        record.status = kAddress;
        record.lastAddress = "http://h/cancelled";
        social.Update();
        record.lastAddress.clear();
        // Stopped after a log-in without a user id: restart so that polling goes on in state 7.
        social.Restart();
        social.Update();
        for (auto _ : state)
            social.Update();
    }
    g_record = nullptr;
}
BENCHMARK(FaceBookUpdateInStateSeven)->Repetitions(5);

void MutexLockAndCopy(benchmark::State& state)
{
    std::mutex lock;
    char from[64];
    char to[64];
    std::memset(from, 'a', sizeof from);
    for (auto _ : state)
    {
        std::lock_guard<std::mutex> hold(lock);
        benchmark::DoNotOptimize(from);
        std::memcpy(to, from, sizeof to);
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MutexLockAndCopy)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto own = reporter.nanoseconds.find("FaceBookUpdateInStateSeven");
    const auto anchor = reporter.nanoseconds.find("MutexLockAndCopy");
    if (own != reporter.nanoseconds.end() && anchor != reporter.nanoseconds.end() && anchor->second > 0.0)
        std::printf(
            "FaceBook::Update in state 7 / mutex lock, unlock and 64-byte copy: %.2fx (goal <= 10x)\n",
            own->second / anchor->second);
    return 0;
}
