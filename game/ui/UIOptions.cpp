// The options screen; see UIOptions.h.
#include "game/ui/UIOptions.h"

#include "engine/core/diagnostics/Logger.h"
#include "engine/core/xml/XmlNode.h"
#include "engine/runtime/EngineManager.h"
#include "engine/scene/script/LuaBinding.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "engine/scene/widgets/Button.h"
#include "engine/scene/widgets/CheckBox.h"
#include "engine/scene/widgets/Slider.h"
#include "game/core/GameLog.h"
#include "game/core/IFaceBook.h"
#include "game/core/IGameHost.h"
#include "game/core/ProfileStore.h"
#include "game/core/SettingsNode.h"
#include "game/media/LevelReport.h"
#include "game/media/SoundMgr.h"

using namespace TarnEngine;

TARN_IMPLEMENT_RINSTANCECLASS(UIOptions, Screen, RObjectFactory<UIOptions>, L"UIOptions",
                              &UIOptions::RegisterLua)

namespace
{

// What the player did on this screen, for the game's log.
const wchar_t* onOff(bool on)
{
    return on ? L"on" : L"off";
}

// The social-network object, or null when the game runs without it.
IFaceBook* socialNetwork()
{
    IGameHost* game = IGameHost::Get();
    return game ? game->GetFaceBook() : nullptr;
}

} // namespace

void UIOptions::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    def.AddParent(Screen::StaticScriptName());
    def.SetConstructor(&LuaConstruct<UIOptions>);
    def.Build(StaticScriptName());
}

ISlider* UIOptions::slider(const InstanceHandle& handle) const
{
    return RObjectCast<ISlider>(InstanceOf(handle));
}

CheckBox* UIOptions::box(const InstanceHandle& handle) const
{
    return RObjectCast<CheckBox>(InstanceOf(handle));
}

bool UIOptions::boxState(const InstanceHandle& handle, bool current) const
{
    const CheckBox* found = box(handle);
    return found ? found->ticked : current;
}

void UIOptions::OnScreenLoaded()
{
    // Only children of the expected kinds are bound; anything else counts as missing.
    const auto bindSlider = [this](const wchar_t* childName)
    {
        const InstanceHandle found = FindChildByPath(childName);
        return RObjectCast<Slider>(InstanceOf(found)) ? found : InstanceHandle();
    };
    const auto bindBox = [this](const wchar_t* childName)
    {
        const InstanceHandle found = FindChildByPath(childName);
        return RObjectCast<CheckBox>(InstanceOf(found)) ? found : InstanceHandle();
    };
    musicSlider = bindSlider(L"slider_music");
    soundSlider = bindSlider(L"slider_sfx");
    voiceSlider = bindSlider(L"slider_voice");
    fullscreenBox = bindBox(L"cb_fullscreen");
    tutorialsBox = bindBox(L"cb_tutorials");
    facebookBox = bindBox(L"cb_facebook");
    effectsBox = bindBox(L"cb_effects");
    if (EngineManager* engine = EngineManager::Get())
        fullscreen = engine->IsFullscreen();
    Load();
    LogGameLine(L"options shown: music " + FormatVolumeSetting(musicVolume) + L", sound " +
                FormatVolumeSetting(soundVolume) + L", voice " + FormatVolumeSetting(voiceVolume));
}

void UIOptions::Load()
{
    // Without a settings element the controls show the values the screen holds.
    if (const XmlNode* settings = FindSettingsNode())
    {
        const PlayerSettings read = ReadPlayerSettings(*settings);
        musicVolume = read.musicVolume;
        soundVolume = read.soundVolume;
        voiceVolume = read.voiceVolume;
        tutorials = read.tutorials;
        effects = read.effects;
        customCursor = read.customCursor;
        voiceOvers = read.voiceOvers;
    }

    if (ISlider* music = slider(musicSlider))
        music->SetValue(musicVolume);
    if (ISlider* sound = slider(soundSlider))
        sound->SetValue(soundVolume);
    if (ISlider* voice = slider(voiceSlider))
    {
        voice->SetValue(voiceOvers ? voiceVolume : 0.0f);
        voice->SetEnabled(voiceOvers);
    }
    if (CheckBox* check = box(fullscreenBox))
        check->SetChecked(fullscreen);
    if (CheckBox* check = box(tutorialsBox))
        check->SetChecked(tutorials);
    if (CheckBox* check = box(effectsBox))
        check->SetChecked(effects);
    // A slider reports only a value that changed; the classes must follow the stored values
    // whichever the sliders showed before.
    ApplyVolumes();
}

void UIOptions::ApplyVolumes()
{
    IGameHost* game = IGameHost::Get();
    if (!game)
        return;
    SoundMgr& sound = game->GetSound();
    sound.SetMusicVolume(musicVolume / 100.0f);
    sound.SetSoundVolume(soundVolume / 100.0f);
    sound.SetVoiceVolume(voiceOvers ? voiceVolume / 100.0f : 0.0f);
}

void UIOptions::HandleSliderPressed(ISlider* moved)
{
    HandleSliderChanged(moved);
}

void UIOptions::HandleSliderChanged(ISlider* moved)
{
    if (!moved)
        return;
    if (moved == slider(musicSlider))
        musicVolume = moved->GetValue();
    else if (moved == slider(soundSlider))
        soundVolume = moved->GetValue();
    else if (moved == slider(voiceSlider) && voiceOvers)
        voiceVolume = moved->GetValue();
    ApplyVolumes();
}

void UIOptions::HandleCheckBoxPressed(CheckBox* pressed)
{
    // The other boxes are read on OK.
    if (pressed && pressed == box(facebookBox))
        applyFacebookBox(pressed);
}

void UIOptions::applyFacebookBox(CheckBox* pressed)
{
    IFaceBook* social = socialNetwork();
    if (!social || pressed->ticked == social->IsEnabled())
        return;
    // Ticked: the dialog connects. Either way the box then follows the real state (UpdateState).
    if (pressed->ticked)
    {
        if (IGameHost* game = IGameHost::Get())
            game->OpenSocialNetworkConnect();
    }
    else
        social->Disable();
}

void UIOptions::UpdateState()
{
    Screen::UpdateState();
    IFaceBook* network = socialNetwork();
    const bool social = network != nullptr;
    if (Instance_Base* extra = InstanceOf(FindChildByPath(L"_8")))
        extra->SetVisible(social);
    if (CheckBox* check = box(facebookBox))
    {
        check->SetVisible(social);
        check->SetEnabled(social);
        const bool enabled = social && network->IsEnabled();
        if (check->ticked != enabled)
            check->SetChecked(enabled);
    }
}

void UIOptions::OnGameEvent(const std::wstring& event, const std::wstring&)
{
    if (event != L"SETTINGS")
        return;
    // Settings applied while this screen is open (the speech screen's OK, the social dialog):
    // the player's unsaved edits here stay. Only the voice-over flag, which the speech screen
    // changes, is taken; the sound classes go back to what the sliders show.
    if (const XmlNode* settings = FindSettingsNode())
        voiceOvers = ReadFlagSetting(*settings, SettingId::VoiceOvers);
    if (ISlider* voice = slider(voiceSlider))
    {
        voice->SetValue(voiceOvers ? voiceVolume : 0.0f);
        voice->SetEnabled(voiceOvers);
    }
    ApplyVolumes();
}

void UIOptions::HandleButtonPressed(Button* button)
{
    if (!button)
        return;
    if (button->name == L"okButton")
        accept();
    else if (button->name == L"cancelButton")
        cancel();
    else if (button->name == L"speachsetupButton")
    {
        if (ScreenMgr* screens = ScreenMgr::Get())
            screens->OpenScreen(SpeechScreenName, L"", true, true);
    }
    else
        Close(false);
}

void UIOptions::takeBoxes()
{
    fullscreen = boxState(fullscreenBox, fullscreen);
    tutorials = boxState(tutorialsBox, tutorials);
    effects = boxState(effectsBox, effects);
}

void UIOptions::Store()
{
    XmlNode* settings = GetOrCreateSettingsNode();
    if (!settings)
        return;
    takeBoxes();
    WriteVolumeSetting(*settings, SettingId::MusicVolume, musicVolume);
    WriteVolumeSetting(*settings, SettingId::SoundVolume, soundVolume);
    WriteVolumeSetting(*settings, SettingId::VoiceVolume, voiceVolume);
    WriteFlagSetting(*settings, SettingId::Tutorials, tutorials);
    WriteFlagSetting(*settings, SettingId::WideFix, wideFix);
    WriteFlagSetting(*settings, SettingId::Effects, effects);
    WriteFlagSetting(*settings, SettingId::CustomCursor, customCursor);
}

void UIOptions::accept()
{
    // The sliders' and boxes' values taken.
    if (const ISlider* music = slider(musicSlider))
        musicVolume = music->GetValue();
    if (const ISlider* sound = slider(soundSlider))
        soundVolume = sound->GetValue();
    if (const ISlider* voice = slider(voiceSlider); voice && voiceOvers)
        voiceVolume = voice->GetValue();
    takeBoxes();
    // The display follows the full-screen box.
    if (EngineManager* engine = EngineManager::Get())
        engine->SetFullscreen(fullscreen);
    // The values into the profile's settings.
    Store();
    // Applied. Broadcasts "SETTINGS", on which this screen loads the stored values again.
    IGameHost* game = IGameHost::Get();
    if (game)
    {
        game->ApplySettings();
        // The profile saved.
        game->GetProfileStore().Save();
    }
    LogGameLine(L"options stored: music " + FormatVolumeSetting(musicVolume) + L", sound " +
                FormatVolumeSetting(soundVolume) + L", voice " + FormatVolumeSetting(voiceVolume));
    // The level-event report of each option.
    ReportOptionChange(L"Music:", FormatVolumeSetting(musicVolume));
    ReportOptionChange(L"Effects sound:", FormatVolumeSetting(soundVolume));
    ReportOptionChange(L"Voice:", FormatVolumeSetting(voiceVolume));
    ReportOptionChange(L"Fullscreen:", onOff(boxState(fullscreenBox, fullscreen)));
    ReportOptionChange(L"Tutorials:", onOff(boxState(tutorialsBox, tutorials)));
    ReportOptionChange(L"Facebook:", onOff(boxState(facebookBox, false)));
    ReportOptionChange(L"Effects:", onOff(boxState(effectsBox, effects)));
    // Accepted.
    Close(true);
}

void UIOptions::cancel()
{
    Load();
    ApplyVolumes();
    if (IGameHost* game = IGameHost::Get())
        game->ApplySettings();
    Close(false);
}
