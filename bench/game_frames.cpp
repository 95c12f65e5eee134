// Frames of the sample game as the program shows them: the engine started on sample/ with the game
// object and a profile, in the software device at 1024x768 presenting through SDL's offscreen
// driver; a frame is the display tree's update with a 60th of a second, the screen manager's and
// the sound manager's steps, and the drawing of the frame (device begin, the user interface's draw,
// the renderer's flush, present). Measured: the main menu's frame, the attic level's frame with the
// pointer still and with it moving over the scene (one move a frame), the same level paused (its
// blurred capture on screen), and the switch from the menu to the level's first frame; at the end
// the process's peak memory after menu, level and menu again. The anchor is the same engine's frame
// with the tree hidden: clearing and presenting 1024x768 and walking an invisible root, which every
// frame pays whatever the scene. Goals: a level frame with the pointer moving at most 4 ms, the
// switch to the level under 300 ms. scripts/game-figures.sh runs it beside the start and idle figures.
// Recorded (Release, gcc, a shared 8-core machine, fastest of 5 in processor time; six runs at load
// 10-25): menu 2.0-2.7 ms, level 2.6-3.7 ms, level with the pointer moving 2.4-3.7 ms (once 4.45 ms
// at load 24), paused level 5.5-6.7 ms, empty 0.58-0.92 ms; menu to level 35-51 ms; peak 45-46 MiB.
// Nearly all of a level frame is the software device: the raster 57%, the present 15%, the clear
// 4%; the game's update, the hit list and the hover passes together under 3%.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/FastestRunReporter.h"
#include "bench/SampleGame.h"
#include "engine/core/app/CommandLine.h"
#include "engine/media/sound/ISoundManager.h"
#include "engine/runtime/EngineManager.h"
#include "engine/scene/display/movie/Instance_Movie.h"
#include "engine/scene/script/LuaBinding.h"
#include "engine/scene/script/LuaMgr.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "engine/scene/ui/UserInterface.h"
#include "game/spine/Core.h"
#include "game/spine/GameRegistrations.h"

namespace
{

using namespace TarnEngine;

constexpr float kFrameSeconds = 1.0f / 60.0f;

struct Scene : SampleGame
{
    Scene()
        : SampleGame(std::filesystem::temp_directory_path() / ("pellwood-bench-" + std::to_string(getpid())))
    {
        if (!Start(Sample()))
            return;
        MakeBenchPlayer();
        // The loading shield and the menu's first moments are over.
        for (int i = 0; i < 60; ++i)
            Frame();
    }

    void Menu()
    {
        game->GetGameMgr().SwitchMode(0);
        for (int i = 0; i < 30; ++i)
            Frame();
    }

    void Level()
    {
        game->GetGameMgr().EnterGame();
        for (int i = 0; i < 30; ++i)
            Frame();
    }

    // The pointer moved as a player's hand sweeps the scene: one move a frame, about 12 pixels
    // long, over the board's items, the item list and the buttons, the same path in every run.
    void MovePointer()
    {
        pointerPhase += 0.012f;
        const int x = int(512.0f + 490.0f * std::sin(pointerPhase * 1.3f));
        const int y = int(384.0f + 370.0f * std::sin(pointerPhase * 1.7f + 0.5f));
        if (UserInterface* ui = engine->GetUserInterface())
            ui->OnMouseMove(x, y);
    }
    float pointerPhase = 0.0f;

    Instance_Movie* Root() const
    {
        UserInterface* ui = engine->GetUserInterface();
        return ui ? ui->GetRoot() : nullptr;
    }

    void Frame()
    {
        if (Instance_Movie* root = Root())
            root->Update(kFrameSeconds);
        if (ScreenMgr* screens = ScreenMgr::Get())
            screens->Update();
        if (ISoundManager* sounds = engine->GetSoundManager())
            sounds->Update();
        engine->DrawFrame();
    }
};

// Made on first use and ended by main before the program's statics go: the game's level reports
// keep a stack that is made on first use too, and must outlive the engine's shutdown.
std::unique_ptr<Scene>& sharedScene()
{
    static std::unique_ptr<Scene> shared;
    return shared;
}

Scene& scene()
{
    if (!sharedScene())
        sharedScene() = std::make_unique<Scene>();
    return *sharedScene();
}

bool ready(benchmark::State& state)
{
    if (!scene().running)
        state.SkipWithError("the engine did not start on the sample");
    return scene().running;
}

void menuFrame(benchmark::State& state)
{
    if (!ready(state))
        return;
    Scene& s = scene();
    s.Menu();
    for (auto _ : state)
        s.Frame();
}

void levelFrame(benchmark::State& state)
{
    if (!ready(state))
        return;
    Scene& s = scene();
    s.Level();
    for (auto _ : state)
        s.Frame();
}

// The level's frame with the pointer moving over it: the hit list, the hover passes and whatever
// the game does for the entries, items and buttons under the pointer.
void levelFramePointer(benchmark::State& state)
{
    if (!ready(state))
        return;
    Scene& s = scene();
    s.Level();
    for (auto _ : state)
    {
        s.MovePointer();
        s.Frame();
    }
    // At rest in the corner again, where the other frames have it.
    s.engine->GetUserInterface()->OnMouseMove(0, 0);
}

// The level while the game is paused: the pause movie over the blurred capture of the scene.
void pausedLevelFrame(benchmark::State& state)
{
    if (!ready(state))
        return;
    Scene& s = scene();
    s.Level();
    s.game->SetPaused(true);
    for (auto _ : state)
        s.Frame();
    s.game->SetPaused(false);
}

// From the menu to the level's first frame: the mode switch (loading the level's library, opening
// and setting up the screen) and one frame.
void menuToLevel(benchmark::State& state)
{
    if (!ready(state))
        return;
    Scene& s = scene();
    for (auto _ : state)
    {
        state.PauseTiming();
        s.Menu();
        state.ResumeTiming();
        s.game->GetGameMgr().EnterGame();
        s.Frame();
        s.Frame();
    }
}

void emptyFrame(benchmark::State& state)
{
    if (!ready(state))
        return;
    Scene& s = scene();
    s.Root()->SetVisible(false);
    for (auto _ : state)
        s.Frame();
    s.Root()->SetVisible(true);
}

} // namespace

int main(int argc, char** argv)
{
    for (auto [name, function] :
         {std::pair{"game/menu_frame", &menuFrame}, std::pair{"game/level_frame", &levelFrame},
          std::pair{"game/level_frame_pointer", &levelFramePointer},
          std::pair{"game/paused_level_frame", &pausedLevelFrame},
          std::pair{"game/empty_frame", &emptyFrame}})
        benchmark::RegisterBenchmark(name, function)->Repetitions(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("game/menu_to_level", menuToLevel)
        ->Repetitions(3)
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    int count = argc;
    benchmark::Initialize(&count, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Back to the menu after the level: the peak of the process holds the engine, the game, the
    // menu and the level with its library.
    if (sharedScene() && sharedScene()->running)
        sharedScene()->Menu();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    sharedScene().reset();
    std::printf("peak memory of the bench process after menu -> level -> menu: %.1f MiB\n",
                double(usage.ru_maxrss) / 1024.0);
    // The reporter keeps each run's time in the benchmark's own unit, milliseconds here.
    const auto anchor = reporter.nanoseconds.find("game/empty_frame");
    if (anchor == reporter.nanoseconds.end())
        return 0;
    for (const char* name :
         {"game/menu_frame", "game/level_frame", "game/level_frame_pointer", "game/paused_level_frame"})
        if (const auto own = reporter.nanoseconds.find(name); own != reporter.nanoseconds.end())
            std::printf(
                "%s at 1024x768: %.3f ms a frame (goal for the level <= 4 ms); the empty frame %.3f ms; "
                "ratio %.1fx\n",
                name, own->second, anchor->second, own->second / anchor->second);
    if (const auto own = reporter.nanoseconds.find("game/menu_to_level"); own != reporter.nanoseconds.end())
        std::printf("menu to the level's first frame: %.1f ms (goal < 300 ms); %.0f empty frames\n",
                    own->second, own->second / anchor->second);
    return 0;
}
