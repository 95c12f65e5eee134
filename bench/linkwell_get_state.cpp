// IConnection::GetState on the main thread while the connection's worker sits
// inside a transfer that the relay stalls, against its anchor: the same call on
// an idle connection. The game polls the state every frame, so a lock held
// across a transfer would stall frames for seconds; the 99th percentile of the
// call must stay within 2x the idle one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "RelayServer.h"
#include "linkwell/connection/Connection.h"
#include "linkwell/http/HttpClient.h"

namespace
{

using namespace std::chrono_literals;

// Smallest 99th percentile (nanoseconds) of each benchmark over its runs.
std::map<std::string, double> p99;

void measure(benchmark::State& state, linkwell::Connection* connection, const char* name)
{
    linkwell::FBString status;
    std::vector<double> samples;
    samples.reserve(1 << 20);
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(connection->GetState(&status));
        auto end = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::nano>(end - start).count());
    }
    if (samples.empty())
    {
        return;
    }
    std::size_t at = samples.size() * 99 / 100;
    std::nth_element(samples.begin(), samples.begin() + static_cast<long>(at), samples.end());
    double value = samples[at];
    state.counters["p99_ns"] = value;
    auto known = p99.find(name);
    if (known == p99.end() || value < known->second)
    {
        p99[name] = value;
    }
}

linkwell::Connection* connect(const std::string& url)
{
    linkwell::ConnectionParams params;
    params.version.Assign("0.1");
    params.serverUrl.Assign(url.c_str());
    return linkwell::Connection::Make(linkwell::HttpClient::Make(), params);
}

void GetStateDuringStalledTransfer(benchmark::State& state)
{
    relay::RelayServer relay;
    relay::ScriptedReply held = relay::ScriptedReply::Text("enabled=true");
    held.mode = relay::ScriptedReply::Mode::kHold;
    relay.Script("/Connect/Facebook/0.1/Initialize", {held});
    linkwell::Connection* connection = connect(relay.BaseUrl());
    if (connection == nullptr || !connection->Initialize(3) || !relay.WaitForRequests(1, 10000ms))
    {
        state.SkipWithError("the transfer did not start");
    }
    else
    {
        measure(state, connection, "stalled");
    }
    if (connection != nullptr)
    {
        connection->Destroy(linkwell::kDestroyFree);
    }
}
BENCHMARK(GetStateDuringStalledTransfer)->Iterations(1000000)->Repetitions(3);

// The anchor: the same call with the worker waiting for work.
void GetStateIdle(benchmark::State& state)
{
    relay::RelayServer relay;
    linkwell::Connection* connection = connect(relay.BaseUrl());
    if (connection == nullptr)
    {
        state.SkipWithError("no connection");
        return;
    }
    measure(state, connection, "idle");
    connection->Destroy(linkwell::kDestroyFree);
}
BENCHMARK(GetStateIdle)->Iterations(1000000)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    setenv("no_proxy", "127.0.0.1", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (p99.count("stalled") && p99.count("idle") && p99.at("idle") > 0.0)
    {
        std::printf("GetState 99th percentile: %.0f ns during a stalled transfer, %.0f ns idle; "
                    "stalled / idle: %.2fx (goal: at most 2x)\n",
                    p99.at("stalled"), p99.at("idle"), p99.at("stalled") / p99.at("idle"));
    }
    return 0;
}
