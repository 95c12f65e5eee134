// What the engine and the game publish to scripts besides their classes:
// script functions (global Lua functions, dotted names allowed, published by
// the script manager when it starts). The list is function-local, so
// registering from any initialiser is safe; register before the script
// manager starts, normally from the explicit lists in
// engine/scene/classes/EngineRegistrations.cpp and the game's own:
//
//   RegisterScriptFunction("Set9Scale", &luaSet9Scale);
//
// The enumerations scripts see are system macros, defined straight into the
// preprocessor's one table (DefineSystemMacroInt, Preprocessor.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <lua.hpp>

namespace TarnEngine
{

struct ScriptFunction
{
    std::string name;
    lua_CFunction function;
};

// Appends to the script-function list (registration order is kept).
void RegisterScriptFunction(const char* name, lua_CFunction function);
const std::vector<ScriptFunction>& GetScriptFunctions();
// Stores every listed function as a global of the state.
void PublishScriptFunctions(lua_State* state);

} // namespace TarnEngine
