// The script class "MultipleVideo"; see MultipleVideo.h.
#include "engine/core/text/TextConversion.h"
#include "engine/scene/display/image/MultipleVideo.h"
#include "engine/scene/display/node/Instance_Base.h"

namespace TarnEngine
{

namespace
{

// self:AddVideoEntry(video, alpha, sound, order, repeatCount, delay): all six are needed.
int addVideoEntry(lua_State* state)
{
    // GetLuaSelf reads the script object at stack index 1; if it is not a MultipleVideo the call
    // returns no results and does nothing.
    MultipleVideo* self = GetLuaSelf<MultipleVideo>(state);
    if (!self)
        return 0;
    std::string video;
    std::string alpha;
    std::string sound;
    int order = 0;
    int repeatCount = 0;
    float delay = 0.0f;
    // Each getter counts as 1 when its argument is present and of the right type, so one missing
    // or mistyped argument drops the sum below 6 and no entry is added.
    if (LuaGetStringArg(state, video, 2) + LuaGetStringArg(state, alpha, 3) +
            LuaGetStringArg(state, sound, 4) + LuaGetIntArg(state, order, 5) +
            LuaGetIntArg(state, repeatCount, 6) + LuaGetFloatArg(state, delay, 7) !=
        6)
        return 0;
    // The integers are converted to uint32_t, so a negative order or repeat count from a script
    // wraps: -1 arrives as 4294967295.
    self->AddVideoEntry(Utf8ToWString(video), Utf8ToWString(alpha), Utf8ToWString(sound), uint32_t(order),
                        uint32_t(repeatCount), delay);
    return 0;
}

// self:SetImage(image)
int setImage(lua_State* state)
{
    MultipleVideo* self = GetLuaSelf<MultipleVideo>(state);
    if (!self)
        return 0;
    // A missing second argument, or one that is not an instance, leaves the current image as it
    // is.
    if (Instance_Base* image = LuaGetObjectArg<Instance_Base>(state, 2))
        self->SetImage(image);
    return 0;
}

// self:Play(loop, delay) -> whether the list started.
int play(lua_State* state)
{
    MultipleVideo* self = GetLuaSelf<MultipleVideo>(state);
    if (!self)
        return 0;
    bool loop = false;
    float delay = 0.0f;
    // Without both arguments nothing is pushed, so the script gets nil rather than false.
    if (LuaGetBoolArg(state, loop, 2) + LuaGetFloatArg(state, delay, 3) != 2)
        return 0;
    return LuaPushBool(state, self->Open(loop, delay));
}

} // namespace

void MultipleVideo::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    def.AddParent(LuaBaseClass::StaticScriptName());
    def.AddMethod("AddVideoEntry", &addVideoEntry);
    def.AddMethod("SetImage", &setImage);
    def.AddMethod("Play", &play);
    // The constructor lets scripts create MultipleVideo objects; the methods above are added on
    // top of those of LuaBaseClass.
    def.SetConstructor(&LuaConstruct<MultipleVideo>);
    def.Build(StaticScriptName());
}

} // namespace TarnEngine
