// The Lua-class nugget; see RLuaClassNugget.h.
#include "engine/scene/definitions/nuggets/RLuaClassNugget.h"

#include "engine/core/text/TextConversion.h"
#include "engine/core/xml/XmlNode.h"
#include "engine/scene/display/node/Instance_Base.h"
#include "engine/scene/script/LuaMgr.h"

namespace TarnEngine
{

TARN_IMPLEMENT_RCLASS(RLuaClassNugget, RNuggetBase, RObjectFactory<RLuaClassNugget>)

bool RLuaClassNugget::Load(const XmlNode& element)
{
    // The texts are converted to UTF-8 for the Lua API; a missing child leaves an empty string,
    // which Apply treats as absent.
    className = WStringToUtf8(element.GetChildText(L"LuaClassName"));
    parameters = WStringToUtf8(element.GetChildText(L"LuaClassParams"));
    scriptText = WStringToUtf8(element.GetChildText(L"LuaScriptText"));
    return true;
}

bool RLuaClassNugget::makeTable(lua_State* state, CompiledTable& compiled, const std::string& text,
                                LuaStrongTable& table)
{
    const uint32_t generation = LuaBinding::GetGeneration();
    // The compiled function is reused until the state pointer or the binding generation changes,
    // and resetting `compiled` drops the reference that belonged to the old state.
    if (compiled.state != state || compiled.generation != generation)
    {
        compiled = CompiledTable{};
        compiled.state = state;
        compiled.generation = generation;
        // For example, "speed = 3" becomes "return {speed = 3}"; the chunk text doubles as the
        // chunk name in error messages.
        const std::string chunk = "return {" + text + "}";
        if (luaL_loadbuffer(state, chunk.data(), chunk.size(), chunk.c_str()) != 0)
        {
            // Text that does not compile is reported once, as a failing run would be: raised again
            // under the engine's error handler.
            lua_pushcfunction(state, &lua_error);
            // The error message is on top, so putting lua_error below it and calling it with the
            // message raises the error under LuaPCall's handler. The failed flag then stops any
            // retry until the state changes.
            lua_insert(state, -2);
            LuaPCall(state, 1, 0);
            compiled.failed = true;
            return false;
        }
        // The holder keeps the compiled function alive across calls, and the pop leaves the stack
        // as it was found.
        compiled.function = new ReferenceHolder<LuaStrongRef>(state, -1);
        lua_pop(state, 1);
    }
    if (compiled.failed || !compiled.function || !compiled.function->IsLive())
        return false;
    compiled.function->Push();
    // The function runs afresh on every call, so each instance receives a new table rather than a
    // shared one.
    if (!LuaPCall(state, 0, 1))
        return false;
    const bool made = LuaTableRefFromStack(state, table, -1) != 0;
    lua_pop(state, 1);
    return made;
}

void RLuaClassNugget::Apply(Instance_Base* instance)
{
    LuaMgr* scripts = LuaMgr::Get();
    lua_State* state = scripts ? scripts->GetState() : nullptr;
    if (!instance || !state)
        return;
    // An empty class name is passed as null rather than as an empty string.
    const char* typeName = className.empty() ? nullptr : className.c_str();
    if (scriptText.empty())
        instance->CreateLuaTable(typeName);
    else
    {
        LuaStrongTable table;
        // If the script text fails, this nugget gives the instance no table.
        if (makeTable(state, compiledScript, scriptText, table))
            instance->AttachLuaTable(table, typeName);
    }
    // Parameters are handled after the table is created or attached, so the method is looked up on
    // the instance's new table.
    if (parameters.empty())
        return;
    LuaStrongTable table;
    if (!makeTable(state, compiledParameters, parameters, table))
        return;
    if (!instance->GetLuaTable().GetMethod("OnLuaNuggetApply"))
        return;
    if (!table.PushTable())
    {
        // The push failed, so the two values left by GetMethod are popped to keep the stack
        // balanced.
        lua_pop(state, 2);
        return;
    }
    // The method is called with the parameter table as its last argument, and any results are
    // discarded.
    LuaPCall(state, 2, 0);
}

} // namespace TarnEngine
