// The game's start-up on the fixture content: the five content groups, a
// failing main.lua, and the profile check at the end.
#include "tests/game/GameFixture.h"

#include "engine/core/diagnostics/Console.h"
#include "engine/core/text/StringTable.h"
#include "engine/scene/ui/Screen.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "engine/scene/ui/UserInterface.h"
#include "game/core/StartupRecord.h"
#include "tests/platform/ProgramLaunch.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace TarnEngine;

namespace
{

// A profile with its settings: the test below expects SETTINGS_VOICE_VOL 80 to reach the scripts
// as a volume of 0.8, SETTINGS_TUTORIALS_ON 1 as true, and SLOW_DETECTION_ON 1 to enable the
// slow-frame detector.
const char* const kProfileWithSettings =
    "<PROFILE NAME=\"Ann\"><SETTINGS_KEY SETTINGS_MUSIC_VOL=\"40\" SETTINGS_SOUND_VOL=\"60\" "
    "SETTINGS_VOICE_VOL=\"80\" SETTINGS_TUTORIALS_ON=\"1\" SETTINGS_FX_ON=\"1\" SETTINGS_CUSTCURSOR_ON=\"0\" "
    "SETTINGS_PORTRAITS_ON=\"1\" SETTINGS_SUBS_ON=\"0\" SETTINGS_VOICEOVERS_ON=\"1\" "
    "SLOW_DETECTION_ON=\"1\"/>"
    "</PROFILE>";

// Adds nothing to the game fixture; each test writes its own content or profile before Start.
class StartupTest : public GameFixture
{
};

TEST_F(StartupTest, EachMissingGroupEndsStartUpWithoutShutdownOrProfileFile)
{
    // Each of the five groups is removed on its own, so each start fails for that group alone.
    for (const char* group : {"input", "effects", "UI", "Trophie_room", "credits"})
    {
        SCOPED_TRACE(group);
        // Tearing down and setting up again gives every pass fresh content; the first pass also
        // replaces the fixture that gtest set up, and gtest's own TearDown still runs once at the
        // end.
        TearDown();
        SetUp();
        std::filesystem::remove_all(Content(group));
        EXPECT_FALSE(Start());
        // The game object never ran its shutdown: it is still the game object.
        EXPECT_EQ(Core::Get(), core.get());
        // A start that failed writes no profile file.
        EXPECT_FALSE(ProfileFileExists());
        // Stop before the next pass's TearDown, as after a successful start.
        Stop();
    }
}

TEST_F(StartupTest, AFailingMainScriptStillReachesTheNewProfileScreen)
{
    // One script fails as it is parsed and one raises an error as it runs; both must still reach
    // the profile check.
    for (const char* script : {"this is not lua (", "error('stop here')"})
    {
        SCOPED_TRACE(script);
        TearDown();
        SetUp();
        // Overwrites the content's main script before the game starts.
        WriteContent("input/script/main.luc", script);
        ASSERT_TRUE(Start());
        Screen* modal = ScreenMgr::Get()->GetTopModalScreen();
        ASSERT_NE(modal, nullptr);
        EXPECT_EQ(modal->name, L"dlg_new_profile");
        Stop();
    }
}

TEST_F(StartupTest, WithoutACurrentProfileTheNewProfileScreenOpensModal)
{
    ASSERT_TRUE(Start());
    Screen* modal = ScreenMgr::Get()->GetTopModalScreen();
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->name, L"dlg_new_profile");
    // No profile means no mode was entered.
    EXPECT_EQ(Game().GetGameMgr().GetCurrentModeIndex(), GameMgr::NoMode);
    // Under it, Escape opens nothing.
    windows.PressKey(Engine().GetWindow()->GetHandle(), SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    windows.ReleaseKey(Engine().GetWindow()->GetHandle(), SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    // The Escape press and release are sent to the window; this frame lets the engine handle them
    // before the check that no in-game menu opened.
    Frame();
    EXPECT_EQ(ScreenMgr::Get()->FindScreen(L"dlg_ingamemenu"), nullptr);
}

TEST_F(StartupTest, WithACurrentProfileTheSettingsApplyAndTheMenuOpens)
{
    WriteProfileFile("Ann", kProfileWithSettings);
    ASSERT_TRUE(Start());
    EXPECT_EQ(Game().GetGameMgr().GetCurrentModeIndex(), 0);
    EXPECT_NE(ScreenMgr::Get()->FindScreen(L"scr_mainmenu"), nullptr);
    // Each setting reaches the scripts as an event; the voice volume 80 in the profile arrives as
    // 0.8.
    EXPECT_EQ(ScriptEvents("EnableTutorials"), std::vector<std::string>{"EnableTutorials true"});
    EXPECT_EQ(ScriptEvents("VoiceVolumeChanged"), std::vector<std::string>{"VoiceVolumeChanged 0.8"});
    EXPECT_EQ(LuaString("GameManager:GetPlayerName()"), "Ann");
    EXPECT_TRUE(Game().GetSlowFrameDetector().IsEnabled());
}

TEST_F(StartupTest, ADamagedProfileFileIsSetAsideLoggedAndTheNewProfileScreenOpens)
{
    // A profile file cut short by hand: the game starts all the same.
    const std::string damaged =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ROOT CURRENT_PROFILE_NAME=\"Ann\">"
        "<PROFILE NAME=\"Ann\"><SETTINGS_KEY SETTINGS_MUSIC_VOL=\"4";
    // The profile folder may not exist before the game starts, so it is made first.
    std::filesystem::create_directories(ProfileFile().parent_path());
    // Written in binary, so the bytes set aside can be compared with this string exactly.
    std::ofstream(ProfileFile(), std::ios::binary) << damaged;
    ASSERT_TRUE(Start());

    Screen* modal = ScreenMgr::Get()->GetTopModalScreen();
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->name, L"dlg_new_profile");
    EXPECT_EQ(Game().GetGameMgr().GetCurrentModeIndex(), GameMgr::NoMode);

    // Set aside byte for byte under a name of its own, and said so in the log.
    std::vector<std::filesystem::path> aside;
    // The set-aside name starts with "brq.xml.damaged-" and its rest varies; rfind at position 0
    // matches only names with that prefix.
    for (const auto& entry : std::filesystem::directory_iterator(ProfileFile().parent_path()))
        if (entry.path().filename().string().rfind("brq.xml.damaged-", 0) == 0)
            aside.push_back(entry.path());
    // Exactly one copy must be set aside, neither none nor several.
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream in(aside[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), damaged);
    EXPECT_FALSE(ProfileFileExists());
    size_t said = 0;
    for (const std::wstring& line : UserInterface::Get()->GetConsole()->GetLines())
        said += line.find(L"does not read; set aside as") != std::wstring::npos;
    EXPECT_EQ(said, 1u);

    // The player is not locked out: a new profile is made and saved.
    ASSERT_TRUE(Game().GetProfileStore().CreateProfile(L"Cy"));
    EXPECT_NE(ProfileFileText().find(L"NAME=\"Cy\""), std::wstring::npos);
}

TEST_F(StartupTest, StartUpSetsTheClockStepTheLoadingAndPauseMoviesAndTheCursors)
{
    ASSERT_TRUE(Start());
    // The clock's largest step per frame is 33 ms.
    EXPECT_EQ(TimeManager::Get()->GetMaxDeltaMs(), 33u);
    EXPECT_TRUE(Game().GetLoadingMovie().IsValid());
    EXPECT_TRUE(Game().GetPauseMovie().IsValid());
    // Eight cursors, one for each of the cursor constants CF_DEFAULT (0) to CF_FREEZE (7);
    // CF_MAXID is 8.
    EXPECT_EQ(Engine().GetWindow()->cursors.Count(), 8u);
    EXPECT_TRUE(Engine().GetDevice()->IsWidescreenMode());
    // The cursor resources in the order of the cursor constants CF_DEFAULT to CF_FREEZE.
    const uint32_t expected[8] = {106, 103, 107, 104, 105, 108, 102, 109};
    // CursorIds is indexed by cursor constant: CF_DEFAULT uses resource 106 and CF_FREEZE uses
    // 109.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Core::CursorIds[i], expected[i]);
    EXPECT_EQ(LuaNumber("CF_FREEZE"), 7);
    // The translator "en" of the content is loaded.
    EXPECT_EQ(StringTable::GetKeyed()->GetText(L"ExitGame"), L"Leave the game");
}

TEST(StartupRecordTest, TheGameFillsTheRecordAndLeavesTheRestAtTheDefaults)
{
    // The game sets the name, title, icon, size, colour and full-screen fields; the reserved
    // texts, handles and root class must keep their defaults.
    const STarnGameInitParams params = MakeStartupRecord();
    EXPECT_EQ(params.applicationName, L"Pellwood");
    EXPECT_EQ(params.windowTitle, L"The Pellwood");
    EXPECT_EQ(params.iconId, 101u);
    EXPECT_EQ(params.width, 1024u);
    EXPECT_EQ(params.height, 768u);
    EXPECT_EQ(params.backgroundColour, 0u);
    EXPECT_EQ(params.fullscreenAllowed, 1);
    EXPECT_EQ(params.startFullscreen, 1);
    EXPECT_TRUE(params.reservedText.empty());
    EXPECT_TRUE(params.reservedText2.empty());
    EXPECT_EQ(params.instance, nullptr);
    EXPECT_EQ(params.externalWindow, 0u);
    EXPECT_EQ(params.rootClass, nullptr);
}

} // namespace

namespace
{

// The real program on the test content with a profile file damaged by hand: it starts, sets the
// file aside, says so in its log and asks for a new profile; SIGTERM then ends it with 0.
TEST(StartupProgramTest, ADamagedProfileFileIsSetAsideAndANewProfileIsAskedFor)
{
#ifndef PELLWOOD_PROGRAM
    GTEST_SKIP() << "the program is not built with the tests";
#else
    // The program runs in its own world with a temporary folder; if the world does not start, the
    // test returns without checking anything.
    ProgramLaunch::ProgramWorld world;
    if (!world.Start())
        return;
    const std::filesystem::path content = world.temp.path / "content";
    // The test content is copied into the temporary folder, so the program's changes never touch
    // the shared test data.
    std::filesystem::copy(PELLWOOD_TEST_DATA "/game", content, std::filesystem::copy_options::recursive);
    // The profile file is written into the data folder under the world's temporary path, where the
    // checks below look for the copy that was set aside.
    const std::filesystem::path saves = world.temp.path / "data" / "Halcyra Games" / "Pellwood";
    std::filesystem::create_directories(saves);
    // The file stops in the middle of an attribute name, so it cannot be read as XML.
    const std::string damaged = "<ROOT CURRENT_PROFILE_NAME=\"Ann\"><PROFILE NAME=\"Ann\"><SETTINGS_KEY SETT";
    std::ofstream(saves / "brq.xml", std::ios::binary) << damaged;
    const std::filesystem::path errors = world.temp.path / "errors.txt";
    world.SuppressLeaksIn({"libGLX_mesa.so"});
    // The program's log goes to errors.txt, and the waits below look for its lines there; debug
    // level keeps those lines in it.
    world.Set("PELLWOOD_LOG", "debug");
    ProgramLaunch::Process program(
        world.Launch({"-data", content.string(), "-windowed", "-nosplash"}, errors));
    ASSERT_TRUE(program.Started());
    // Each call reads the whole file again, so later lines are found as they are written.
    const auto said = [&](const char* text)
    { return ProgramLaunch::readFile(errors).find(text) != std::string::npos; };
    // Waits up to 120 s for the program to ask for a profile; this message comes after the damaged
    // file has been handled.
    ASSERT_TRUE(program.WaitFor([&] { return said("no current profile: asking for a new one"); },
                                std::chrono::seconds(120)))
        << "the program did not ask for a profile; it said:\n"
        << ProgramLaunch::readFile(errors);
    EXPECT_TRUE(said("does not read; set aside as")) << ProgramLaunch::readFile(errors);
    // SIGTERM is sent only once the program waits for a new profile.
    kill(program.Id(), SIGTERM);
    bool bySignal = false;
    const int code = program.WaitForExit(std::chrono::seconds(120), bySignal);
    // The program must exit by itself with code 0, not be ended by the signal.
    EXPECT_FALSE(bySignal);
    EXPECT_EQ(code, 0) << ProgramLaunch::readFile(errors);

    // Looks in the save folder the same way as the in-process test: one file with the prefix,
    // holding the damaged bytes unchanged.
    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(saves))
        if (entry.path().filename().string().rfind("brq.xml.damaged-", 0) == 0)
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream in(aside[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), damaged);
#endif
}

} // namespace
