// The game's registration list; see GameRegistrations.h.
#include "game/spine/GameRegistrations.h"

#include "engine/scene/script/LuaBinding.h"
#include "engine/scene/script/Preprocessor.h"
#include "engine/scene/script/ScriptRegistry.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "game/core/ServiceRegistrations.h"
#include "game/hiddenobject/HiddenObjectRegistrations.h"
#include "game/minigames/MiniGameRegistrations.h"
#include "game/social/SocialRegistrations.h"
#include "game/spine/BaseGame.h"
#include "game/spine/Core.h"
#include "game/spine/GameMgr.h"
#include "game/spine/GameModes.h"
#include "game/ui/UiRegistrations.h"

using namespace TarnEngine;

namespace
{

int luaSetCursorIdx(lua_State* state)
{
    int index = 0;
    if (LuaGetIntArg(state, index, 1) < 1)
        return 0;
    if (Core* core = Core::Get())
        core->SetCursorIdx(index);
    return 0;
}

int luaShowTooltip(lua_State* state)
{
    // A text or nil (the empty text); anything else, or nothing, gives no result.
    const int type = lua_type(state, 1);
    if (type != LUA_TSTRING && type != LUA_TNIL)
        return 0;
    std::wstring text;
    if (LuaGetWStringArg(state, text, 1) < 1)
        return 0;
    Core* core = Core::Get();
    lua_pushnumber(state, core ? core->ShowTooltip(text) : -1);
    return 1;
}

int luaRemoveTooltip(lua_State* state)
{
    int id = 0;
    if (LuaGetIntArg(state, id, 1) < 1)
        return 0;
    if (Core* core = Core::Get())
        core->RemoveTooltip(id);
    return 0;
}

void registerSystemMacros()
{
    for (auto [macro, value] :
         {std::pair{"GAME_MENU", GameModeMenu}, std::pair{"GAME_ISPY", GameModeISpy},
          std::pair{"GAME_TRANSITION", GameModeTransition}, std::pair{"GAME_WRITER", GameModeWriter},
          std::pair{"GAME_LITTLETHINGS", GameModeLittleThings}, std::pair{"GAME_PATH", GameModePath},
          std::pair{"GAME_PUZZLE", GameModePuzzle}, std::pair{"GAME_PROLOGUE", GameModePrologue}})
        DefineSystemMacroInt(macro, value);
    // Game events and their values. The scripts compare the events they are told with these, so
    // each stands for a Lua string: the body is the quoted text.
    DefineSystemMacroString("GAME_EVENT_PAUSE", L"\"PAUSE\"");
    DefineSystemMacroString("GAME_EVENTV_FALSE", L"\"0\"");
    DefineSystemMacroString("GAME_EVENTV_TRUE", L"\"1\"");
    DefineSystemMacroString("GAME_EVENT_SETTINGS", L"\"SETTINGS\"");
}

} // namespace

void RegisterCoreScriptFunctions()
{
    RegisterScriptFunction("GS.Cursor.SetCursorIdx", &luaSetCursorIdx);
    RegisterScriptFunction("GS.Tooltips.Show", &luaShowTooltip);
    RegisterScriptFunction("GS.Tooltips.Remove", &luaRemoveTooltip);
}

void RegisterGameClasses()
{
    // The services, then the areas, then the spine's own.
    RegisterServices();
    RegisterUi();
    RegisterHiddenObject();
    RegisterMiniGames();
    RegisterSocial();
    ScreenMgr::StaticClass();
    RegisterGameMgrClass();
}

void RegisterGameStatics()
{
    // Classes every time; each area's functions and constants once.
    RegisterGameClasses();
    // The game manager's set-up takes the modes.
    RegisterGameModes();

    static bool done = false;
    if (done)
        return;
    done = true;
    registerSystemMacros();
    RegisterCoreScriptFunctions();
}
