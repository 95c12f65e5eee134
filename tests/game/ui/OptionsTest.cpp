// The options and speech screens on the sample's definitions: stored settings into the sliders,
// boxes and sound classes (checked and clamped), live volumes, OK (attributes, order, application,
// the "SETTINGS" broadcast, the file, the seven option reports), Cancel, the speech screen over the
// options, Escape and Enter on both, no current profile, and a definition that lacks controls.
#include "tests/game/ui/PlayerScreensFixture.h"

#include "engine/core/diagnostics/FernlinkClient.h"
#include "engine/scene/widgets/CheckBox.h"
#include "engine/scene/widgets/Slider.h"
#include "game/core/SettingsNode.h"
#include "game/ui/UIOptions.h"
#include "game/ui/UISpeechParams.h"

namespace PlayerScreensTest
{
namespace
{

// Collects one entry per call of the options-accepted hook. It lives at namespace scope, so
// StartAnn clears it before each use; otherwise entries from an earlier test would remain.
std::vector<std::wstring> g_reports;

// Matches the hook's signature but keeps only the key and the value, joined by one space. The
// expectations later read like "Music: 70.000000" and "Facebook: off".
void recordOption(double, const wchar_t* key, const wchar_t* value, int32_t)
{
    g_reports.push_back(std::wstring(key) + L" " + value);
}

// Inserts the attribute text into the SETTINGS_KEY element verbatim, so it must already be valid
// attribute syntax. An empty string gives an element with no attributes.
std::string annProfile(const std::string& settings)
{
    return "<PROFILE NAME=\"Ann\"><SETTINGS_KEY " + settings + "/></PROFILE>";
}

// The default stored settings. Volumes of 40, 60 and 30 give class volumes of 0.4, 0.6 and 0.3.
// Effects are off while the other flags are on, so a ticked and an unticked box can both be
// checked.
const char* const kStored = "SETTINGS_MUSIC_VOL=\"40\" SETTINGS_SOUND_VOL=\"60\" SETTINGS_VOICE_VOL=\"30\" "
                            "SETTINGS_VOICEOVERS_ON=\"1\" SETTINGS_TUTORIALS_ON=\"1\" SETTINGS_FX_ON=\"0\" "
                            "SETTINGS_CUSTCURSOR_ON=\"1\" SETTINGS_PORTRAITS_ON=\"1\" SETTINGS_SUBS_ON=\"1\"";

class OptionsTest : public PlayerScreens
{
public:
    // Clears the reports and sets the hook only after Start has run, so g_reports holds just what
    // later presses of OK produce.
    void StartAnn(const std::string& settings = kStored)
    {
        StartWith("Ann", annProfile(settings));
        g_reports.clear();
        fernlinkHooks.optionsAccepted = &recordOption;
    }

    // The hooks are reset before the base teardown, which shuts the game down.
    void TearDown() override
    {
        ResetFernlinkHooks();
        PlayerScreens::TearDown();
    }

    // Opens the screen modally and runs frames until it reports StateOpen. Returns null when the
    // instance is not a UIOptions.
    UIOptions* OpenOptions() { return Open<UIOptions>(L"dlg_options"); }

    // These lookups return null for a missing path or a child of another class. Most callers
    // dereference the result directly, so a missing control crashes the test unless it is asserted
    // first.
    ISlider* Slider(Screen* screen, const wchar_t* name) { return Child<ISlider>(screen, name); }
    CheckBox* Box(Screen* screen, const wchar_t* name) { return Child<CheckBox>(screen, name); }
    Button* ButtonOf(Screen* screen, const wchar_t* name) { return Child<Button>(screen, name); }

    // Counts the "SETTINGS" broadcasts through a script screen's table.
    void CountSettingsBroadcasts()
    {
        ASSERT_TRUE(Lua("settingsSeen = 0 "
                        "local previous = __OnEvent "
                        "function __OnEvent(name, ...) "
                        "  if name == 'EnableTutorials' then settingsSeen = settingsSeen + 1 end "
                        "  previous(name, ...) end"));
    }
};

// Music 40 and sfx 60 come from kStored. The voice slider is enabled because
// SETTINGS_VOICEOVERS_ON is "1".
TEST_F(OptionsTest, StoredVolumesReachTheSlidersAndTheSoundClasses)
{
    StartAnn();
    UIOptions* options = OpenOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_FLOAT_EQ(Slider(options, L"slider_music")->GetValue(), 40.0f);
    EXPECT_FLOAT_EQ(Slider(options, L"slider_sfx")->GetValue(), 60.0f);
    EXPECT_FLOAT_EQ(Slider(options, L"slider_voice")->GetValue(), 30.0f);
    EXPECT_TRUE(Slider(options, L"slider_voice")->enabled);
    // The music slider drives three classes at once: Music, Ambient and Effects all get 40 / 100 =
    // 0.4.
    for (const wchar_t* music : {L"Music", L"Ambient", L"Effects"})
        EXPECT_NEAR(ClassVolume(music), 0.4f, 1e-5f) << music;
    EXPECT_NEAR(ClassVolume(L"Sound"), 0.6f, 1e-5f);
    EXPECT_NEAR(ClassVolume(L"Voice"), 0.3f, 1e-5f);
    // kStored has SETTINGS_TUTORIALS_ON "1" and SETTINGS_FX_ON "0". No fullscreen attribute is
    // stored, and that box reads unticked.
    EXPECT_TRUE(Box(options, L"cb_tutorials")->ticked);
    EXPECT_FALSE(Box(options, L"cb_effects")->ticked);
    EXPECT_FALSE(Box(options, L"cb_fullscreen")->ticked);
    // No social-network object: its box and "_8" stay hidden, the box unticked.
    Frames(3);
    EXPECT_FALSE(Box(options, L"cb_facebook")->visible);
    EXPECT_FALSE(Box(options, L"cb_facebook")->ticked);
    EXPECT_FALSE(Child(options, L"_8")->visible);
}

TEST_F(OptionsTest, StoredVolumesThatAreNoNumbersOrOutOfRangeAreMended)
{
    struct Case
    {
        const char* stored;
        float value;
    };
    // Each case pairs a stored string with the slider value expected after mending. Text that is
    // not a number, nan and inf become 0; 150 is clamped to 100; -3 is clamped to 0; 55.5 passes
    // unchanged.
    const Case cases[] = {{"abc", 0.0f}, {"nan", 0.0f}, {"150", 100.0f},
                          {"-3", 0.0f},  {"inf", 0.0f}, {"55.5", 55.5f}};
    // The game starts once. Each case then rewrites all three volume attributes on the live
    // profile node and opens a new screen, which reads the stored values when it opens.
    StartAnn();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        // Widens the byte string one char per wchar_t. This is enough for the plain ASCII case
        // strings.
        const std::wstring text(c.stored, c.stored + std::strlen(c.stored));
        for (const wchar_t* name : {L"SETTINGS_MUSIC_VOL", L"SETTINGS_SOUND_VOL", L"SETTINGS_VOICE_VOL"})
            Settings()->SetAttribute(name, text);
        UIOptions* options = OpenOptions();
        ASSERT_NE(options, nullptr);
        for (const wchar_t* slider : {L"slider_music", L"slider_sfx", L"slider_voice"})
            EXPECT_FLOAT_EQ(Slider(options, slider)->GetValue(), c.value) << slider;
        EXPECT_FLOAT_EQ(options->GetMusicVolume(), c.value);
        // The class volume is the slider value over 100. For example, the "55.5" case gives 0.555,
        // and "150" gives 1.0.
        EXPECT_NEAR(ClassVolume(L"Music"), c.value / 100.0f, 1e-5f);
        EXPECT_NEAR(ClassVolume(L"Voice"), c.value / 100.0f, 1e-5f);
        // Waiting until the screen is gone makes the next OpenOptions create a fresh screen, not
        // find the closing one.
        options->Close(false);
        ASSERT_TRUE(FramesUntilGone(L"dlg_options"));
    }
}

TEST_F(OptionsTest, WithVoiceOversOffTheVoiceSliderIsSilentAndTheStoredVolumeKept)
{
    StartAnn("SETTINGS_MUSIC_VOL=\"40\" SETTINGS_SOUND_VOL=\"60\" SETTINGS_VOICE_VOL=\"30\" "
             "SETTINGS_VOICEOVERS_ON=\"0\"");
    UIOptions* options = OpenOptions();
    ASSERT_NE(options, nullptr);
    ISlider* voice = Slider(options, L"slider_voice");
    // The stored voice volume is 30, but with voice-overs off the slider shows 0 and is disabled.
    EXPECT_FLOAT_EQ(voice->GetValue(), 0.0f);
    EXPECT_FALSE(voice->enabled);
    EXPECT_EQ(ClassVolume(L"Voice"), 0.0f);
    Click(ButtonOf(options, L"okButton"));
    // OK writes back the stored 30 in six-decimal form, not the 0 the slider shows. The Voice
    // class stays silent.
    EXPECT_EQ(Setting(L"SETTINGS_VOICE_VOL"), L"30.000000");
    EXPECT_EQ(ClassVolume(L"Voice"), 0.0f);
}

TEST_F(OptionsTest, TheMusicSliderMovesTheMusicClassesAtOnce)
{
    StartAnn();
    UIOptions* options = OpenOptions();
    ASSERT_NE(options, nullptr);
    Slider(options, L"slider_music")->SetValue(70.0f);
    for (const wchar_t* music : {L"Music", L"Ambient", L"Effects"})
        EXPECT_NEAR(ClassVolume(music), 0.7f, 1e-5f) << music;
    // Moving the music slider leaves the Sound class at the stored 0.6.
    EXPECT_NEAR(ClassVolume(L"Sound"), 0.6f, 1e-5f);
    // Nothing is stored before OK.
    EXPECT_EQ(Setting(L"SETTINGS_MUSIC_VOL"), L"40");
}

TEST_F(OptionsTest, OkStoresInOrderAppliesOnceBroadcastsSavesAndReports)
{
    StartAnn();
    UIOptions* options = OpenOptions();
    ASSERT_NE(options, nullptr);
    Slider(options, L"slider_music")->SetValue(70.0f);
    Slider(options, L"slider_voice")->SetValue(20.0f);
    Click(Box(options, L"cb_effects"));
    EXPECT_TRUE(Box(options, L"cb_effects")->ticked);
    // A script screen hears the broadcast.
    ASSERT_TRUE(BuildPanelClass("{ OnScreenEvent = function(self, name, value) "
                                "table.insert(told, name .. '=' .. value) end }"));
    // Creates the script screen whose OnScreenEvent appends "name=value" to the global list told.
    // This is how the SETTINGS broadcast becomes observable.
    ASSERT_TRUE(Lua("g_ScreenMgr2:CreateScreen('lua_panel', 'lua_panel', true, false)"));
    Frames(2);
    // Events are cleared and the write count is taken after all setup, so the checks below measure
    // only the effects of OK.
    ClearScriptEvents();
    const int writes = ProfileWrites();
    Click(ButtonOf(options, L"okButton"));

    XmlNode* settings = Settings();
    ASSERT_NE(settings, nullptr);
    // Volumes are written with six decimals, as in "70.000000", while flags are written as "1" or
    // "0".
    EXPECT_EQ(Setting(L"SETTINGS_MUSIC_VOL"), L"70.000000");
    EXPECT_EQ(Setting(L"SETTINGS_SOUND_VOL"), L"60.000000");
    EXPECT_EQ(Setting(L"SETTINGS_VOICE_VOL"), L"20.000000");
    EXPECT_EQ(Setting(L"SETTINGS_TUTORIALS_ON"), L"1");
    // SETTINGS_WIDE_FIX is absent from kStored, yet OK writes it as "0".
    EXPECT_EQ(Setting(L"SETTINGS_WIDE_FIX"), L"0");
    EXPECT_EQ(Setting(L"SETTINGS_FX_ON"), L"1");
    EXPECT_EQ(Setting(L"SETTINGS_CUSTCURSOR_ON"), L"1") << "no control edits it: written back as read";
    // Applied once: one "EnableTutorials" per application.
    EXPECT_EQ(ScriptEvents("EnableTutorials"), std::vector<std::string>{"EnableTutorials true"});
    // The broadcast reaches the script screen with the name SETTINGS and an empty value.
    EXPECT_EQ(Told(), "SETTINGS=");
    // OK writes the profile file exactly once, and the new music volume appears in that file.
    EXPECT_EQ(ProfileWrites(), writes + 1);
    EXPECT_NE(ProfileFileText().find(L"SETTINGS_MUSIC_VOL=\"70.000000\""), std::wstring::npos);
    // Exactly seven reports, in this order. Volumes use the six-decimal form and flags read on or
    // off. Facebook is off because no social-network object exists.
    EXPECT_EQ(g_reports, (std::vector<std::wstring>{L"Music: 70.000000", L"Effects sound: 60.000000",
                                                    L"Voice: 20.000000", L"Fullscreen: off", L"Tutorials: on",
                                                    L"Facebook: off", L"Effects: on"}));
    EXPECT_TRUE(FramesUntilGone(L"dlg_options"));
}

TEST_F(OptionsTest, AProfileWithoutASettingsElementGetsOneWithTheScreensValues)
{
    StartWith("Bo", "<PROFILE NAME=\"Bo\"/>");
    // The game object made the element when it activated the profile; without it the screen
    // makes its own.
    XmlNode* profile = Game().GetProfileStore().FindCurrentProfile();
    // Removes every SETTINGS_KEY child. The i-- keeps the index on the element that slid into the
    // removed slot. At i == 0 it wraps the size_t to its maximum, and ++i brings it back to 0,
    // which is well-defined unsigned arithmetic.
    for (size_t i = 0; i < profile->children.size(); ++i)
        if (profile->children[i]->GetName() == L"SETTINGS_KEY")
            profile->RemoveChild(i--);
    UIOptions* options = OpenOptions();
    ASSERT_NE(options, nullptr);
    // With no element to read, the screen shows its own initial value of 75.
    EXPECT_FLOAT_EQ(Slider(options, L"slider_music")->GetValue(), 75.0f);
    // Store is called directly, without OK, so only the creation of the element and its seven
    // attributes is exercised.
    options->Store();
    ASSERT_NE(Settings(), nullptr);
    // These are the same seven names that OK writes in
    // OkStoresInOrderAppliesOnceBroadcastsSavesAndReports.
    EXPECT_EQ(Settings()->attributes.size(), 7u);
    // The screen's own initial values.
    EXPECT_EQ(Setting(L"SETTINGS_MUSIC_VOL"), L"75.000000");
    EXPECT_EQ(Setting(L"SETTINGS_SOUND_VOL"), L"50.000000");
    EXPECT_EQ(Setting(L"SETTINGS_VOICE_VOL"), L"75.000000");
    EXPECT_EQ(Setting(L"SETTINGS_WIDE_FIX"), L"0");
    EXPECT_EQ(Setting(L"SETTINGS_CUSTCURSOR_ON"), L"1");
}

TEST_F(OptionsTest, CancelPutsTheStoredVolumesBackAndLeavesTheFile)
{
    StartAnn();
    // The file's bytes are captured before the screen opens, so the final comparison shows that
    // Cancel left the file as it was.
    const std::string before = ReadText(ProfileFile());
    UIOptions* options = OpenOptions();
    ASSERT_NE(options, nullptr);
    Slider(options, L"slider_music")->SetValue(90.0f);
    Slider(options, L"slider_sfx")->SetValue(10.0f);
    EXPECT_NEAR(ClassVolume(L"Music"), 0.9f, 1e-5f);
    const int writes = ProfileWrites();
    Click(ButtonOf(options, L"cancelButton"));
    // Cancel restores the class volumes from the stored 40 and 60, undoing the live slider edits
    // of 90 and 10.
    EXPECT_NEAR(ClassVolume(L"Music"), 0.4f, 1e-5f);
    EXPECT_NEAR(ClassVolume(L"Sound"), 0.6f, 1e-5f);
    EXPECT_EQ(Setting(L"SETTINGS_MUSIC_VOL"), L"40");
    EXPECT_EQ(ProfileWrites(), writes);
    EXPECT_TRUE(FramesUntilGone(L"dlg_options"));
    EXPECT_EQ(ReadText(ProfileFile()), before);
}

TEST_F(OptionsTest, EscapeAndEnterPressCancelAndOk)
{
    StartAnn();
    UIOptions* options = OpenOptions();
    ASSERT_NE(options, nullptr);
    Slider(options, L"slider_music")->SetValue(90.0f);
    // Escape behaves as Cancel, putting Music back to 0.4.
    TypeKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_NEAR(ClassVolume(L"Music"), 0.4f, 1e-5f);
    // The screen must be gone before it is reopened; otherwise OpenOptions could meet the closing
    // instance.
    ASSERT_TRUE(FramesUntilGone(L"dlg_options"));
    options = OpenOptions();
    ASSERT_NE(options, nullptr);
    Slider(options, L"slider_music")->SetValue(90.0f);
    // Enter behaves as OK, storing the slider's 90 as "90.000000".
    TypeKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_EQ(Setting(L"SETTINGS_MUSIC_VOL"), L"90.000000");
}

TEST_F(OptionsTest, TheSpeechButtonOpensTheSpeechScreenOverTheOptions)
{
    StartAnn();
    UIOptions* options = OpenOptions();
    ASSERT_NE(options, nullptr);
    Click(ButtonOf(options, L"speachsetupButton"));
    // Runs frames for the speech screen to open. It must then be the top modal screen while the
    // options screen stays in StateOpen below it.
    Frames(30);
    Screen* top = Screens().GetTopModalScreen();
    ASSERT_NE(top, nullptr);
    EXPECT_NE(RObjectCast<UISpeechParams>(top), nullptr);
    EXPECT_TRUE(IsOpen(L"dlg_options"));
    EXPECT_EQ(options->GetScreenState(), Screen::StateOpen);
}

TEST_F(OptionsTest, WithoutACurrentProfileTheInitialValuesShowAndOkStillWritesTheFile)
{
    // With both strings empty, StartWith writes no profile file, so no current profile exists.
    StartWith("", "");
    ASSERT_EQ(Game().GetProfileStore().FindCurrentProfile(), nullptr);
    UIOptions* options = OpenOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_FLOAT_EQ(options->GetMusicVolume(), 75.0f);
    EXPECT_FLOAT_EQ(options->GetSoundVolume(), 50.0f);
    EXPECT_FLOAT_EQ(Slider(options, L"slider_music")->GetValue(), 75.0f);
    EXPECT_FLOAT_EQ(Slider(options, L"slider_sfx")->GetValue(), 50.0f);
    EXPECT_FLOAT_EQ(Slider(options, L"slider_voice")->GetValue(), 75.0f);
    const int writes = ProfileWrites();
    // Calls the button handler directly rather than clicking.
    options->HandleButtonPressed(ButtonOf(options, L"okButton"));
    EXPECT_EQ(ProfileWrites(), writes + 1);
    // OK still writes the file, but it holds no SETTINGS_KEY because there is no profile to carry
    // one.
    EXPECT_EQ(ProfileFileText().find(L"SETTINGS_KEY"), std::wstring::npos);
}

TEST_F(OptionsTest, ADefinitionWithoutSomeControlsWorksWithTheRest)
{
    // The sample's options screen without its voice slider and effects box.
    std::string screens = ReadText(SampleInput() / "definitions/screens.xml");
    // The pattern matches an instance block of exactly three lines: the opening tag indented four
    // spaces, one inner line, then the closing tag. A block laid out any other way stays, which is
    // why the removal is asserted.
    for (const char* name : {"slider_voice", "cb_effects"})
        screens = std::regex_replace(screens,
                                     std::regex("    <Instance type=\"library\" instancename=\"" +
                                                std::string(name) + "\"[^>]*>\n[^\n]*\n    </Instance>\n"),
                                     "");
    ASSERT_EQ(screens.find("instancename=\"slider_voice\""), std::string::npos);
    // The edited definitions overwrite the copy SetUp made, and this must happen before StartAnn
    // loads them.
    WriteContent("input/definitions/screens.xml", screens);
    StartAnn();
    UIOptions* options = OpenOptions();
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(Slider(options, L"slider_voice"), nullptr);
    // With no voice slider, the Voice class still takes the stored 30 as 0.3.
    EXPECT_NEAR(ClassVolume(L"Voice"), 0.3f, 1e-5f);
    Slider(options, L"slider_music")->SetValue(80.0f);
    Click(ButtonOf(options, L"okButton"));
    EXPECT_EQ(Setting(L"SETTINGS_MUSIC_VOL"), L"80.000000");
    // Missing controls leave their attributes as read: voice stays at 30 and FX_ON at "0".
    EXPECT_EQ(Setting(L"SETTINGS_VOICE_VOL"), L"30.000000");
    EXPECT_EQ(Setting(L"SETTINGS_FX_ON"), L"0") << "as read";
    EXPECT_EQ(g_reports.back(), L"Effects: off");
}

// ---- The speech screen.

class SpeechTest : public OptionsTest
{
public:
    // Opens the speech screen on its own, without the options screen beneath it.
    UISpeechParams* OpenSpeech() { return Open<UISpeechParams>(L"dlg_speech_setup"); }
};

TEST_F(SpeechTest, MissingAttributesReadAsOn)
{
    // Only the voice volume is stored. All three flags are missing and read as on.
    StartAnn("SETTINGS_VOICE_VOL=\"30\"");
    UISpeechParams* speech = OpenSpeech();
    ASSERT_NE(speech, nullptr);
    for (const wchar_t* box : {L"cb_char_portraits", L"cb_subtitles", L"cb_playvoiceover"})
        EXPECT_TRUE(Box(speech, box)->ticked) << box;
    EXPECT_TRUE(Box(speech, L"cb_subtitles")->enabled);
    EXPECT_NEAR(ClassVolume(L"Voice"), 0.3f, 1e-5f);
}

TEST_F(SpeechTest, PortraitsOffDisableTheSubtitlesBoxWhichKeepsItsOwnState)
{
    StartAnn("SETTINGS_VOICE_VOL=\"30\" SETTINGS_PORTRAITS_ON=\"0\" SETTINGS_SUBS_ON=\"1\"");
    UISpeechParams* speech = OpenSpeech();
    ASSERT_NE(speech, nullptr);
    CheckBox* subtitles = Box(speech, L"cb_subtitles");
    EXPECT_FALSE(subtitles->enabled);
    EXPECT_TRUE(subtitles->ticked);
    // Portraits on, subtitles off, portraits off again: the subtitles keep "off" and store it.
    Click(Box(speech, L"cb_char_portraits"));
    EXPECT_TRUE(subtitles->enabled);
    Click(subtitles);
    EXPECT_FALSE(subtitles->ticked);
    Click(Box(speech, L"cb_char_portraits"));
    EXPECT_FALSE(subtitles->enabled);
    // btn_left stores the boxes as they are. Subtitles store "0" even though the box is disabled.
    Click(Child<Button>(speech, L"btn_left"));
    EXPECT_EQ(Setting(L"SETTINGS_PORTRAITS_ON"), L"0");
    EXPECT_EQ(Setting(L"SETTINGS_SUBS_ON"), L"0");
    EXPECT_EQ(Setting(L"SETTINGS_VOICEOVERS_ON"), L"1");
}

TEST_F(SpeechTest, DefaultsTurnEverythingOnAndStoreNothing)
{
    StartAnn("SETTINGS_VOICE_VOL=\"30\" SETTINGS_PORTRAITS_ON=\"0\" SETTINGS_SUBS_ON=\"0\" "
             "SETTINGS_VOICEOVERS_ON=\"0\"");
    UISpeechParams* speech = OpenSpeech();
    ASSERT_NE(speech, nullptr);
    EXPECT_EQ(ClassVolume(L"Voice"), 0.0f);
    const int writes = ProfileWrites();
    // btn_center ticks all three boxes and restores the Voice class to 0.3. It stores nothing and
    // writes no file, and the screen stays open.
    Click(Child<Button>(speech, L"btn_center"));
    for (const wchar_t* box : {L"cb_char_portraits", L"cb_subtitles", L"cb_playvoiceover"})
        EXPECT_TRUE(Box(speech, box)->ticked) << box;
    EXPECT_NEAR(ClassVolume(L"Voice"), 0.3f, 1e-5f);
    EXPECT_EQ(Setting(L"SETTINGS_VOICEOVERS_ON"), L"0");
    EXPECT_EQ(ProfileWrites(), writes);
    EXPECT_TRUE(IsOpen(L"dlg_speech_setup"));
}

TEST_F(SpeechTest, OkStoresAppliesSavesAndTheOptionsBelowFollow)
{
    StartAnn();
    UIOptions* options = OpenOptions();
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(Slider(options, L"slider_voice")->enabled);
    Click(ButtonOf(options, L"speachsetupButton"));
    // The speech screen was opened by the button, not by Open, so it is looked up by name and
    // waited on here.
    auto* speech = RObjectCast<UISpeechParams>(Screens().FindScreen(L"dlg_speech_setup"));
    ASSERT_NE(speech, nullptr);
    FramesUntilOpen(speech);
    Click(Box(speech, L"cb_playvoiceover"));
    EXPECT_FALSE(speech->GetVoiceOvers());
    const int writes = ProfileWrites();
    Click(Child<Button>(speech, L"btn_left"));
    EXPECT_EQ(Setting(L"SETTINGS_VOICEOVERS_ON"), L"0");
    EXPECT_EQ(ProfileWrites(), writes + 1);
    // Storing voice-overs off silences the Voice class immediately.
    EXPECT_EQ(ClassVolume(L"Voice"), 0.0f);
    // The options screen below loaded the new flag.
    EXPECT_FALSE(Slider(options, L"slider_voice")->enabled);
    EXPECT_FLOAT_EQ(Slider(options, L"slider_voice")->GetValue(), 0.0f);
    EXPECT_TRUE(FramesUntilGone(L"dlg_speech_setup"));
    EXPECT_TRUE(IsOpen(L"dlg_options"));
}

// Settings applied while the options screen is open, by the speech screen's OK or by the social
// dialog (which applies them as they are stored), leave the player's unsaved edits on the options
// screen; it takes only the voice-over flag. Found by an unticked "Visual effects" and a dragged
// Music slider coming back as stored after Speech's OK, so that the options' OK stored the old
// values.
TEST_F(SpeechTest, SettingsAppliedMeanwhileKeepTheOptionsEdits)
{
    // Both paths run in one test. TearDown and SetUp at the end of each pass give the second pass
    // a fresh game; the framework then calls TearDown once more after the loop.
    for (const bool bySpeech : {true, false})
    {
        SCOPED_TRACE(bySpeech ? "the speech screen's OK" : "settings applied as stored");
        StartAnn("SETTINGS_MUSIC_VOL=\"40\" SETTINGS_SOUND_VOL=\"60\" SETTINGS_VOICE_VOL=\"30\" "
                 "SETTINGS_VOICEOVERS_ON=\"1\" SETTINGS_TUTORIALS_ON=\"1\" SETTINGS_FX_ON=\"1\"");
        UIOptions* options = OpenOptions();
        ASSERT_NE(options, nullptr);
        Click(Box(options, L"cb_effects"));
        Click(Box(options, L"cb_tutorials"));
        Slider(options, L"slider_music")->SetValue(20.0f);
        Slider(options, L"slider_voice")->SetValue(50.0f);
        // The other path applies the stored settings directly, with the options edits still
        // unsaved.
        if (bySpeech)
        {
            Click(ButtonOf(options, L"speachsetupButton"));
            auto* speech = RObjectCast<UISpeechParams>(Screens().FindScreen(L"dlg_speech_setup"));
            ASSERT_NE(speech, nullptr);
            FramesUntilOpen(speech);
            Click(Box(speech, L"cb_playvoiceover"));
            Click(Child<Button>(speech, L"btn_left"));
            EXPECT_EQ(Setting(L"SETTINGS_VOICEOVERS_ON"), L"0");
            EXPECT_TRUE(FramesUntilGone(L"dlg_speech_setup"));
        }
        else
            Game().ApplySettings();
        // The edits are still on the screen, and the sound classes follow the sliders.
        EXPECT_FALSE(Box(options, L"cb_effects")->ticked);
        EXPECT_FALSE(Box(options, L"cb_tutorials")->ticked);
        EXPECT_FLOAT_EQ(Slider(options, L"slider_music")->GetValue(), 20.0f);
        EXPECT_NEAR(ClassVolume(L"Music"), 0.2f, 1e-5f);
        EXPECT_NEAR(ClassVolume(L"Sound"), 0.6f, 1e-5f);
        // The voice slider follows the voice-over flag the speech screen stored.
        EXPECT_EQ(Slider(options, L"slider_voice")->enabled, !bySpeech);
        EXPECT_FLOAT_EQ(Slider(options, L"slider_voice")->GetValue(), bySpeech ? 0.0f : 50.0f);
        EXPECT_NEAR(ClassVolume(L"Voice"), bySpeech ? 0.0f : 0.5f, 1e-5f);
        Click(ButtonOf(options, L"okButton"));
        EXPECT_EQ(Setting(L"SETTINGS_FX_ON"), L"0");
        EXPECT_EQ(Setting(L"SETTINGS_TUTORIALS_ON"), L"0");
        EXPECT_EQ(Setting(L"SETTINGS_MUSIC_VOL"), L"20.000000");
        // The voice slider's edit, made while voice-overs were on, is kept too.
        EXPECT_EQ(Setting(L"SETTINGS_VOICE_VOL"), L"50.000000");
        // Only the speech path changed the voice-over flag, so the other path keeps the stored
        // "1".
        EXPECT_EQ(Setting(L"SETTINGS_VOICEOVERS_ON"), bySpeech ? L"0" : L"1");
        TearDown();
        SetUp();
    }
}

TEST_F(SpeechTest, CancelStoresNothing)
{
    StartAnn();
    UISpeechParams* speech = OpenSpeech();
    ASSERT_NE(speech, nullptr);
    Click(Box(speech, L"cb_subtitles"));
    const int writes = ProfileWrites();
    // btn_right discards the unticked subtitles, so the stored "1" stays and no file is written.
    Click(Child<Button>(speech, L"btn_right"));
    EXPECT_EQ(Setting(L"SETTINGS_SUBS_ON"), L"1");
    EXPECT_EQ(ProfileWrites(), writes);
    EXPECT_TRUE(FramesUntilGone(L"dlg_speech_setup"));
}

// Over the options screen, Escape and Enter answer the speech screen as its Cancel and OK, and
// leave the options below alone; the options screen then takes them again.
TEST_F(SpeechTest, EscapeAndEnterPressCancelAndOkOfTheScreenOnTop)
{
    StartAnn();
    UIOptions* options = OpenOptions();
    ASSERT_NE(options, nullptr);
    // Clicks the options screen's button and waits until the speech screen is open. Returns null
    // when no speech screen is listed.
    const auto openSpeech = [&]
    {
        Click(ButtonOf(options, L"speachsetupButton"));
        auto* speech = RObjectCast<UISpeechParams>(Screens().FindScreen(L"dlg_speech_setup"));
        if (speech)
            FramesUntilOpen(speech);
        return speech;
    };
    UISpeechParams* speech = openSpeech();
    ASSERT_NE(speech, nullptr);
    Click(Box(speech, L"cb_subtitles"));
    const int writes = ProfileWrites();
    // Escape reaches only the top screen. The speech screen cancels, and the options screen stays
    // open.
    TypeKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(FramesUntilGone(L"dlg_speech_setup"));
    EXPECT_EQ(Setting(L"SETTINGS_SUBS_ON"), L"1");
    EXPECT_EQ(ProfileWrites(), writes);
    EXPECT_TRUE(IsOpen(L"dlg_options")) << "the Escape answered the speech screen only";

    speech = openSpeech();
    ASSERT_NE(speech, nullptr);
    Click(Box(speech, L"cb_subtitles"));
    TypeKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    // Enter stores subtitles off as "0" with exactly one more file write.
    EXPECT_EQ(Setting(L"SETTINGS_SUBS_ON"), L"0");
    EXPECT_EQ(ProfileWrites(), writes + 1);
    EXPECT_TRUE(FramesUntilGone(L"dlg_speech_setup"));
    EXPECT_TRUE(IsOpen(L"dlg_options"));

    // While it still fades in, a key answers nothing.
    Click(ButtonOf(options, L"speachsetupButton"));
    // A single frame leaves the speech screen still opening, so the Escape that follows is ignored
    // and the screen is still found.
    Frame();
    TypeKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    speech = RObjectCast<UISpeechParams>(Screens().FindScreen(L"dlg_speech_setup"));
    ASSERT_NE(speech, nullptr);
    FramesUntilOpen(speech);
    EXPECT_EQ(speech->GetScreenState(), Screen::StateOpen);
    // Once the speech screen is open, each Escape closes one screen from the top: first speech,
    // then options.
    TypeKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(FramesUntilGone(L"dlg_speech_setup"));
    TypeKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(FramesUntilGone(L"dlg_options"));
}

TEST_F(SpeechTest, AMissingBoxIsSkipped)
{
    std::string screens = ReadText(SampleInput() / "definitions/screens.xml");
    screens =
        std::regex_replace(screens,
                           std::regex("    <Instance type=\"library\" "
                                      "instancename=\"cb_playvoiceover\"[^>]*>\n[^\n]*\n    </Instance>\n"),
                           "");
    WriteContent("input/definitions/screens.xml", screens);
    StartAnn();
    UISpeechParams* speech = OpenSpeech();
    ASSERT_NE(speech, nullptr);
    ASSERT_EQ(Box(speech, L"cb_playvoiceover"), nullptr);
    // Defaults and OK with no voice-over box leave the stored "1" untouched.
    Click(Child<Button>(speech, L"btn_center"));
    Click(Child<Button>(speech, L"btn_left"));
    EXPECT_EQ(Setting(L"SETTINGS_VOICEOVERS_ON"), L"1");
}

} // namespace
} // namespace PlayerScreensTest
