// The real game started in the benchmark's own process, for the benchmarks that time its frames
// and switches: folders of its own for settings, saved games and the runtime (removed at the end),
// the offscreen video and silent audio drivers unless the caller chose others, and at the end the
// game object before the engine, as the program entry has it.
#pragma once

#include "engine/core/app/CommandLine.h"
#include "engine/runtime/EngineManager.h"
#include "engine/scene/script/LuaBinding.h"
#include "engine/scene/script/LuaMgr.h"
#include "game/core/ProfileStore.h"
#include "game/spine/Core.h"
#include "game/spine/GameRegistrations.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

struct SampleGame
{
    std::filesystem::path folder;
    std::unique_ptr<TarnEngine::CommandLine> commandLine;
    std::unique_ptr<TarnEngine::EngineManager> engine;
    std::unique_ptr<Core> game;
    bool running = false;

    // Makes the folders and points the environment at them; the game starts with Start.
    explicit SampleGame(const std::filesystem::path& ownFolder) : folder(ownFolder)
    {
        for (const char* sub : {"config", "data", "run"})
            std::filesystem::create_directories(folder / sub);
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    ~SampleGame()
    {
        if (running)
            engine->Exit();
        game.reset();
        engine.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    SampleGame(const SampleGame&) = delete;
    SampleGame& operator=(const SampleGame&) = delete;

    // The engine and the game on the content, windowed at 1024x768 without the splash screen;
    // whether they started.
    bool Start(const std::filesystem::path& content, CoreContext context = {})
    {
        commandLine = std::make_unique<TarnEngine::CommandLine>(L"pellwood -data " + content.wstring() +
                                                                L" -windowed -nosplash");
        TarnEngine::EngineContext platform;
        platform.commandLine = commandLine.get();
        platform.processHandlers = false;
        engine = std::make_unique<TarnEngine::EngineManager>(platform);
        RegisterGameStatics();
        game = std::make_unique<Core>(std::move(context));
        TarnEngine::STarnGameInitParams params;
        params.applicationName = L"Pellwood";
        params.windowTitle = L"The Pellwood";
        params.width = 1024;
        params.height = 768;
        running = engine->Initialize(params, game.get());
        return running;
    }

    static std::filesystem::path Sample() { return PELLWOOD_SOURCE_DIR "/sample"; }

    // A player who has seen the prologue: the game goes from the menu straight to the level.
    void MakeBenchPlayer()
    {
        ProfileStore& profiles = game->GetProfileStore();
        profiles.CreateProfile(L"Bench");
        profiles.SetCurrentProfile(L"Bench");
        Run("svc.PlayerState.t_data.prologueSeen = true");
    }

    void Run(const std::string& text)
    {
        if (TarnEngine::LuaMgr* scripts = TarnEngine::LuaMgr::Get(); scripts && scripts->LoadScriptText(text))
            TarnEngine::LuaPCall(scripts->GetState(), 0, 0);
    }
};
