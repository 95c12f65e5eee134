// Records and script classes of the two LuaBaseSubclass bindings; see LuaBaseSubclass.h.
#include "engine/scene/script/LuaBaseSubclass.h"

#include "engine/core/time/TimeManager.h"

namespace TarnEngine
{

// Raises "OnTimer" on the owner's table; the lambda pushes the event's single extra argument, the
// timer id, and returns that count.
void LuaTimer::OnTimer(uint32_t id)
{
    lua_State* state = LuaBinding::GetState();
    // Ids travel as the script's integers.
    LuaRaiseEvent(owner, state, "OnTimer",
                  [id](lua_State* s)
                  {
                      // The cast to int32_t round-trips the id that setTimer cast to uint32_t: a
                      // script id of -1 is stored as 4294967295 and comes back as -1.
                      lua_pushnumber(s, static_cast<int32_t>(id));
                      return 1;
                  });
}

namespace
{

// self:SetTimer(id, seconds, repeat, clock): all four required; the clock
// must be one that exists.
template <class Policy> int setTimer(lua_State* state)
{
    LuaBaseSubclass<Policy>* self = GetLuaSelf<LuaBaseSubclass<Policy>>(state);
    if (!self)
        return 0;
    int id = 0;
    float seconds = 0.0f;
    bool repeat = false;
    int clock = 0;
    // Each reader adds 1 when it reads its argument, and the plain + evaluates all four, so a
    // missing or mistyped argument leaves the sum under 4 and the call does nothing.
    if (LuaGetIntArg(state, id, 2) + LuaGetFloatArg(state, seconds, 3) + LuaGetBoolArg(state, repeat, 4) +
            LuaGetIntArg(state, clock, 5) !=
        4)
        return 0;
    // Only clocks 0 to ClockCount-1 are accepted; any other index is dropped without an error to
    // the script.
    if (clock < 0 || clock >= int(TimeManager::ClockCount))
        return 0;
    self->GetTimer().SetTimer(static_cast<uint32_t>(id), seconds, repeat, static_cast<uint32_t>(clock));
    return 0;
}

template <class Policy> int removeTimer(lua_State* state)
{
    LuaBaseSubclass<Policy>* self = GetLuaSelf<LuaBaseSubclass<Policy>>(state);
    int id = 0;
    // The && skips reading the id when there is no self object, so a stray call does nothing.
    if (self && LuaGetIntArg(state, id, 2))
        self->GetTimer().RemoveTimer(static_cast<uint32_t>(id));
    return 0;
}

template <class Policy> void registerBase(lua_State* state)
{
    LuaClassDef def(state);
    def.AddMethod("SetTimer", &setTimer<Policy>);
    def.AddMethod("RemoveTimer", &removeTimer<Policy>);
    def.SetConstructor(&LuaConstruct<LuaBaseSubclass<Policy>>);
    // Both policies share these methods and the LuaConstruct constructor; only the script name
    // built here differs.
    def.Build(LuaBaseSubclass<Policy>::StaticScriptName());
}

} // namespace

template <> const char* LuaBaseSubclass<LuaStrongRef>::StaticScriptName()
{
    return "LuaSubclass";
}
template <> const char* LuaBaseSubclass<LuaWeakRef>::StaticScriptName()
{
    return "LuaBaseClass";
}

// Both records carry one name, so the name map holds whichever came last.
template <> RClass* LuaBaseSubclass<LuaStrongRef>::StaticClass()
{
    static RClass* record = nullptr;
    // After the first call sets the static record, later calls return it without calling Obtain
    // again.
    return record ? record
                  : RInstanceClass::Obtain(record, "LuaBaseSubclass<LuaObjectType>", &RObject::StaticClass,
                                           RNoFactory, &typeid(LuaBaseSubclass<LuaStrongRef>),
                                           L"LuaBaseSubclass", &LuaBaseSubclass<LuaStrongRef>::RegisterLua);
}
template <> RClass* LuaBaseSubclass<LuaWeakRef>::StaticClass()
{
    static RClass* record = nullptr;
    return record ? record
                  : RInstanceClass::Obtain(record, "LuaBaseSubclass<LuaObjectType>", &RObject::StaticClass,
                                           RNoFactory, &typeid(LuaBaseSubclass<LuaWeakRef>),
                                           L"LuaBaseSubclass", &LuaBaseSubclass<LuaWeakRef>::RegisterLua);
}

template <> void LuaBaseSubclass<LuaStrongRef>::RegisterLua(lua_State* state)
{
    // The class record stores this function, so building the script class runs through
    // registerBase.
    registerBase<LuaStrongRef>(state);
}
template <> void LuaBaseSubclass<LuaWeakRef>::RegisterLua(lua_State* state)
{
    registerBase<LuaWeakRef>(state);
}

} // namespace TarnEngine
