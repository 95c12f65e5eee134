// Game sound service; see SoundMgr.h.
#include "game/media/SoundMgr.h"

#include "engine/media/sound/SoundFader.h"
#include "engine/scene/script/LuaBinding.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace TarnEngine;

// These are the exact class names handed to the sound service; Setup, the volume setters,
// StopAmbient and OnSoundFinished all depend on the spelling matching the names the sounds were
// given.
const std::wstring SOUND_CLASS_SOUND = L"Sound";
const std::wstring SOUND_CLASS_MUSIC = L"Music";
const std::wstring SOUND_CLASS_AMBIENT = L"Ambient";
const std::wstring SOUND_CLASS_EFFECTS = L"Effects";
const std::wstring SOUND_CLASS_VOICE = L"Voice";

// RegisterLua sets no constructor, so scripts cannot make their own SoundMgr and reach the service
// only through the svc.Sound global that Setup publishes.
TARN_IMPLEMENT_RINSTANCECLASS(SoundMgr, LuaSubclass, RNoFactory, L"SoundMgr", &SoundMgr::RegisterLua)

namespace
{

// Fade times the fader can work with: a negative time is an immediate fade.
float fadeSeconds(float seconds)
{
    // NaN and infinities fail isfinite and also become 0; for example -1 and NaN give 0, while 2.5
    // stays 2.5.
    return std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
}

// ---- Script methods. Each refuses silently when self is not a live service or an argument is
// missing or of the wrong type; non-finite fade times and pans are refused the same way.

bool readName(lua_State* state, int index, std::wstring& out)
{
    // The type check comes first, so a number that Lua could turn into a string is refused; the
    // getter must also report 1.
    return lua_type(state, index) == LUA_TSTRING && LuaGetWStringArg(state, out, index) == 1;
}

bool readFinite(lua_State* state, int index, float& out)
{
    // The type check refuses a string such as "3"; isfinite then rejects NaN and infinities, which
    // a script can make by arithmetic such as 0/0 or 1/0.
    return lua_type(state, index) == LUA_TNUMBER && LuaGetFloatArg(state, out, index) == 1 &&
           std::isfinite(out);
}

int luaPlayMusic(lua_State* state)
{
    SoundMgr* self = GetLuaSelf<SoundMgr>(state);
    std::wstring name;
    float fade = 0.0f;
    bool flag = false;
    // The reads short-circuit from left to right: a bad name leaves fade and flag unread, and no
    // music starts.
    if (self && readName(state, 2, name) && readFinite(state, 3, fade) && LuaGetBoolArg(state, flag, 4))
        self->PlayMusic(name, fade, flag);
    return 0;
}

int luaStopMusic(lua_State* state)
{
    SoundMgr* self = GetLuaSelf<SoundMgr>(state);
    float fade = 0.0f;
    if (self && readFinite(state, 2, fade))
        self->StopMusic(fade);
    return 0;
}

int luaPlaySound(lua_State* state)
{
    SoundMgr* self = GetLuaSelf<SoundMgr>(state);
    std::wstring name;
    float pan = 0.0f;
    bool loop = false;
    // The pan is checked for finiteness here and again in PlaySound, so direct C++ callers get the
    // same refusal.
    if (self && readName(state, 2, name) && readFinite(state, 3, pan) && LuaGetBoolArg(state, loop, 4))
        self->PlaySound(name, pan, loop);
    return 0;
}

int luaStopSound(lua_State* state)
{
    SoundMgr* self = GetLuaSelf<SoundMgr>(state);
    std::wstring name;
    if (self && readName(state, 2, name))
        self->StopSound(name);
    return 0;
}

int luaIsSoundPlaying(lua_State* state)
{
    SoundMgr* self = GetLuaSelf<SoundMgr>(state);
    std::wstring name;
    if (!self || !readName(state, 2, name))
        return 0;
    // A missing self or name returns no results, which the script sees as nil rather than false.
    return LuaPushBool(state, self->IsSoundPlaying(name));
}

int luaStopSoundGroup(lua_State* state)
{
    SoundMgr* self = GetLuaSelf<SoundMgr>(state);
    std::wstring className;
    if (self && readName(state, 2, className))
        self->StopSoundGroup(className);
    return 0;
}

int luaStopAllSounds(lua_State* state)
{
    if (SoundMgr* self = GetLuaSelf<SoundMgr>(state))
        self->StopAllSounds();
    return 0;
}

int luaFadeoutSound(lua_State* state)
{
    SoundMgr* self = GetLuaSelf<SoundMgr>(state);
    std::wstring name;
    float time = 0.0f;
    if (self && readName(state, 2, name) && readFinite(state, 3, time))
        self->FadeoutSound(name, time);
    return 0;
}

int luaStopAllAmbient(lua_State* state)
{
    // The script name StopAllAmbient maps to StopAmbient, which clears both the service's ambient
    // class and the ambient member.
    if (SoundMgr* self = GetLuaSelf<SoundMgr>(state))
        self->StopAmbient();
    return 0;
}

} // namespace

SoundMgr::SoundMgr() = default;

SoundMgr::~SoundMgr()
{
    // A manager that outlives the service must not call it back.
    leaveHandlers();
}

void SoundMgr::leaveHandlers()
{
    // The handler is removed only while the recorded service is still the current one; a replaced
    // service's pointer is never dereferenced, only forgotten.
    if (joined && joined == ISoundManager::Get())
    {
        auto& handlers = joined->callbackHandlers;
        // Erase-remove drops every copy of this handler, so a duplicate entry would be cleared as
        // well.
        handlers.erase(
            std::remove(handlers.begin(), handlers.end(), static_cast<IAudioCallbackHandler*>(this)),
            handlers.end());
    }
    // This is cleared in every case, so the next Setup joins afresh.
    joined = nullptr;
}

void SoundMgr::Setup()
{
    ISoundManager* manager = ISoundManager::Get();
    // A repeated Setup with the same service adds no second handler; a different service first
    // makes the old registration leave.
    if (manager && joined != manager)
    {
        leaveHandlers();
        manager->callbackHandlers.push_back(this);
        joined = manager;
    }
    if (lua_State* state = LuaBinding::GetState())
    {
        // The table is made once and reused, so repeated Setup calls publish the same table.
        if (!HasTable())
            CreateLuaTable();
        // The global is set only when the table could be pushed; otherwise svc.Sound keeps
        // whatever value it had.
        if (PushTable())
            LuaSetGlobalPath("svc.Sound", state);
    }
    if (manager)
    {
        // These defaults are written on every Setup with a service: music 0.5, ambient and effects
        // 0.75. They override earlier setter calls, and the Sound and Voice classes keep their
        // volumes.
        manager->SetClassVolume(SOUND_CLASS_MUSIC, 0.5f);
        manager->SetClassVolume(SOUND_CLASS_AMBIENT, 0.75f);
        manager->SetClassVolume(SOUND_CLASS_EFFECTS, 0.75f);
    }
}

void SoundMgr::Shutdown()
{
    // The ambient sound and the music stop at once (fade 0) before the handler leaves and the
    // global is cleared.
    ambient.Stop();
    FadeOutSound(music, 0.0f);
    leaveHandlers();
    if (lua_State* state = LuaBinding::GetState())
    {
        // Setting nil at the path lets scripts see that the service is gone after shutdown.
        lua_pushnil(state);
        LuaSetGlobalPath("svc.Sound", state);
    }
}

void SoundMgr::PlayMusic(const std::wstring& name, float fadeTime, bool flag)
{
    // The fade time is sanitized first (negative, NaN and infinite values become 0); flag is
    // passed on unchanged.
    CrossFadeSound(music, name, fadeSeconds(fadeTime), flag);
}

void SoundMgr::StopMusic(float fadeTime)
{
    FadeOutSound(music, fadeSeconds(fadeTime));
}

void SoundMgr::PlaySound(const std::wstring& name, float pan, bool loop)
{
    ISoundManager* manager = ISoundManager::Get();
    if (!manager)
        return;
    // The result is a weak pointer, so a sound that did not start or has already ended gives null
    // and the pan is skipped.
    const WeakPtr<ISound> started = manager->PlaySoundWithParams(name, loop, false);
    if (ISound* sound = started.Get(); sound && std::isfinite(pan))
        sound->SetPan(pan);
}

void SoundMgr::StopSound(const std::wstring& name)
{
    if (ISoundManager* manager = ISoundManager::Get())
        if (ISound* sound = manager->FindPlayingSound(name).Get())
            sound->Stop();
}

bool SoundMgr::IsSoundPlaying(const std::wstring& name)
{
    ISoundManager* manager = ISoundManager::Get();
    // This is false both when there is no service and when no live sound has that name.
    return manager && manager->FindPlayingSound(name).IsAlive();
}

void SoundMgr::StopSoundGroup(const std::wstring& className)
{
    ISoundManager* manager = ISoundManager::Get();
    if (!manager)
        return;
    // Weak pointers are collected first and each is checked on its own, because a sound can end
    // between the listing and its stop.
    std::vector<WeakPtr<ISound>> playing;
    manager->GetPlayingSoundsOfClass(className, playing);
    for (const WeakPtr<ISound>& entry : playing)
        if (ISound* sound = entry.Get())
            sound->Stop();
}

void SoundMgr::StopAllSounds()
{
    // The ambient member is stopped separately from the service's sounds, and it is stopped even
    // when there is no service.
    if (ISoundManager* manager = ISoundManager::Get())
        manager->StopAll();
    ambient.Stop();
}

void SoundMgr::FadeoutSound(const std::wstring& name, float time)
{
    if (ISoundManager* manager = ISoundManager::Get())
        manager->FadeSound(name, fadeSeconds(time), -1.0f, 0.0f);
}

void SoundMgr::StopAmbient()
{
    if (ISoundManager* manager = ISoundManager::Get())
        manager->StopClass(SOUND_CLASS_AMBIENT);
    ambient.Stop();
}

void SoundMgr::PauseSounds(bool paused, const std::wstring& className)
{
    ISoundManager* manager = ISoundManager::Get();
    if (!manager)
        return;
    // An empty class name pauses or resumes every class; any other name affects only that class.
    if (className.empty())
        manager->PauseAll(paused);
    else
        manager->PauseClass(className, paused);
}

void SoundMgr::SetMusicVolume(float volume)
{
    if (ISoundManager* manager = ISoundManager::Get())
    {
        manager->SetClassVolume(SOUND_CLASS_MUSIC, volume);
        manager->SetClassVolume(SOUND_CLASS_AMBIENT, volume);
        manager->SetClassVolume(SOUND_CLASS_EFFECTS, volume);
    }
}

void SoundMgr::SetSoundVolume(float volume)
{
    if (ISoundManager* manager = ISoundManager::Get())
        manager->SetClassVolume(SOUND_CLASS_SOUND, volume);
}

void SoundMgr::SetVoiceVolume(float volume)
{
    if (ISoundManager* manager = ISoundManager::Get())
        manager->SetClassVolume(SOUND_CLASS_VOICE, volume);
}

void SoundMgr::OnSoundFinished(WeakPtr<ISound> sound)
{
    // The weak pointer can already be null if the sound was released before the callback arrived;
    // no event is raised then.
    ISound* ended = sound.Get();
    if (!ended)
        return;
    // The name is copied out before the event, so the push lambda never reaches back into the
    // sound while the script runs.
    const std::wstring name = ended->GetName();
    // Sounds in the ambient class raise OnAmbientEnded and all others raise OnSoundEnded; the
    // lambda pushes the name as the event's argument.
    const char* event = ended->GetSoundClass() == SOUND_CLASS_AMBIENT ? "OnAmbientEnded" : "OnSoundEnded";
    LuaRaiseEvent(*this, luaTable.GetState(), event,
                  [&name](lua_State* state) { return PushWString(state, name); });
}

void SoundMgr::RegisterLua(lua_State* state)
{
    // Nine script methods are exposed and there is no constructor. PauseSounds and the volume
    // setters are reachable from C++ only.
    LuaClassDef def(state);
    def.AddParent(LuaSubclass::StaticScriptName());
    def.AddMethod("PlayMusic", &luaPlayMusic);
    def.AddMethod("StopMusic", &luaStopMusic);
    def.AddMethod("PlaySound", &luaPlaySound);
    def.AddMethod("StopSound", &luaStopSound);
    def.AddMethod("IsSoundPlaying", &luaIsSoundPlaying);
    def.AddMethod("StopSoundGroup", &luaStopSoundGroup);
    def.AddMethod("StopAllSounds", &luaStopAllSounds);
    def.AddMethod("FadeoutSound", &luaFadeoutSound);
    def.AddMethod("StopAllAmbient", &luaStopAllAmbient);
    def.Build(StaticScriptName());
}

void RegisterSoundScriptClass()
{
    // Calling StaticClass makes the class record exist, so definitions and scripts can find
    // SoundMgr by name.
    SoundMgr::StaticClass();
}
