// The attic level's frame in which the player finds an item, which the sample saves at once (the
// profile file written with its backup, read back and flushed to disk with fsync), against the
// plain level frame in the same run. The engine is started on sample/ with the game object and a
// profile, as in game_frames.cpp; a find is a real click (pointer moved, button pressed and
// released over the next item still to find), then the frame. Figures: the plain frame (the
// anchor); the frame with a find and the sample's save turned off (what the find itself costs);
// the frame with a find as the game plays it, in which the game thread copies the profile and
// hands it to the profile writer's thread; the same frame waiting until the file is on disk, which
// is what the frame cost when the file was written in it; and the save call alone (the game
// thread's part of a save, without find or frame). Wall-clock times, since a save waits for the
// disk; each with its percentiles and slowest frame, which is what a player sees drop, and the
// count of frames over 1/60 s. The saved games are made in the folder named by PELLWOOD_BENCH_DISK
// (default: the system's temporary folder); its file system is printed, and a memory file system
// is flagged, since its fsync costs nothing.
// Recorded (Release, gcc, ext4 on a shared 8-core machine, medians of 5 x 30 frames; three runs at
// load 11-13): plain 1.97-2.25 ms; find not saved 2.08-2.19 ms; find saved 2.69-2.90 ms (1.2-1.5x
// the plain frame, slowest 5.0-5.6 ms, none of 450 over 16.7 ms); the same find with the frame
// waiting for the disk, as before the writer thread, 3.3-6.8 ms (1.6-3.0x, slowest 75-109 ms, 16 of
// 450 over 16.7 ms); the save call 0.34-0.49 ms. At load 15 the find saved was 3.7 ms (slowest 11.8
// ms) and with the wait 11.5 ms (slowest 120 ms, 12 of 150 over 16.7 ms).
#include <benchmark/benchmark.h>

#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "bench/SampleGame.h"
#include "engine/core/app/CommandLine.h"
#include "engine/core/xml/XmlNode.h"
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
using Clock = std::chrono::steady_clock;

constexpr float kFrameSeconds = 1.0f / 60.0f;
constexpr double kSixtyHertzMs = 1000.0 / 60.0;

std::filesystem::path benchBase()
{
    if (const char* disk = std::getenv("PELLWOOD_BENCH_DISK"); disk && *disk)
        return disk;
    return std::filesystem::temp_directory_path();
}

std::string fileSystemOf(const std::filesystem::path& folder)
{
    struct statfs info
    {
    };
    if (statfs(folder.c_str(), &info) != 0)
        return "unknown";
    switch (static_cast<unsigned long>(info.f_type))
    {
    case 0xEF53:
        return "ext4";
    case 0x58465342:
        return "xfs";
    case 0x9123683E:
        return "btrfs";
    case 0x01021994:
        return "tmpfs (memory: its fsync costs nothing)";
    case 0x794C7630:
        return "overlayfs";
    default:
        char text[32];
        std::snprintf(text, sizeof text, "type 0x%lx", static_cast<unsigned long>(info.f_type));
        return text;
    }
}

struct Point
{
    int x = 0, y = 0;
};

struct Scene : SampleGame
{
    std::map<std::string, Point> points;

    Scene() : SampleGame(benchBase() / ("pellwood-bench-save-" + std::to_string(getpid())))
    {
        std::ifstream manifest(PELLWOOD_SOURCE_DIR "/sample/clickpoints.txt");
        for (std::string line; std::getline(manifest, line);)
        {
            std::istringstream fields(line);
            std::string name;
            Point at;
            if (line.empty() || line[0] == '#' || !(fields >> name >> at.x >> at.y))
                continue;
            points[name] = at;
        }
        // The offscreen window never has the focus, which would pause the game.
        CoreContext environment;
        environment.isForeground = [] { return true; };
        if (!Start(Sample(), environment))
            return;
        MakeBenchPlayer();
        for (int i = 0; i < 60; ++i)
            Frame();
    }

    std::string Ask(const std::string& expression)
    {
        LuaMgr* scripts = LuaMgr::Get();
        if (!scripts || !scripts->LoadScriptText("return " + expression))
            return std::string();
        lua_State* state = scripts->GetState();
        if (!LuaPCall(state, 0, 1))
            return std::string();
        const char* text = lua_tostring(state, -1);
        std::string answer = text ? text : "";
        lua_pop(state, 1);
        return answer;
    }

    void Frame()
    {
        if (UserInterface* ui = engine->GetUserInterface())
            if (Instance_Movie* root = ui->GetRoot())
                root->Update(kFrameSeconds);
        game->Update();
        if (ScreenMgr* screens = ScreenMgr::Get())
            screens->Update();
        if (ISoundManager* sounds = engine->GetSoundManager())
            sounds->Update();
        engine->DrawFrame();
    }

    // The level afresh, every item to find again: the saved level is forgotten first.
    void FreshLevel()
    {
        game->GetGameMgr().SwitchMode(0);
        if (XmlNode* profile = game->GetProfileStore().FindCurrentProfile())
            for (size_t i = 0; i < profile->children.size(); ++i)
                if (profile->children[i]->GetName() == L"ISPY_STATE")
                    profile->RemoveChild(i--);
        game->GetGameMgr().EnterGame();
        for (int i = 0; i < 40; ++i)
            Frame();
    }

    // The next item to find, or empty when the list holds none (a fresh level is needed).
    std::string NextItem() { return Ask("Game.FirstActiveItem and Game.FirstActiveItem() or ''"); }

    // A click on the item, as the player's hand makes it.
    void Click(const std::string& item)
    {
        const auto at = points.find(item);
        UserInterface* ui = engine->GetUserInterface();
        if (at == points.end() || !ui)
            return;
        ui->OnMouseMove(at->second.x, at->second.y);
        ui->OnMouseDown(0, 0, 0);
        ui->OnMouseUp(0, 0, 0);
    }

    // Until the profile writer has nothing left to write.
    void SavesDone() { game->GetProfileStore().FinishSaving(); }
};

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

// Every frame's time of each benchmark, in milliseconds.
std::map<std::string, std::vector<double>> frames;

void note(const std::string& name, Clock::time_point start)
{
    frames[name].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
}

// The share `part` (0 to 1) of a benchmark's frames took at most this long.
double percentile(const std::string& name, double part)
{
    std::vector<double> times = frames[name];
    if (times.empty())
        return 0.0;
    std::sort(times.begin(), times.end());
    return times[std::min(times.size() - 1, size_t(part * double(times.size() - 1) + 0.5))];
}

// How many of a benchmark's frames took longer than a frame at 60 Hz.
size_t overBudget(const std::string& name)
{
    const std::vector<double>& times = frames[name];
    return size_t(std::count_if(times.begin(), times.end(), [](double ms) { return ms > kSixtyHertzMs; }));
}

void levelFrame(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.running)
        return state.SkipWithError("the engine did not start on the sample");
    s.FreshLevel();
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        s.Frame();
        note("plain", start);
    }
}

enum class Saving
{
    None,   // the sample's save turned off: what the find itself costs
    Writer, // as the game plays: the file goes to the profile writer's thread
    OnDisk  // the frame waits until the file is on disk
};

// A find and its frame.
void findFrame(benchmark::State& state, Saving saving, const char* name)
{
    Scene& s = scene();
    if (!s.running)
        return state.SkipWithError("the engine did not start on the sample");
    if (saving == Saving::None)
        s.Run("Game.KeptSave = Game.Save; Game.Save = function() end");
    for (auto _ : state)
    {
        state.PauseTiming();
        std::string item = s.NextItem();
        if (item.empty())
        {
            s.FreshLevel();
            item = s.NextItem();
        }
        s.SavesDone();
        s.Frame();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        s.Click(item);
        s.Frame();
        if (saving == Saving::OnDisk)
            s.SavesDone();
        note(name, start);
        state.PauseTiming();
        const bool found = s.NextItem() != item;
        state.ResumeTiming();
        if (!found)
        {
            state.SkipWithError(("the click on " + item + " found nothing").c_str());
            break;
        }
    }
    s.SavesDone();
    if (saving == Saving::None)
        s.Run("Game.Save = Game.KeptSave");
}

void findFrameUnsaved(benchmark::State& state)
{
    findFrame(state, Saving::None, "find, not saved");
}

void findFrameWriter(benchmark::State& state)
{
    findFrame(state, Saving::Writer, "find, saved");
}

void findFrameOnDisk(benchmark::State& state)
{
    findFrame(state, Saving::OnDisk, "find, saved and on disk");
}

// The save alone, as the scripts call it, without the find or the frame: the game thread's part
// (the script state and the level's state into the document, copied and handed over).
void saveCall(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.running)
        return state.SkipWithError("the engine did not start on the sample");
    s.FreshLevel();
    for (auto _ : state)
    {
        state.PauseTiming();
        s.SavesDone();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        s.Run("svc.GameMgr:Save()");
        note("save call", start);
    }
    s.SavesDone();
}

class MeanRealTime : public benchmark::ConsoleReporter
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
    benchmark::RegisterBenchmark("save/level_frame", levelFrame)
        ->Repetitions(5)
        ->Iterations(60)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("save/level_frame_find_unsaved", findFrameUnsaved)
        ->Repetitions(5)
        ->Iterations(30)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("save/level_frame_find", findFrameWriter)
        ->Repetitions(5)
        ->Iterations(30)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("save/level_frame_find_on_disk", findFrameOnDisk)
        ->Repetitions(5)
        ->Iterations(30)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("save/save_call", saveCall)
        ->Repetitions(5)
        ->Iterations(30)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    int count = argc;
    benchmark::Initialize(&count, argv);
    MeanRealTime reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string where = sharedScene() ? fileSystemOf(sharedScene()->folder) : std::string("unknown");
    sharedScene().reset();
    const auto anchor = reporter.milliseconds.find("save/level_frame");
    if (anchor == reporter.milliseconds.end())
        return 0;
    std::printf("saved games on: %s; a frame at 60 Hz: %.1f ms\n", where.c_str(), kSixtyHertzMs);
    for (const auto& [bench, label] : {std::pair{"save/level_frame", "plain"},
                                       std::pair{"save/level_frame_find_unsaved", "find, not saved"},
                                       std::pair{"save/level_frame_find", "find, saved"},
                                       std::pair{"save/level_frame_find_on_disk", "find, saved and on disk"},
                                       std::pair{"save/save_call", "save call"}})
        if (const auto own = reporter.milliseconds.find(bench); own != reporter.milliseconds.end())
            std::printf(
                "level frame, %-24s median %6.3f ms (%5.2fx the plain frame); 90%% within %6.3f ms, 99%% "
                "within %7.3f ms, slowest %7.3f ms; %zu of %zu over a 60 Hz frame\n",
                (std::string(label) + ":").c_str(), own->second, own->second / anchor->second,
                percentile(label, 0.9), percentile(label, 0.99), percentile(label, 1.0), overBudget(label),
                frames[label].size());
    return 0;
}
