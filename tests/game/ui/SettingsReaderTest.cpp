// One reading of the player's settings for everybody who reads them: each attribute of
// "SETTINGS_KEY" missing, empty, unreadable and written, through the game object's application
// (sound classes, script events, effects switch, slow-frame detection), the options screen, the
// speech screen and a board's effects. Found by the game object reading missing speech flags as
// off while the screens showed them ticked, and the engine's boolean words ("yes", "on") giving
// other values than the "1"/"0" the game writes.
#include "tests/game/ui/PlayerScreensFixture.h"

#include "engine/scene/effects/Instance_Effect.h"
#include "engine/scene/effects/ParticleManager.h"
#include "engine/scene/widgets/CheckBox.h"
#include "game/core/SettingsNode.h"
#include "game/hiddenobject/ISpyBoard.h"
#include "game/ui/UIOptions.h"
#include "game/ui/UISpeechParams.h"

#include <cwchar>
#include <map>

namespace PlayerScreensTest
{
namespace
{

// Every attribute as a profile holds it when the game wrote it, each the opposite of what the
// attribute reads as when it is missing, so that a wrong default shows.
const std::map<SettingId, std::wstring> kWritten = {
    {SettingId::MusicVolume, L"40"},  {SettingId::SoundVolume, L"60"}, {SettingId::VoiceVolume, L"30.000000"},
    {SettingId::Tutorials, L"1"},     {SettingId::Effects, L"1"},      {SettingId::CustomCursor, L"1"},
    {SettingId::Portraits, L"0"},     {SettingId::Subtitles, L"0"},    {SettingId::VoiceOvers, L"0"},
    {SettingId::SlowDetection, L"1"},
};

// One value of an attribute and what it reads as.
struct Case
{
    const char* name;
    const wchar_t* text; // null: the attribute is missing
    float volume;        // as a volume; -1: the default
    int flag;            // as a flag: 1 on, 0 off, -1 the default
};
const Case kCases[] = {
    {"missing", nullptr, -1, -1}, {"empty", L"", -1, -1},    {"a word", L"yes", -1, -1},
    {"a number", L"2", 2, -1},    {"a blank", L" 1", 1, -1}, {"words after", L"40abc", -1, -1},
    {"one", L"1", 1, 1},          {"zero", L"0", 0, 0},
};

class SettingsReaderTest : public PlayerScreens
{
public:
    // The profile's element made anew with the written values, the one setting as the case has it.
    void ReplaceSettings(SettingId setting, const Case& c)
    {
        XmlNode* profile = Game().GetProfileStore().FindCurrentProfile();
        ASSERT_NE(profile, nullptr);
        for (size_t i = 0; i < profile->children.size(); ++i)
            if (profile->children[i]->GetName() == L"SETTINGS_KEY")
                profile->RemoveChild(i--);
        XmlNode* settings = profile->AddNewChild(L"SETTINGS_KEY");
        for (const auto& [which, text] : kWritten)
            if (which != setting)
                settings->SetAttribute(SettingName(which), text);
            else if (c.text)
                settings->SetAttribute(SettingName(which), c.text);
    }

    // What a setting should read as in this case.
    static float Volume(SettingId which, SettingId setting, const Case& c)
    {
        if (which != setting)
            return std::wcstof(kWritten.at(which).c_str(), nullptr);
        return c.volume < 0 ? DefaultVolumeSetting(which) : c.volume;
    }
    static bool On(SettingId which, SettingId setting, const Case& c)
    {
        if (which != setting)
            return kWritten.at(which) == L"1";
        return c.flag < 0 ? DefaultFlagSetting(which) : c.flag == 1;
    }

    // Every attribute in every case.
    template <class Check> void ForEveryCase(Check check)
    {
        for (const auto& entry : kWritten)
            for (const Case& c : kCases)
            {
                const wchar_t* name = SettingName(entry.first);
                SCOPED_TRACE(std::string(name, name + std::wcslen(name)) + " " + c.name);
                ReplaceSettings(entry.first, c);
                check(entry.first, c);
            }
    }

    static std::string Flag(bool on) { return on ? "true" : "false"; }
};

TEST_F(SettingsReaderTest, EveryUserReadsEveryAttributeAlike)
{
    StartWith("Ann", "<PROFILE NAME=\"Ann\"/>");
    // A board with an effect named as an effect.
    Instance_Base* made = nullptr;
    Instance_Movie::CreateInstanceCore(UserInterface::Get()->GetRoot(), L"", L"board", true,
                                       ISpyBoard::StaticClass(), &made);
    auto* board = RObjectCast<ISpyBoard>(made);
    ASSERT_NE(board, nullptr);
    made = nullptr;
    Instance_Movie::CreateInstanceCore(board, L"", L"fx_glow", true, Instance_Effect::StaticClass(), &made);
    auto* glow = RObjectCast<Instance_Effect>(made);
    ASSERT_NE(glow, nullptr);
    glow->startPending = true; // lives without particles

    // The game object, with no screen open (the options screen keeps its sliders' volumes).
    ForEveryCase(
        [&](SettingId setting, const Case& c)
        {
            ClearScriptEvents();
            Game().ApplySettings();
            const bool voiceOvers = On(SettingId::VoiceOvers, setting, c);
            const float voice = voiceOvers ? Volume(SettingId::VoiceVolume, setting, c) / 100.0f : 0.0f;
            EXPECT_NEAR(ClassVolume(L"Music"), Volume(SettingId::MusicVolume, setting, c) / 100.0f, 1e-5f);
            EXPECT_NEAR(ClassVolume(L"Sound"), Volume(SettingId::SoundVolume, setting, c) / 100.0f, 1e-5f);
            EXPECT_NEAR(ClassVolume(L"Voice"), voice, 1e-5f);
            char voiceEvent[64];
            std::snprintf(voiceEvent, sizeof voiceEvent, "VoiceVolumeChanged %.6g", double(voice));
            EXPECT_EQ(
                ScriptEvents(),
                (std::vector<std::string>{
                    "EnableTutorials " + Flag(On(SettingId::Tutorials, setting, c)),
                    "SpeechOptionChanged SETTINGS_PORTRAITS_ON " + Flag(On(SettingId::Portraits, setting, c)),
                    "SpeechOptionChanged SETTINGS_SUBS_ON " + Flag(On(SettingId::Subtitles, setting, c)),
                    "SpeechOptionChanged SETTINGS_VOICEOVERS_ON " + Flag(voiceOvers),
                    voiceEvent,
                }));
            const bool effects = On(SettingId::Effects, setting, c);
            EXPECT_EQ(ParticleManager::Get()->reducedEffects, !effects);
            EXPECT_EQ(Game().GetSlowFrameDetector().IsEnabled(),
                      effects && On(SettingId::SlowDetection, setting, c));
            // The board.
            board->ApplyEffectSettings();
            EXPECT_EQ(glow->visible, effects);
        });

    // The screens.
    auto* options = Open<UIOptions>(L"dlg_options");
    ASSERT_NE(options, nullptr);
    auto* speech = Open<UISpeechParams>(L"dlg_speech_setup");
    ASSERT_NE(speech, nullptr);
    ForEveryCase(
        [&](SettingId setting, const Case& c)
        {
            options->Load();
            EXPECT_FLOAT_EQ(options->GetMusicVolume(), Volume(SettingId::MusicVolume, setting, c));
            EXPECT_FLOAT_EQ(options->GetSoundVolume(), Volume(SettingId::SoundVolume, setting, c));
            EXPECT_FLOAT_EQ(options->GetVoiceVolume(), Volume(SettingId::VoiceVolume, setting, c));
            EXPECT_EQ(options->GetVoiceOvers(), On(SettingId::VoiceOvers, setting, c));
            EXPECT_EQ(Child<CheckBox>(options, L"cb_tutorials")->ticked,
                      On(SettingId::Tutorials, setting, c));
            EXPECT_EQ(Child<CheckBox>(options, L"cb_effects")->ticked, On(SettingId::Effects, setting, c));
            speech->Load();
            EXPECT_EQ(speech->GetPortraits(), On(SettingId::Portraits, setting, c));
            EXPECT_EQ(speech->GetSubtitles(), On(SettingId::Subtitles, setting, c));
            EXPECT_EQ(speech->GetVoiceOvers(), On(SettingId::VoiceOvers, setting, c));
        });
}

// A profile without the element gets one with the values of a new element, which every user reads
// as those values.
TEST_F(SettingsReaderTest, ANewElementHoldsTheCreationValues)
{
    StartWith("Bo", "<PROFILE NAME=\"Bo\"/>");
    const XmlNode* settings = Settings();
    ASSERT_NE(settings, nullptr);
    for (size_t i = 0; i < kSettingCount; ++i)
    {
        const SettingId setting = SettingId(i);
        const wchar_t* created = CreatedSettingText(setting);
        EXPECT_EQ(Setting(SettingName(setting)), created ? created : L"(missing)");
    }
    const PlayerSettings read = ReadPlayerSettings(*settings);
    EXPECT_EQ(read.musicVolume, 50.0f);
    EXPECT_EQ(read.soundVolume, 75.0f);
    EXPECT_EQ(read.voiceVolume, 75.0f);
    EXPECT_TRUE(read.tutorials && read.effects && read.portraits && read.subtitles && read.voiceOvers &&
                read.slowDetection);
    EXPECT_FALSE(read.customCursor);
}

} // namespace
} // namespace PlayerScreensTest
