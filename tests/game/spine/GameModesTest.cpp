// Game modes and the game manager on the fixture: switching modes with
// checked indices, the level flow, the quit questions and saving on the
// way out.
#include "tests/game/GameFixture.h"

#include "engine/core/diagnostics/Console.h"
#include "engine/scene/display/movie/Instance_Movie.h"
#include "engine/scene/ui/Screen.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "engine/scene/ui/UserInterface.h"
#include "game/spine/GameModes.h"

#include <cmath>
#include <fstream>
#include <iterator>

using namespace TarnEngine;

namespace
{

// Profile text written for "Ann" before Start, so the game finds a current profile and starts in
// the menu (mode 0); the test without a script table also uses it.
const char* const kProfile = "<PROFILE NAME=\"Ann\"/>";

// Fixture for the game manager tests: starts the game in the menu, counts level starts and ends
// from the script, and finds screen instances and logged lines.
class GameModesTest : public GameFixture
{
public:
    // Starts with a current profile (so in the menu), counting the player state's OnLevelStart.
    void StartInMenu()
    {
        WriteProfileFile("Ann", kProfile);
        ASSERT_TRUE(Start());
        // Redefines svc.PlayerState's OnLevelStart and OnEndLevel to add one to
        // Fixture.levelStarts and Fixture.levelEnds, starting from whatever the Fixture table
        // already holds; LevelStarts and the level-end test read these counters back.
        ASSERT_TRUE(
            Lua("function svc.PlayerState:OnLevelStart() Fixture.levelStarts = Fixture.levelStarts + 1 end\n"
                "function svc.PlayerState:OnEndLevel() Fixture.levelEnds = Fixture.levelEnds + 1 end"));
        // Every test built on this helper relies on starting in mode 0, the menu.
        ASSERT_EQ(Mgr().GetCurrentModeIndex(), 0);
        Frames(2);
    }

    GameMgr& Mgr() { return Game().GetGameMgr(); }

    // The screen instance of that name under the screen manager's dialogs, or null.
    Screen* ScreenInstance(const std::wstring& name)
    {
        // Screen instances live as children of the screen manager's dialogs movie; the cast is
        // null when that handle names no instance.
        auto* dialogs = static_cast<Instance_Movie*>(InstanceOf(ScreenMgr::Get()->GetDialogsHandle()));
        if (!dialogs)
            return nullptr;
        // Unlike ScreenMgr::FindScreen, this finds an instance whether or not it is in the open
        // list, which lets tests tell "made" apart from "opened". RObjectCast gives null when the
        // child is missing or is not a Screen.
        return RObjectCast<Screen>(InstanceOf(dialogs->FindChildByPath(name)));
    }

    // The Lua counter is a number; it is truncated to int for comparisons.
    int LevelStarts() { return int(LuaNumber("Fixture.levelStarts")); }

    // Lines of the game's log (as printed into the engine's console) that contain the text.
    size_t LoggedLines(const std::wstring& part)
    {
        size_t count = 0;
        // Each matching line adds one, because the bool converts to 0 or 1, so a line holding the
        // text twice still counts once.
        for (const std::wstring& line : UserInterface::Get()->GetConsole()->GetLines())
            count += line.find(part) != std::wstring::npos;
        return count;
    }
};

// One SwitchMode case: the index passed in, the dialogs child expected, the definition it was
// built from, whether FindScreen lists it, and the mode index afterwards.
struct SwitchCase
{
    int64_t index;
    const wchar_t* instance; // null: nothing opens
    // Can differ from the instance name, e.g. instance typewriter_board is built from
    // mov_typewriter_board.
    const wchar_t* definition;
    bool opened; // the open flag
    int32_t modeAfter;
};

TEST_F(GameModesTest, SwitchModeOpensTheModesScreenOrNothing)
{
    // Indices 4 and 8 are gaps, -1 is negative and 1 << 31 does not fit an int32_t; all four give
    // NoMode, log a line and open nothing. Mode 1 makes scr_ispy without opening it.
    const SwitchCase cases[] = {
        {0, L"scr_mainmenu", L"scr_mainmenu", true, 0},
        {1, L"scr_ispy", L"scr_ispy", false, 1},
        {2, L"mov_transition_hud", L"mov_transition_hud", true, 2},
        {3, L"typewriter_board", L"mov_typewriter_board", true, 3},
        {4, nullptr, nullptr, false, GameMgr::NoMode},
        {5, L"photowhille", L"level1", true, 5},
        {6, L"drquenby_que", L"drquenby_que", true, 6},
        {7, L"scr_prologue", L"scr_prologue", true, 7},
        {8, nullptr, nullptr, false, GameMgr::NoMode},
        {-1, nullptr, nullptr, false, GameMgr::NoMode},
        {int64_t(1) << 31, nullptr, nullptr, false, GameMgr::NoMode},
    };
    for (const SwitchCase& c : cases)
    {
        SCOPED_TRACE(c.index);
        // Each case starts from a fresh fixture, so one case's screens and counters cannot leak
        // into the next; Stop at the end of the loop ends the run first.
        TearDown();
        SetUp();
        StartInMenu();
        const int startsBefore = LevelStarts();
        Mgr().SwitchMode(c.index);
        EXPECT_EQ(Mgr().GetCurrentModeIndex(), c.modeAfter);
        // A level start is counted only when the index names a mode.
        EXPECT_EQ(LevelStarts(), startsBefore + (c.instance ? 1 : 0));
        // An index that names no mode is logged.
        EXPECT_EQ(LoggedLines(L"no game mode " + std::to_wstring(c.index) + L" to enter"),
                  c.instance ? 0u : 1u);
        if (c.instance)
        {
            Screen* screen = ScreenInstance(c.instance);
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(screen->definitionName, c.definition);
            EXPECT_EQ(ScreenMgr::Get()->FindScreen(c.instance) != nullptr, c.opened);
            // A screen that is both opened and eats the mouse would be modal, which no mode screen
            // may be.
            EXPECT_FALSE(screen->eatsMouse && c.opened); // never modal
        }
        // The menu left before has closed its screen.
        if (c.index != 0)
            EXPECT_EQ(ScreenMgr::Get()->FindScreen(L"scr_mainmenu"), nullptr);
        Stop();
    }
}

TEST_F(GameModesTest, ModeIndicesFromTheScriptAreChecked)
{
    struct LevelType
    {
        const char* value;
        int32_t modeAfter;
    };
    // Each value is a Lua expression stored as Fixture.levelType and read by EnterGame. NaN, both
    // infinities, a fraction, the gap 4, 2^31 and -1 give NoMode with a log line; a string or nil
    // give the menu, 0, without one.
    const LevelType cases[] = {
        {"2", 2},
        {"0/0", GameMgr::NoMode},
        {"math.huge", GameMgr::NoMode},
        {"-math.huge", GameMgr::NoMode},
        {"1.5", GameMgr::NoMode},
        {"4", GameMgr::NoMode},
        {"2^31", GameMgr::NoMode},
        {"-1", GameMgr::NoMode},
        {"'abc'", 0},
        {"nil", 0},
    };
    for (const LevelType& c : cases)
    {
        SCOPED_TRACE(c.value);
        TearDown();
        SetUp();
        StartInMenu();
        ASSERT_TRUE(Lua(std::string("Fixture.levelType = ") + c.value));
        // Leaves the menu first, so a result of 0 means EnterGame chose the menu rather than
        // staying put.
        Mgr().SwitchMode(7);
        // Baselines are taken after the switch, so only EnterGame's own start and log lines are
        // compared.
        const int startsBefore = LevelStarts();
        const size_t loggedBefore = LoggedLines(L"no game mode");
        Mgr().EnterGame();
        EXPECT_EQ(Mgr().GetCurrentModeIndex(), c.modeAfter);
        EXPECT_EQ(LevelStarts(), startsBefore + (c.modeAfter == GameMgr::NoMode ? 0 : 1));
        // A number that names no mode is logged.
        EXPECT_EQ(LoggedLines(L"no game mode") > loggedBefore, c.modeAfter == GameMgr::NoMode);
        Stop();
    }
}

TEST_F(GameModesTest, AMissingGetLevelTypeGivesTheMenuAndAMissingIsGameFinishedCountsAsFinished)
{
    StartInMenu();
    Mgr().SwitchMode(7);
    // Without GetLevelType the game goes to the menu silently, as the empty box list shows.
    ASSERT_TRUE(Lua("GameManager.GetLevelType = nil"));
    Mgr().EnterGame();
    EXPECT_EQ(Mgr().GetCurrentModeIndex(), 0);
    EXPECT_TRUE(boxes.empty());

    Mgr().SwitchMode(7);
    // Without IsGameFinished the game counts as finished: back to the menu with the finished
    // notice.
    ASSERT_TRUE(Lua("GameManager.IsGameFinished = nil"));
    Mgr().EnterGame();
    EXPECT_EQ(Mgr().GetCurrentModeIndex(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"|T|GameAlreadyFinishedTitle");
    EXPECT_EQ(boxes[0].message, L"|T|GameAlreadyFinishedText");
    EXPECT_EQ(boxes[0].center, std::optional<std::wstring>(L"|T|Ok"));
    EXPECT_FALSE(boxes[0].left || boxes[0].right);
    // Id 0 and no listener: the notice has nothing to call back when Ok is pressed.
    EXPECT_EQ(boxes[0].id, 0);
    EXPECT_EQ(boxes[0].listener, nullptr);
}

TEST_F(GameModesTest, TheTransitionScreenIsToldTheLevel)
{
    StartInMenu();
    // Fixture.levelName is the level the transition screen must be told; Fixture.transitionTo
    // holds what it was told.
    ASSERT_TRUE(Lua("Fixture.levelName = 'Level2'"));
    Mgr().SwitchMode(2);
    EXPECT_EQ(Mgr().GetCurrentModeIndex(), 2);
    EXPECT_EQ(LuaString("Fixture.transitionTo"), "Level2");
    // Leaving closes it through its own close operation.
    Mgr().SwitchMode(0);
    EXPECT_EQ(ScreenMgr::Get()->FindScreen(L"mov_transition_hud"), nullptr);
}

TEST_F(GameModesTest, AScriptThatSwitchesWhileAModeOpensHasTheLastWord)
{
    // The transition screen skips ahead as soon as it is told its level: the game manager is asked
    // for the next level while the transition mode is still being entered.
    struct Case
    {
        const char* name;
        int32_t skipTo;
        const wchar_t* openInstance;
        const wchar_t* goneInstance; // null: none
    };
    const Case cases[] = {
        {"another mode", 7, L"scr_prologue", L"mov_transition_hud"},
        {"the same mode", 2, L"mov_transition_hud", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        StartInMenu();
        ASSERT_TRUE(
            Lua("Fixture.levelType = " + std::to_string(c.skipTo) +
                "\nfunction Fixture.onTransition() Fixture.onTransition = nil GameManager:EnterGame() end"));
        const int startsBefore = LevelStarts();
        Mgr().SwitchMode(2);
        Frames(3);
        EXPECT_EQ(Mgr().GetCurrentModeIndex(), c.skipTo);
        // Only one level start is counted across the outer switch and the nested one.
        EXPECT_EQ(LevelStarts(), startsBefore + 1);
        EXPECT_NE(ScreenMgr::Get()->FindScreen(c.openInstance), nullptr);
        if (c.goneInstance)
            EXPECT_EQ(ScreenInstance(c.goneInstance), nullptr);
        // Back in the menu nothing of either level stays open.
        Mgr().SwitchMode(0);
        Frames(3);
        // Only the main menu is left open, so neither the transition screen nor the level it
        // skipped to lingers.
        ASSERT_EQ(ScreenMgr::Get()->GetOpenScreens().size(), 1u);
        EXPECT_EQ(ScreenMgr::Get()->GetOpenScreens()[0]->name, L"scr_mainmenu");
        Stop();
    }
}

TEST_F(GameModesTest, AScriptThatSwitchesWhileAModeIsLeftHasTheLastWord)
{
    // The main menu is a script screen whose "Closed" handler goes on to the next level: leaving the
    // menu for the path asks the game manager for the prologue while the first switch runs.
    std::ifstream metaFile(Content("input/libraries_meta.xml"));
    std::string meta((std::istreambuf_iterator<char>(metaFile)), std::istreambuf_iterator<char>());
    const std::string plain =
        "<Definition name=\"scr_mainmenu\"><Nuggets><MovieClassNugget><MovieClassName>Screen"
        "</MovieClassName></MovieClassNugget></Nuggets></Definition>";
    // The plain menu definition must be present; otherwise find returns npos and the replace below
    // would throw.
    ASSERT_NE(meta.find(plain), std::string::npos);
    // Turns scr_mainmenu into a LuaScreen of class SkippingMenu, defined by the script appended
    // below.
    meta.replace(
        meta.find(plain), plain.size(),
        "<Definition name=\"scr_mainmenu\"><Nuggets><MovieClassNugget><MovieClassName>LuaScreen"
        "</MovieClassName></MovieClassNugget><LuaClassNugget><LuaClassName>SkippingMenu</LuaClassName>"
        "</LuaClassNugget></Nuggets></Definition>");
    WriteContent("input/libraries_meta.xml", meta);
    std::ifstream mainFile(Content("input/script/main.luc"));
    std::string main((std::istreambuf_iterator<char>(mainFile)), std::istreambuf_iterator<char>());
    // SkippingMenu's Closed handler calls EnterGame once Fixture.skip is set, clearing the flag
    // first.
    WriteContent("input/script/main.luc",
                 main + "\nBuildType({ _type = 'SkippingMenu', _parents = { 'LuaScreen' }, _fields = {\n"
                        "    __type = 'SkippingMenu',\n"
                        "    Closed = function(self) if Fixture.skip then Fixture.skip = nil "
                        "GameManager:EnterGame() end end,\n"
                        "} })\n");
    // Started after the content is rewritten, so the game loads the altered definition and script.
    StartInMenu();
    ASSERT_TRUE(Lua("Fixture.levelType = 7 Fixture.skip = true"));
    const int startsBefore = LevelStarts();
    // Leaving the menu for mode 5 closes it, and its Closed handler enters level type 7 while this
    // switch runs; mode 5's photowhille must then be gone.
    Mgr().SwitchMode(5);
    Frames(3);
    EXPECT_EQ(Mgr().GetCurrentModeIndex(), 7);
    EXPECT_EQ(LevelStarts(), startsBefore + 1);
    ASSERT_EQ(ScreenMgr::Get()->GetOpenScreens().size(), 1u);
    EXPECT_EQ(ScreenMgr::Get()->GetOpenScreens()[0]->name, L"scr_prologue");
    EXPECT_EQ(ScreenInstance(L"photowhille"), nullptr);
}

TEST_F(GameModesTest, ALevelThatCannotOpenBringsBackTheMenuAndSaysSo)
{
    StartInMenu();
    ASSERT_TRUE(Lua("Fixture.levelName = 'NoSuchLevel'"));
    const int startsBefore = LevelStarts();
    // Captures stderr around the switch: the failure must be reported even with no log file open.
    testing::internal::CaptureStderr();
    Mgr().SwitchMode(1);
    const std::string said = testing::internal::GetCapturedStderr();
    // Said even without a log open, naming the level.
    EXPECT_NE(said.find("the library NoSuchLevel did not load"), std::string::npos) << said;
    // Not left on the loading shield with nothing to click: the menu is back, with one notice.
    EXPECT_EQ(Mgr().GetCurrentModeIndex(), 0);
    // The failed level still counts as started once before the menu comes back.
    EXPECT_EQ(LevelStarts(), startsBefore + 1);
    Frames(3);
    EXPECT_NE(ScreenMgr::Get()->FindScreen(L"scr_mainmenu"), nullptr);
    EXPECT_EQ(ScreenInstance(L"scr_ispy"), nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"The level cannot be played");
    EXPECT_EQ(boxes[0].center, std::optional<std::wstring>(L"|T|Ok"));
    EXPECT_FALSE(boxes[0].left || boxes[0].right);
    EXPECT_EQ(boxes[0].listener, nullptr);
}

TEST_F(GameModesTest, SwitchModeClosesModalScreensAndShowsTheShield)
{
    StartInMenu();
    // A modal in-game menu is open when the mode changes.
    ScreenMgr::Get()->OpenScreen(L"dlg_ingamemenu", L"", true, true);
    ASSERT_NE(ScreenMgr::Get()->GetTopModalScreen(), nullptr);
    Mgr().SwitchMode(7);
    // Sixty frames give the modal screen time to close before the check.
    Frames(60);
    EXPECT_EQ(ScreenMgr::Get()->FindScreen(L"dlg_ingamemenu"), nullptr);
    auto* shield = static_cast<Instance_Movie*>(InstanceOf(Game().GetLoadingMovie()));
    ASSERT_NE(shield, nullptr);
    EXPECT_TRUE(shield->visible);
}

TEST_F(GameModesTest, LevelEndWhenFinishedSavesOnceAndShowsTheFinishedBox)
{
    StartInMenu();
    Mgr().SwitchMode(1);
    // Makes the script report the game as finished, so the level end goes to the menu with the
    // finished notice.
    ASSERT_TRUE(Lua("Fixture.finished = true"));
    const int writesBefore = ProfileWrites();
    ClearScriptEvents();
    Mgr().OnLevelEnd();
    // Exactly one profile write for the level end.
    EXPECT_EQ(ProfileWrites(), writesBefore + 1);
    EXPECT_EQ(LuaNumber("Fixture.levelEnds"), 1);
    EXPECT_EQ(Mgr().GetCurrentModeIndex(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"|T|GameFinishedTitle");
    EXPECT_EQ(boxes[0].message, L"|T|GameFinishedText");
    EXPECT_EQ(boxes[0].center, std::optional<std::wstring>(L"|T|Ok"));
    EXPECT_EQ(boxes[0].id, 0);
    EXPECT_EQ(boxes[0].listener, nullptr);
    EXPECT_EQ(boxes[0].callback, nullptr);
}

TEST_F(GameModesTest, ALevelOfTheModeJustLeftGetsAFreshScreen)
{
    // Two puzzles (or typewriter pages, paths, ...) in a row: the level's end closes the mode's
    // screen and the next level opens one under the same name before any frame has passed.
    struct Case
    {
        int64_t mode;
        const wchar_t* instance;
    };
    // One session runs all cases: each sets levelType to the mode just entered, so OnLevelEnd
    // closes that mode's screen and reopens one under the same name.
    const Case cases[] = {{2, L"mov_transition_hud"},
                          {3, L"typewriter_board"},
                          {5, L"photowhille"},
                          {6, L"drquenby_que"},
                          {7, L"scr_prologue"}};
    StartInMenu();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Mgr().SwitchMode(c.mode);
        Frames(2);
        ASSERT_TRUE(Lua("Fixture.levelType = " + std::to_string(c.mode)));
        Mgr().OnLevelEnd();
        Frames(3);
        EXPECT_EQ(Mgr().GetCurrentModeIndex(), c.mode);
        EXPECT_NE(ScreenMgr::Get()->FindScreen(c.instance), nullptr);
        // Both the open list and the dialogs hold the new screen, so the reopened name was not
        // lost with the old one.
        EXPECT_NE(ScreenInstance(c.instance), nullptr);
    }
}

TEST_F(GameModesTest, LevelEndWhenNotFinishedEntersTheNextLevel)
{
    StartInMenu();
    Mgr().SwitchMode(1);
    ASSERT_TRUE(Lua("Fixture.levelType = 5"));
    Mgr().OnLevelEnd();
    EXPECT_EQ(Mgr().GetCurrentModeIndex(), 5);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(GameModesTest, RequestQuitAsksWithTheModesTextAndTheRightButtonChangesNothing)
{
    StartInMenu();
    struct Case
    {
        int64_t mode;
        const wchar_t* text;
    };
    // Only mode 1 gets the "saved" wording; mode 4 names no mode, so the question is asked from
    // NoMode, which is why the mode is read back after the switch.
    for (const Case& c : {Case{1, L"|T|AreYouSureMenuReqSaved"}, Case{0, L"|T|AreYouSureMenuReq"},
                          Case{5, L"|T|AreYouSureMenuReq"}, Case{4, L"|T|AreYouSureMenuReq"}})
    {
        SCOPED_TRACE(c.mode);
        Mgr().SwitchMode(c.mode);
        const int32_t mode = Mgr().GetCurrentModeIndex();
        boxes.clear();
        ASSERT_TRUE(Lua("GameManager:RequestQuit()"));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, L"|T|ExitGame");
        EXPECT_EQ(boxes[0].message, c.text);
        EXPECT_EQ(boxes[0].left, std::optional<std::wstring>(L"|T|Yes"));
        EXPECT_EQ(boxes[0].right, std::optional<std::wstring>(L"|T|No"));
        EXPECT_EQ(boxes[0].id, 1);
        EXPECT_EQ(boxes[0].listener, static_cast<UIMessageBoxListener*>(&Mgr()));
        const int writes = ProfileWrites();
        // Box id 1, button 2 (the right one, "No"): the mode and the profile stay as they were.
        boxes[0].listener->HandleMsgBox(1, 2);
        EXPECT_EQ(Mgr().GetCurrentModeIndex(), mode);
        EXPECT_EQ(ProfileWrites(), writes);
    }
    // Yes from a level saves and goes to the menu.
    Mgr().SwitchMode(1);
    const int writes = ProfileWrites();
    // Button 0 (the left one, "Yes") from a level goes to the menu with one profile write.
    Mgr().HandleMsgBox(1, 0);
    EXPECT_EQ(Mgr().GetCurrentModeIndex(), 0);
    EXPECT_EQ(ProfileWrites(), writes + 1);
}

TEST_F(GameModesTest, QuittingFromALevelSavesItsStateAndFromTheMenuSavesNothing)
{
    for (const int64_t mode : {int64_t(1), int64_t(0)})
    {
        SCOPED_TRACE(mode);
        TearDown();
        SetUp();
        StartInMenu();
        Mgr().SwitchMode(mode);
        ASSERT_TRUE(Lua("svc.PlayerState.t_data = { progress = 'chapter two' }"));
        ClearScriptEvents();
        boxes.clear();
        ASSERT_TRUE(Lua("GameManager:RequestQuitGame()"));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].message, L"|T|AreYouSureGameReq");
        // The quit-the-game question is answered by the game object, not the game manager.
        EXPECT_EQ(boxes[0].listener, static_cast<UIMessageBoxListener*>(&Game()));
        EXPECT_EQ(boxes[0].id, 1);
        const std::wstring before = ProfileFileText();
        boxes[0].listener->HandleMsgBox(1, 0);
        // The close request runs the loop to its end, as the close button does.
        Engine().Run();
        Stop();
        const std::wstring after = ProfileFileText();
        if (mode == 1)
            EXPECT_NE(after.find(L"chapter two"), std::wstring::npos);
        else
            EXPECT_EQ(after, before);
    }
}

TEST_F(GameModesTest, LeftGameIsRaisedBeforeTheSave)
{
    StartInMenu();
    Mgr().SwitchMode(1);
    // The LeftGame handler writes new player data; finding it in the saved profile shows the event
    // ran before the save.
    ASSERT_TRUE(Lua("function __OnEvent(name) if name == 'LeftGame' then svc.PlayerState.t_data = "
                    "{ seen = 'left first' } end end"));
    Stop();
    EXPECT_NE(ProfileFileText().find(L"left first"), std::wstring::npos);
}

TEST_F(GameModesTest, SetupAdoptsTheScriptsGameManagerTable)
{
    StartInMenu();
    // The GameManager table from the script is the same table as svc.GameMgr and keeps its
    // functions.
    EXPECT_TRUE(LuaBool("GameManager == svc.GameMgr"));
    EXPECT_TRUE(LuaBool("type(GameManager.GetLevelType) == 'function'"));
    EXPECT_TRUE(LuaBool("type(GameManager.Save) == 'function'"));
}

TEST_F(GameModesTest, WithoutAScriptTableSetupMakesOne)
{
    // This script defines no GameManager, so setup must create the table itself; the name comes
    // from the profile.
    WriteContent("input/script/main.luc", "Fixture = { events = {}, settings = {}, levelStarts = 0 }");
    WriteProfileFile("Ann", kProfile);
    ASSERT_TRUE(Start());
    EXPECT_TRUE(LuaBool("type(GameManager) == 'table' and GameManager == svc.GameMgr"));
    EXPECT_EQ(LuaString("GameManager:GetPlayerName()"), "Ann");
}

TEST_F(GameModesTest, TwoRegistrationsForOneIndexTheLaterWins)
{
    struct Fake final : BaseGame
    {
        bool Enter() override { return true; }
        void Leave() override {}
    };
    WriteProfileFile("Ann", kProfile);
    // Start runs the registration list, which registers the prologue at 7 after this one.
    RegisterGameMode(7, new Fake);
    ASSERT_TRUE(Start());
    EXPECT_NE(dynamic_cast<PrologueGame*>(Mgr().GetMode(7)), nullptr);
}

} // namespace
