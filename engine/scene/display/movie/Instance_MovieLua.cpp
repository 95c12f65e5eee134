// The script class "Instance_Movie": creation, playback, labels and children for scripts, on top of
// the methods of "Instance_Base". Each method finds the movie behind `self` and reads its arguments
// by position; a gone movie or an unreadable argument makes it do nothing and return nothing, and
// a missing text counts as empty. Instances are handed to scripts as their tables, made on demand.
#include "engine/scene/display/movie/Instance_Movie.h"

#include "engine/scene/display/node/InstanceLuaValues.h"
#include "engine/scene/effects/Instance_Effect.h"
#include "engine/scene/ui/UserInterface.h"

#include <cmath>

namespace TarnEngine
{

namespace
{

using Self = Instance_Movie;
using namespace InstanceLuaValues;

// The instance's script table, made first (of its class's own script class) when it has none.
int pushInstance(Instance_Base* instance)
{
    if (!instance)
        return 0;
    if (!instance->HasTable())
        instance->CreateLuaTable();
    return instance->PushTable() ? 1 : 0;
}

int pushHandle(const InstanceHandle& instance)
{
    return pushInstance(InstanceOf(instance));
}

// The tables of the instances in order, at keys 1 to n.
int pushList(lua_State* state, const std::vector<Instance_Base*>& list)
{
    const std::vector<Instance_Base*> copy = list; // making a table runs the table's connect event
    lua_newtable(state);
    int key = 0;
    for (Instance_Base* instance : copy)
        if (pushInstance(instance))
            lua_rawseti(state, -2, ++key);
    return 1;
}

// ---- Creation.

int createInstance(lua_State* state)
{
    // The script passes the instance as argument 1, so the readable arguments start at 2. A gone
    // movie gives a null self, and the call returns nothing.
    Self* self = GetLuaSelf<Self>(state);
    std::wstring definition, instanceName;
    // Both reads always run, because the sum does not stop early. The call goes on only when both
    // texts were read: with the name missing the sum is 1, and nothing is returned.
    if (!self || LuaGetWStringArg(state, definition, 2) + LuaGetWStringArg(state, instanceName, 3) != 2)
        return 0;
    // The result is the new child's script table, made on demand; a failed creation pushes
    // nothing.
    return pushHandle(Self::CreateChild(self, definition, instanceName, nullptr));
}

int createInstanceCustom(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    std::wstring definition, instanceName, className;
    // All three texts must be read, an empty class name included, or nothing is created.
    if (!self || LuaGetWStringArg(state, definition, 2) + LuaGetWStringArg(state, instanceName, 3) +
                         LuaGetWStringArg(state, className, 4) !=
                     3)
        return 0;
    return pushHandle(Self::CreateInstanceByClassName(self, definition, instanceName, className));
}

int createInstanceCustomEx(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    std::wstring definition, instanceName, className;
    std::string scriptClass;
    if (!self || LuaGetWStringArg(state, definition, 2) + LuaGetWStringArg(state, instanceName, 3) +
                         LuaGetWStringArg(state, className, 4) !=
                     3)
        return 0;
    // Argument 5 is optional: absent or nil means no script class is named, while any other value
    // must read as a string or the call returns nothing.
    const bool namedScriptClass = !lua_isnoneornil(state, 5);
    if (namedScriptClass && !LuaGetStringArg(state, scriptClass, 5))
        return 0;
    // An empty class name takes the same path as CreateInstance; any other name creates by that
    // class.
    const InstanceHandle made =
        className.empty() ? Self::CreateChild(self, definition, instanceName, nullptr)
                          : Self::CreateInstanceByClassName(self, definition, instanceName, className);
    Instance_Base* instance = InstanceOf(made);
    if (!instance)
        return 0;
    // A table that the definition's nuggets already gave it stays.
    if (!instance->HasTable())
        instance->CreateLuaTable(namedScriptClass ? scriptClass.c_str() : nullptr);
    // The handle is looked up again rather than reusing `instance`, because making the table runs
    // its connect event. If the instance is gone by then, nothing is returned.
    return pushInstance(InstanceOf(made));
}

int createCloneInstance(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    Instance_Base* source = LuaGetObjectArg<Instance_Base>(state, 2);
    std::wstring newName;
    // The source must be an instance object at argument 2; the clone is made from its handle under
    // the new name.
    if (!self || !source || !LuaGetWStringArg(state, newName, 3))
        return 0;
    return pushHandle(Self::CloneInstance(self, source->handle, newName));
}

int createParticleEffect(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    std::wstring effectName, instanceName;
    float px = 0.0f, py = 0.0f;
    // The position is required: all four arguments must read, or no effect is made.
    if (!self || LuaGetWStringArg(state, effectName, 2) + LuaGetWStringArg(state, instanceName, 3) +
                         LuaGetFloatArg(state, px, 4) + LuaGetFloatArg(state, py, 5) !=
                     4)
        return 0;
    InstanceHandle made;
    return pushHandle(SpawnParticleEffect(effectName, self, made, instanceName, px, py));
}

int deleteAllParticles(lua_State* state)
{
    // A gone movie makes this do nothing; both DeleteAllParticles and DeleteAllParticleEmitters
    // reach this same function.
    if (Self* self = GetLuaSelf<Self>(state))
        self->DeleteAllParticles();
    return 0;
}

int addAsGlobalHandler(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    UserInterface* ui = UserInterface::Get();
    // Without a user interface the movie is not registered, and nothing is reported to the script.
    if (self && ui)
        ui->AddGlobalHandler(AsMovie(self->handle));
    return 0;
}

int deleteSelf(lua_State* state)
{
    if (Self* self = GetLuaSelf<Self>(state))
        self->Delete(false);
    return 0;
}

// ---- Playback.

int getFrame(lua_State* state)
{
    const Self* self = GetLuaSelf<Self>(state);
    // The frame last asked for is reported, not the one last applied. The cast shows frames above
    // 2147483647 as negative.
    return self ? pushNumber(state, int32_t(self->requestedFrame)) : 0;
}

int setFrameFromLabel(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    std::wstring label;
    if (!self || !LuaGetWStringArg(state, label, 2))
        return 0;
    // Pushes true once the label was found and the frame set, and false when no label has that
    // exact text.
    return LuaPushBool(state, self->GotoLabel(label));
}

int findFrameFromLabel(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    std::wstring label;
    if (!self || !LuaGetWStringArg(state, label, 2))
        return 0;
    uint32_t frame = 0;
    // A missing label gives -1. A label found at frame 12 gives 12.
    return pushNumber(state, self->LookupLabelFrame(label, frame) ? double(frame) : -1.0);
}

int findFrameFromPartialLabel(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    std::wstring prefix;
    if (!self || !LuaGetWStringArg(state, prefix, 2))
        return 0;
    uint32_t frame = 0;
    return pushNumber(state, self->LookupPartialLabelFrame(prefix, frame) ? double(frame) : -1.0);
}

int setFrameFromPartialLabelRecursive(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    std::wstring prefix;
    if (self && LuaGetWStringArg(state, prefix, 2))
        self->SetFrameFromPartialLabelRecursive(prefix);
    return 0;
}

int getFrameInfo(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    int frame = 0;
    if (!self || !LuaGetIntArg(state, frame, 2))
        return 0;
    // A negative frame becomes a very large unsigned number, which finds no label, so s_label
    // comes back empty.
    const std::wstring label = self->GetLabelAtFrame(uint32_t(frame));
    // The table always carries s_label, which is empty when no label sits at that frame.
    lua_newtable(state);
    PushWString(state, label);
    lua_setfield(state, -2, "s_label");
    return 1;
}

int getNumFrames(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    // A movie whose definition cannot be found reports 0 frames.
    return self ? pushNumber(state, self->GetNumFrames()) : 0;
}

// Components are bytes; the word is put together unsigned, so any input wraps instead of overflowing.
int setColorARGB(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    int a = 0, r = 0, g = 0, b = 0;
    if (!self || LuaGetIntArg(state, a, 2) + LuaGetIntArg(state, r, 3) + LuaGetIntArg(state, g, 4) +
                         LuaGetIntArg(state, b, 5) !=
                     4)
        return 0;
    // For example, 1, 2, 3, 4 gives 0x01020304. A component above 255 spills into the byte above
    // it: b = 256 adds one to g.
    self->SetColor(uint32_t(a) * 0x1000000u + uint32_t(r) * 0x10000u + uint32_t(g) * 0x100u + uint32_t(b));
    return 0;
}

// ---- Children.

int getChildByName(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    std::wstring path;
    if (!self || !LuaGetWStringArg(state, path, 2))
        return 0;
    // A child that is gone or not found pushes nothing, as do the two lookups below.
    return pushHandle(self->FindChildByPath(path, 0));
}

int getChildByPartialName(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    std::wstring prefix;
    if (!self || !LuaGetWStringArg(state, prefix, 2))
        return 0;
    return pushHandle(self->FindChildByPrefix(prefix));
}

int findChildByName(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    std::wstring childName;
    if (!self || !LuaGetWStringArg(state, childName, 2))
        return 0;
    return pushHandle(self->FindChildByName(childName));
}

int getChildren(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    // Keys follow the children list; keys stay dense even when a table could not be pushed.
    return self ? pushList(state, self->children) : 0;
}

int getRenderOrder(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    // The draw order list runs from back to front, since the timeline inserts a child behind the
    // first deeper one.
    return self ? pushList(state, self->drawOrder) : 0;
}

int getChild(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    int position = 0;
    // Positions are zero-based, unlike the keys of GetChildren: GetChild(0) is the first child. A
    // negative or too large position returns nothing.
    if (!self || !LuaGetIntArg(state, position, 2) || position < 0 ||
        size_t(position) >= self->children.size())
        return 0;
    return pushInstance(self->children[size_t(position)]);
}

int getNumChildren(lua_State* state)
{
    const Self* self = GetLuaSelf<Self>(state);
    return self ? pushNumber(state, double(self->children.size())) : 0;
}

} // namespace

void Instance_Movie::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    // Scripts reach the methods of the base script class through this parent.
    def.AddParent(Instance_Base::StaticScriptName());
    def.AddMethod("CreateInstance", &createInstance);
    def.AddMethod("CreateInstanceCustom", &createInstanceCustom);
    def.AddMethod("CreateInstanceCustomEx", &createInstanceCustomEx);
    def.AddMethod("CreateCloneInstance", &createCloneInstance);
    def.AddMethod("CreateParticleEffect", &createParticleEffect);
    def.AddMethod("DeleteAllParticles", &deleteAllParticles);
    def.AddMethod("DeleteAllParticleEmitters", &deleteAllParticles);
    def.AddMethod("AddAsGlobalHandler", &addAsGlobalHandler);
    def.AddMethod("DeleteSelf", &deleteSelf);
    // SetFrame applies the frame at once, running its actions and events before the call returns.
    def.AddMethod("SetFrame", &setInt<Self, uint32_t, &Self::SetFrame>);
    def.AddMethod("SetFrameFromLabel", &setFrameFromLabel);
    def.AddMethod("SetPlaying", &setBool<Self, &Self::SetPlaying>);
    // The getters read the fields directly, while the setters go through the member functions.
    def.AddMethod("GetPlaying", &getBool<Self, &Self::playing>);
    // A member pointer calls the virtual operation, so a class that keeps its own frames stops the recursion.
    def.AddMethod("SetPlayingRecursive", &setBool<Self, &Self::SetPlayingRecursive>);
    def.AddMethod("SetPaused", &setBool<Self, &Self::SetPaused>);
    def.AddMethod("SetPausedRecursive", &setBool<Self, &Self::SetPausedRecursive>);
    def.AddMethod("SetEatingMouse", &setBool<Self, &Self::SetEatingMouse>);
    def.AddMethod("SetReverse", &setBool<Self, &Self::SetReverse>);
    def.AddMethod("SetReverseRecursive", &setBool<Self, &Self::SetReverseRecursive>);
    def.AddMethod("SetFrozen", &setBool<Self, &Self::SetFrozen>);
    def.AddMethod("SetFrameMultiplier", &setFloat<Self, &Self::SetFrameMultiplier>);
    def.AddMethod("FindFrameFromLabel", &findFrameFromLabel);
    def.AddMethod("GetFrame", &getFrame);
    def.AddMethod("GetChildByName", &getChildByName);
    def.AddMethod("GetChildByPartialName", &getChildByPartialName);
    def.AddMethod("GetChildren", &getChildren);
    def.AddMethod("GetChild", &getChild);
    def.AddMethod("GetNumFrames", &getNumFrames);
    def.AddMethod("GetNumChildren", &getNumChildren);
    def.AddMethod("SetOnUpdateEnabled", &setBool<Self, &Self::SetOnUpdateEnabled>);
    def.AddMethod("GetOnUpdateEnabled", &getBool<Self, &Self::onUpdateEnabled>);
    def.AddMethod("GetFrameInfo", &getFrameInfo);
    def.AddMethod("FindChildByName", &findChildByName);
    def.AddMethod("FindFrameFromPartialLabel", &findFrameFromPartialLabel);
    def.AddMethod("SetFrameFromPartialLabelRecursive", &setFrameFromPartialLabelRecursive);
    def.AddMethod("GetRenderOrder", &getRenderOrder);
    def.AddMethod("SetColorARGB", &setColorARGB);
    def.AddMethod("SetTimeChannel", &setInt<Self, int32_t, &Self::SetTimeChannel>);
    def.SetConstructor(&LuaConstruct<Instance_Movie>);
    // The class is built under the movie's own script name, after all of its methods are added.
    def.Build(StaticScriptName());
}

} // namespace TarnEngine
