// Shared script conventions of the game; see GameScript.h.
#include "game/core/GameScript.h"

#include "engine/core/text/TextConversion.h"
#include "engine/scene/script/LuaBinding.h"

#include <cmath>

using namespace TarnEngine;

// The wide text is turned into UTF-8 once, here, so that pushing the argument later needs no
// conversion.
ScriptArg::ScriptArg(const std::wstring& text) : kind(Kind::String), text(WStringToUtf8(text)) {}

namespace
{

void pushArg(lua_State* state, const ScriptArg& arg)
{
    switch (arg.kind)
    {
    case ScriptArg::Kind::Number:
        lua_pushnumber(state, arg.number);
        break;
    case ScriptArg::Kind::Bool:
        lua_pushboolean(state, arg.flag ? 1 : 0);
        break;
    case ScriptArg::Kind::String:
        // Pushed with its length, so a zero byte inside the text does not cut it short.
        lua_pushlstring(state, arg.text.data(), arg.text.size());
        break;
    }
}

// Leaves the method and self on the stack; the state, or null with nothing pushed.
lua_State* pushMethod(const ILuaObject& object, const char* name)
{
    lua_State* state = LuaBinding::GetState();
    // Eight slots cover the table, its copy and the method, with room for a text argument.
    if (!state || !lua_checkstack(state, 8) || !object.PushTable())
        return nullptr;
    // The table is duplicated so that, once the lookup is done, one copy stays below the method as
    // the self argument.
    lua_pushvalue(state, -1);
    if (!LuaFindMethodNoCall(state, name))
        return nullptr;
    return state;
}

// Calls what pushMethod left, plus `extra` arguments above it, with one result; the result stays
// on the stack on success.
bool callForOneResult(lua_State* state, int extra)
{
    // Self counts as the first argument, so a call with no extra arguments passes 1.
    return LuaPCall(state, 1 + extra, 1);
}

} // namespace

bool RaiseScriptEvent(const char* name, std::initializer_list<ScriptArg> args)
{
    lua_State* state = LuaBinding::GetState();
    // There must be room for every argument plus a few slots for the event call itself.
    if (!state || !name || !lua_checkstack(state, int(args.size()) + 4))
        return false;
    for (const ScriptArg& arg : args)
        pushArg(state, arg);
    return LuaRaiseGlobalEvent(state, name, int(args.size()));
}

double QueryGameSetting(const char* name, double defaultValue)
{
    lua_State* state = LuaBinding::GetState();
    if (!state || !name || !lua_checkstack(state, 4))
        return defaultValue;
    // Fetched afresh on each query, so a script can replace the function at any time.
    lua_getglobal(state, "__QueryGameSetting");
    if (!lua_isfunction(state, -1))
    {
        // The value that is not a function is popped, leaving the stack as it was.
        lua_pop(state, 1);
        return defaultValue;
    }
    lua_pushstring(state, name);
    if (!LuaPCall(state, 1, 1))
        return defaultValue;
    double value = defaultValue;
    // lua_type rather than lua_isnumber, so a numeric string such as "5" is not taken as a number.
    if (lua_type(state, -1) == LUA_TNUMBER)
    {
        const double number = lua_tonumber(state, -1);
        if (std::isfinite(number))
            value = number;
    }
    // The result is popped on every path after a successful call, leaving the stack balanced.
    lua_pop(state, 1);
    return value;
}

// For example, 3.0 in [0, 10] gives 3, while 2.5, 11.0 and NaN each give nothing.
std::optional<int64_t> CheckedInteger(double value, int64_t minValue, int64_t maxValue)
{
    // Comparing as doubles first keeps every conversion below in range.
    if (!std::isfinite(value) || value != std::floor(value) || value < double(minValue) ||
        value > double(maxValue))
        return std::nullopt;
    // With the full int64 range, 2^63 passes the comparison above because double(INT64_MAX) rounds
    // to 2^63; this bound turns it away.
    if (std::fabs(value) > 9007199254740992.0) // beyond 2^53 the double is not one exact integer
        return std::nullopt;
    return int64_t(value);
}

int32_t QueryGameSettingInt(const char* name, int32_t defaultValue, int32_t minValue, int32_t maxValue)
{
    // A missing or unusable setting comes back as the default itself, which then goes through the
    // same range check.
    const double value = QueryGameSetting(name, double(defaultValue));
    const std::optional<int64_t> checked = CheckedInteger(value, minValue, maxValue);
    // The cast cannot lose anything, because the value lies within int32 bounds; with [1, 10], 7.0
    // gives 7 and 12.0 gives the default.
    return checked ? int32_t(*checked) : defaultValue;
}

bool HasScriptMethod(const ILuaObject& object, const char* name)
{
    lua_State* state = pushMethod(object, name);
    if (!state)
        return false;
    // Pops the method and self without calling the method.
    lua_pop(state, 2);
    return true;
}

bool CallScriptMethod(const ILuaObject& object, const char* name)
{
    lua_State* state = pushMethod(object, name);
    return state && LuaPCall(state, 1, 0);
}

bool CallScriptMethodWithText(const ILuaObject& object, const char* name, const std::string& text)
{
    lua_State* state = pushMethod(object, name);
    if (!state)
        return false;
    // The text is pushed after self, so the script method receives it as its first argument after
    // self.
    lua_pushlstring(state, text.data(), text.size());
    return LuaPCall(state, 2, 0);
}

std::optional<double> CallScriptMethodNumber(const ILuaObject& object, const char* name)
{
    lua_State* state = pushMethod(object, name);
    if (!state || !callForOneResult(state, 0))
        return std::nullopt;
    std::optional<double> result;
    if (lua_type(state, -1) == LUA_TNUMBER)
        result = lua_tonumber(state, -1);
    lua_pop(state, 1);
    return result;
}

std::wstring CallScriptMethodString(const ILuaObject& object, const char* name,
                                    const std::wstring& defaultValue)
{
    lua_State* state = pushMethod(object, name);
    if (!state || !callForOneResult(state, 0))
        return defaultValue;
    std::wstring result = defaultValue;
    // Only a real string: a number would be converted in place by lua_tolstring.
    if (lua_type(state, -1) == LUA_TSTRING)
    {
        size_t length = 0;
        const char* text = lua_tolstring(state, -1, &length);
        result = Utf8ToWString(std::string_view(text, length));
    }
    lua_pop(state, 1);
    return result;
}

bool CallScriptMethodBool(const ILuaObject& object, const char* name, bool defaultValue)
{
    lua_State* state = pushMethod(object, name);
    if (!state || !callForOneResult(state, 0))
        return defaultValue;
    bool result = defaultValue;
    // Only a real boolean counts; nil or a number gives the default rather than Lua's truthiness.
    if (lua_type(state, -1) == LUA_TBOOLEAN)
        result = lua_toboolean(state, -1) != 0;
    lua_pop(state, 1);
    return result;
}
