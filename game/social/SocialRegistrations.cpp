// The social-network area's registrations; see SocialRegistrations.h.
#include "game/social/SocialRegistrations.h"

#include "engine/scene/script/LuaBinding.h"
#include "engine/scene/script/ScriptRegistry.h"
#include "game/core/GameScript.h"
#include "game/social/SocialContext.h"
#include "game/social/UIFaceBook.h"

#include <climits>
#include <optional>

using namespace TarnEngine;

namespace
{

// "srv.FB.OnPost"(template, text): both required.
int luaOnPost(lua_State* state)
{
    if (lua_type(state, 1) != LUA_TNUMBER || lua_type(state, 2) != LUA_TSTRING)
        return 0;
    const std::optional<int64_t> templateId = CheckedInteger(lua_tonumber(state, 1), INT32_MIN, INT32_MAX);
    if (!templateId)
        return 0;
    std::wstring text;
    LuaGetWStringArg(state, text, 2);
    UIFaceBook::OnPost(int32_t(*templateId), text);
    return 0;
}

// "srv.FB.IsEnabled"(): whether the game has the feature at all, not whether the player enabled it.
int luaIsEnabled(lua_State* state)
{
    lua_pushboolean(state, SocialContext::Get().FaceBook() != nullptr);
    return 1;
}

} // namespace

void RegisterSocial()
{
    UIFaceBook::StaticClass();
    static bool functionsDone = false;
    if (functionsDone)
        return;
    functionsDone = true;
    RegisterScriptFunction("srv.FB.OnPost", &luaOnPost);
    RegisterScriptFunction("srv.FB.IsEnabled", &luaIsEnabled);
}
