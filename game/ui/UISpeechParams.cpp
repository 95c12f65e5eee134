// The speech settings screen; see UISpeechParams.h.
#include "game/ui/UISpeechParams.h"

#include "engine/core/diagnostics/Logger.h"
#include "engine/core/xml/XmlNode.h"
#include "engine/scene/script/LuaBinding.h"
#include "engine/scene/ui/UserInterface.h"
#include "engine/scene/widgets/Button.h"
#include "engine/scene/widgets/CheckBox.h"
#include "game/core/GameLog.h"
#include "game/core/IGameHost.h"
#include "game/core/ProfileStore.h"
#include "game/core/SettingsNode.h"
#include "game/media/SoundMgr.h"
#include "game/ui/DialogKeys.h"

using namespace TarnEngine;

// Every box is optional: a definition that lacks one still loads, and everything done to that box
// is skipped.
TARN_IMPLEMENT_RINSTANCECLASS(UISpeechParams, Screen, RObjectFactory<UISpeechParams>, L"UISpeechParams",
                              &UISpeechParams::RegisterLua)

namespace
{

// What the player did on this screen, for the game's log.
} // namespace

void UISpeechParams::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    def.AddParent(Screen::StaticScriptName());
    def.SetConstructor(&LuaConstruct<UISpeechParams>);
    def.Build(StaticScriptName());
}

CheckBox* UISpeechParams::box(const InstanceHandle& handle) const
{
    return RObjectCast<CheckBox>(InstanceOf(handle));
}

void UISpeechParams::OnScreenLoaded()
{
    // The lambda yields the child's handle only when the child exists and is a CheckBox; otherwise
    // it yields an empty handle. For an empty handle box() returns null, so every later use of
    // that box is skipped.
    const auto bind = [this](const wchar_t* childName)
    {
        const InstanceHandle found = FindChildByPath(childName);
        return RObjectCast<CheckBox>(InstanceOf(found)) ? found : InstanceHandle();
    };
    // Keys go only to global handlers.
    if (UserInterface* ui = UserInterface::Get())
        ui->AddGlobalHandler(movieHandle);
    portraitsBox = bind(L"cb_char_portraits");
    subtitlesBox = bind(L"cb_subtitles");
    voiceOverBox = bind(L"cb_playvoiceover");
    // Load runs after the three binds because ShowValues writes into whichever boxes were found.
    Load();
}

void UISpeechParams::Load()
{
    // Without a settings element the fields keep their initial values: all three flags on and a
    // voice volume of 0.
    if (const XmlNode* settings = FindSettingsNode())
    {
        const PlayerSettings read = ReadPlayerSettings(*settings);
        portraits = read.portraits;
        subtitles = read.subtitles;
        voiceOvers = read.voiceOvers;
        // The voice volume is only read here, to drive the Voice class in ShowValues; Store never
        // writes it back.
        voiceVolume = read.voiceVolume;
    }
    ShowValues();
}

void UISpeechParams::ShowValues()
{
    if (CheckBox* check = box(portraitsBox))
        check->SetChecked(portraits);
    if (CheckBox* check = box(subtitlesBox))
    {
        check->SetEnabled(portraits);
        check->SetChecked(subtitles);
    }
    if (CheckBox* check = box(voiceOverBox))
    {
        check->SetChecked(voiceOvers);
        // The Voice volume is set only when the voice-over box exists. A stored volume of 75 gives
        // 0.75, and voice-overs off give 0.
        if (IGameHost* game = IGameHost::Get())
            game->GetSound().SetVoiceVolume(voiceOvers ? voiceVolume / 100.0f : 0.0f);
    }
}

void UISpeechParams::HandleCheckBoxPressed(CheckBox* pressed)
{
    if (!pressed)
        return;
    if (pressed == box(portraitsBox))
    {
        // Only the field changes here. The Voice class's volume is set again only through
        // ShowValues, which runs on load or through btn_center.
        portraits = pressed->ticked;
        if (CheckBox* check = box(subtitlesBox))
            check->SetEnabled(portraits);
    }
    else if (pressed == box(subtitlesBox))
        subtitles = pressed->ticked;
    else if (pressed == box(voiceOverBox))
        voiceOvers = pressed->ticked;
}

void UISpeechParams::Store()
{
    XmlNode* settings = GetOrCreateSettingsNode();
    // When there is no settings element, the profile stays as it was and none of the flags is
    // written.
    if (!settings)
        return;
    WriteFlagSetting(*settings, SettingId::Portraits, portraits);
    WriteFlagSetting(*settings, SettingId::Subtitles, subtitles);
    WriteFlagSetting(*settings, SettingId::VoiceOvers, voiceOvers);
}

void UISpeechParams::HandleButtonPressed(Button* button)
{
    if (!button)
        return;
    if (button->name == L"btn_left")
    {
        // Store runs before ApplySettings so that the broadcast already finds the new flags in the
        // settings element.
        Store();
        LogGameLine(std::wstring(L"speech settings stored: portraits ") + (portraits ? L"on" : L"off") +
                    L", subtitles " + (subtitles ? L"on" : L"off") + L", voice-overs " +
                    (voiceOvers ? L"on" : L"off"));
        if (IGameHost* game = IGameHost::Get())
        {
            // Broadcasts "SETTINGS": the options screen below loads the new flags.
            game->ApplySettings();
            game->GetProfileStore().Save();
        }
        Close(true);
    }
    else if (button->name == L"btn_center")
    {
        // This resets only the fields and the boxes; nothing is stored. Pressing btn_right
        // afterwards leaves the stored flags as they were.
        portraits = subtitles = voiceOvers = true;
        ShowValues();
    }
    else if (button->name == L"btn_right")
        Close(false);
}

void UISpeechParams::OnKeyDown(InstanceHandle instance, uint32_t key)
{
    // Keys addressed to another instance are ignored, and so are keys that arrive while
    // DialogTakesKeys refuses this screen.
    if (!IsSelf(instance) || !DialogTakesKeys(*this))
        return;
    if (key == Button::KeyEscape)
        PressAsClicked(RObjectCast<Button>(InstanceOf(FindChildByPath(L"btn_right"))));
    else if (key == Button::KeyEnter)
        PressAsClicked(RObjectCast<Button>(InstanceOf(FindChildByPath(L"btn_left"))));
}
