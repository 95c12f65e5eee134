// A game-mode switch as the game makes it between levels: from the main menu to a level of the
// test content and back (leave the mode, fade and stop the sounds, close the modal screens,
// unload the level's resources, show the loading shield and draw it, enter the next mode and show
// the shield again). The engine and the game object run on the game's test content in the
// software device at 1024x768, presenting through SDL's offscreen driver. The anchor is opening
// and closing the same two screens straight through the screen manager in the same run, showing
// and drawing the loading shield where the switch does (before and after each screen opens): the
// same four frames a round trip on both sides. Goal: at most 3x the anchor, and under 100 ms a
// round trip. Medians over the repetitions. The four frames alone are measured too.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/SampleGame.h"
#include "engine/core/app/CommandLine.h"
#include "engine/runtime/EngineManager.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "game/spine/Core.h"
#include "game/spine/GameRegistrations.h"

namespace
{

using namespace TarnEngine;

// The game on the tests' content, copied into the game's own folder, at the menu.
struct Game : SampleGame
{
    Game()
        : SampleGame(std::filesystem::temp_directory_path() /
                     ("pellwood-bench-modes-" + std::to_string(getpid())))
    {
        std::filesystem::copy(PELLWOOD_SOURCE_DIR "/tests/data/game", folder / "content",
                              std::filesystem::copy_options::recursive);
        if (Start(folder / "content"))
            game->GetGameMgr().SwitchMode(0);
    }
};

Game& game()
{
    static Game shared;
    return shared;
}

void switchToLevelAndBack(benchmark::State& state)
{
    Game& g = game();
    if (!g.running)
    {
        state.SkipWithError("the game did not start on the test content");
        return;
    }
    GameMgr& modes = g.game->GetGameMgr();
    for (auto _ : state)
    {
        modes.SwitchMode(1);
        modes.SwitchMode(0);
    }
    if (modes.GetCurrentModeIndex() != 0)
        state.SkipWithError("the switch did not reach the menu");
}

void openTheSameScreens(benchmark::State& state)
{
    Game& g = game();
    if (!g.running)
    {
        state.SkipWithError("the game did not start on the test content");
        return;
    }
    ScreenMgr* screens = ScreenMgr::Get();
    Core& core = *g.game;
    // The menu the switches left open goes first.
    screens->CloseScreen(L"scr_mainmenu", true);
    screens->Update();
    for (auto _ : state)
    {
        core.ShowLoadingShield();
        screens->OpenScreen(L"scr_ispy", L"scr_ispy", false, false);
        core.ShowLoadingShield();
        screens->CloseScreen(L"scr_ispy", true);
        screens->Update();
        core.ShowLoadingShield();
        screens->OpenScreen(L"scr_mainmenu", L"scr_mainmenu", true, false);
        core.ShowLoadingShield();
        screens->CloseScreen(L"scr_mainmenu", true);
        screens->Update();
    }
}

// What the switch draws: the loading shield is drawn at once twice a switch, four frames a round trip.
void drawFourFrames(benchmark::State& state)
{
    Game& g = game();
    if (!g.running)
    {
        state.SkipWithError("the game did not start on the test content");
        return;
    }
    for (auto _ : state)
        for (int i = 0; i < 4; ++i)
            g.engine->DrawFrame();
}

class MedianReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> milliseconds;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("modes/switch_to_level_and_back", switchToLevelAndBack)
        ->Repetitions(9)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("modes/open_the_same_screens", openTheSameScreens)
        ->Repetitions(9)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("modes/draw_four_frames", drawFourFrames)
        ->Repetitions(9)
        ->Unit(benchmark::kMillisecond);
    int count = argc;
    benchmark::Initialize(&count, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto own = reporter.milliseconds.find("modes/switch_to_level_and_back");
    const auto anchor = reporter.milliseconds.find("modes/open_the_same_screens");
    const auto drawing = reporter.milliseconds.find("modes/draw_four_frames");
    if (drawing != reporter.milliseconds.end())
        std::printf("the four frames the loading shield draws (on both sides): %.3f ms\n", drawing->second);
    if (own != reporter.milliseconds.end() && anchor != reporter.milliseconds.end())
        std::printf("menu to a level and back: %.3f ms (goal < 100 ms); the same screens opened and closed, "
                    "with the same frames: %.3f ms; "
                    "ratio %.2fx (goal <= 3x)\n",
                    own->second, anchor->second, own->second / anchor->second);
    return 0;
}
