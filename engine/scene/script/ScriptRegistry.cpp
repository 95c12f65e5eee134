// Implementation of ScriptRegistry.h.
#include "engine/scene/script/ScriptRegistry.h"

#include "engine/scene/script/LuaBinding.h"

namespace TarnEngine
{

namespace
{

// Function-local static, built on the first call, so registrations made from other static
// initialisers find the list constructed whatever order those initialisers run in.
std::vector<ScriptFunction>& scriptFunctions()
{
    static std::vector<ScriptFunction> list;
    return list;
}

} // namespace

void RegisterScriptFunction(const char* name, lua_CFunction function)
{
    // A null name or function is dropped without notice; duplicate names are not checked and are
    // kept.
    if (name && function)
        scriptFunctions().push_back({name, function});
}

const std::vector<ScriptFunction>& GetScriptFunctions()
{
    return scriptFunctions();
}

void PublishScriptFunctions(lua_State* state)
{
    // In registration order.
    for (const ScriptFunction& entry : scriptFunctions())
        LuaRegisterGlobalFunction(state, entry.name.c_str(), entry.function);
}

} // namespace TarnEngine
