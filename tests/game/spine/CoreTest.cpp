// The game object on the fixture: pause with focus and modal screens, the
// in-game menu on Escape, the busy cursor, the widescreen bars and the
// level libraries.
#include "tests/game/GameFixture.h"

#include "engine/scene/display/movie/Instance_Movie.h"
#include "engine/scene/script/LuaBinding.h"
#include "engine/scene/ui/Screen.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "engine/scene/ui/UserInterface.h"
#include "game/hiddenobject/PuzzleItem.h"

#include <algorithm>
#include <filesystem>

using namespace TarnEngine;

// A screen that records the game events it is told.
class RecordingScreen final : public Screen
{
    TARN_RCLASS(RecordingScreen)
    TARN_LUA_CLASS("RecordingScreen")
public:
    void OnGameEvent(const std::wstring& name, const std::wstring& value) override
    {
        events().push_back(name + L" " + value);
    }
    static std::vector<std::wstring>& events()
    {
        static std::vector<std::wstring> list;
        return list;
    }
    static void RegisterLua(lua_State* state)
    {
        LuaClassDef def(state);
        def.AddParent(Screen::StaticScriptName());
        def.Build(StaticScriptName());
    }
};

TARN_IMPLEMENT_RINSTANCECLASS(RecordingScreen, Screen, RObjectFactory<RecordingScreen>, L"RecordingScreen",
                              &RecordingScreen::RegisterLua)

namespace
{

class CoreTest : public GameFixture
{
public:
    void StartInMenu()
    {
        RecordingScreen::StaticClass();
        WriteProfileFile("Ann", "<PROFILE NAME=\"Ann\"/>");
        ASSERT_TRUE(Start());
        ASSERT_EQ(Game().GetGameMgr().GetCurrentModeIndex(), 0);
        ASSERT_TRUE(ScreenMgr::Get()
                        ->ShowScreen(L"scr_prologue", L"RecordingScreen", L"recorder", true, false)
                        .IsValid());
        Frames(2);
        RecordingScreen::events().clear();
    }

    std::vector<std::wstring> PauseEvents()
    {
        std::vector<std::wstring> out;
        for (const std::wstring& e : RecordingScreen::events())
            if (e.rfind(L"PAUSE ", 0) == 0)
                out.push_back(e);
        return out;
    }

    Instance_Movie* PauseMovie() { return static_cast<Instance_Movie*>(InstanceOf(Game().GetPauseMovie())); }

    bool InFront(Instance_Base* instance)
    {
        Instance_Movie* root = UserInterface::Get()->GetRoot();
        return instance && !root->drawOrder.empty() && root->drawOrder.back() == instance;
    }

    uint32_t Cursor() { return Engine().GetWindow()->cursors.current; }
};

TEST_F(CoreTest, FocusAndModalScreensPauseTheGameFrameByFrame)
{
    StartInMenu();
    struct Step
    {
        bool foreground;
        bool modal;
        const wchar_t* pauseEvent; // null: none this frame
        bool paused;
        bool pauseMovieVisible;
    };
    const Step steps[] = {
        {true, false, nullptr, false, false},    {false, false, L"PAUSE 1", true, true},
        {false, false, nullptr, true, true},     {true, false, L"PAUSE 0", false, false},
        {true, true, L"PAUSE 1", true, false},   {true, true, nullptr, true, false},
        {false, true, nullptr, true, true},      {true, true, nullptr, true, false},
        {true, false, L"PAUSE 0", false, false}, {true, false, nullptr, false, false},
    };
    bool modalOpen = false;
    int index = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(index++);
        if (step.modal && !modalOpen)
            ScreenMgr::Get()->OpenScreen(L"dlg_ingamemenu", L"", true, true);
        if (!step.modal && modalOpen)
        {
            // A modal screen counts until its fade-out has ended; the game stays paused meanwhile.
            ScreenMgr::Get()->CloseScreen(L"dlg_ingamemenu", false);
            for (int i = 0; i < 120 && ScreenMgr::Get()->GetTopModalScreen(); ++i)
            {
                RecordingScreen::events().clear();
                Frame();
                EXPECT_TRUE(PauseEvents().empty());
                EXPECT_TRUE(Game().IsPaused());
            }
            ASSERT_EQ(ScreenMgr::Get()->GetTopModalScreen(), nullptr);
        }
        modalOpen = step.modal;
        foreground = step.foreground;
        RecordingScreen::events().clear();
        Frame();
        const std::vector<std::wstring> expected =
            step.pauseEvent ? std::vector<std::wstring>{step.pauseEvent} : std::vector<std::wstring>{};
        EXPECT_EQ(PauseEvents(), expected);
        EXPECT_EQ(Game().IsPaused(), step.paused);
        EXPECT_EQ(TimeManager::Get()->GetClock(1).paused, step.paused);
        ASSERT_NE(PauseMovie(), nullptr);
        EXPECT_EQ(PauseMovie()->visible, step.pauseMovieVisible);
        EXPECT_TRUE(InFront(PauseMovie()));
    }
}

TEST_F(CoreTest, DeactivationAlwaysPauses)
{
    StartInMenu();
    foreground = false;
    Frame();
    RecordingScreen::events().clear();
    Game().OnDeactivate();
    Game().OnDeactivate();
    EXPECT_EQ(PauseEvents(), (std::vector<std::wstring>{L"PAUSE 1", L"PAUSE 1"}));
}

// The pause follows the window and the modal screens frame by frame; a click that comes before the
// next frame meets the game as it is at the click. The click that brings the window back to the
// front comes in the same batch of messages as the activation (a window manager hands it on), and
// the first click after a modal screen's fade-out can come before the frame after it: each picks a
// puzzle piece up. In the background a click still finds the game paused. Found by the attic's key,
// which the click that brought the window back did not pick up.
TEST_F(CoreTest, AClickBeforeTheNextFrameMeetsThePauseAsItIsAtTheClick)
{
    StartInMenu();
    const Platform::WindowHandle window = Engine().GetWindow()->GetHandle();
    struct Case
    {
        const char* name;
        bool foreground; // at the click
        bool fromModal;  // a modal screen has just gone, instead of the window coming back
        bool picked;
    };
    const Case cases[] = {
        {"the click that brings the window back", true, false, true},
        {"the first click after a modal screen", true, true, true},
        {"a click in the background", false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A piece of 60 x 60 in front of everything at (100, 100), as a level's board holds one.
        Instance_Base* made = nullptr;
        Instance_Movie::CreateInstanceCore(UserInterface::Get()->GetRoot(), L"", L"piece", true,
                                           PuzzleItem::StaticClass(), &made);
        auto* piece = RObjectCast<PuzzleItem>(made);
        ASSERT_NE(piece, nullptr);
        piece->useExtentRect = true;
        piece->extentRect = {0.0f, 0.0f, 60.0f, 60.0f};
        piece->SetPosition(100.0f, 100.0f);
        piece->MoveToFront();
        piece->SetState(ITEM_ACTIVE);
        Frames(2);

        if (c.fromModal)
        {
            ScreenMgr::Get()->OpenScreen(L"dlg_ingamemenu", L"", true, true);
            Frames(30);
            ScreenMgr::Get()->CloseScreen(L"dlg_ingamemenu", false);
            for (int i = 0; i < 120 && ScreenMgr::Get()->GetTopModalScreen(); ++i)
                Frame();
            ASSERT_EQ(ScreenMgr::Get()->GetTopModalScreen(), nullptr);
        }
        else
        {
            foreground = false;
            windows.SendWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
            Pump();
            Frames(2);
            if (c.foreground)
            {
                foreground = true;
                windows.SendWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
            }
        }
        ASSERT_TRUE(Game().IsPaused()) << "the frames have not yet seen the change";
        windows.MovePointer(window, 130, 130);
        windows.PressButton(window, SDL_BUTTON_LEFT);
        Pump();
        EXPECT_EQ(piece->IsDragging(), c.picked);

        windows.ReleaseButton(window, SDL_BUTTON_LEFT);
        foreground = true;
        windows.SendWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
        Pump();
        Frames(2);
        EXPECT_FALSE(Game().IsPaused());
        UserInterface::Get()->GetRoot()->RemoveChild(L"piece");
        Frames(1);
    }
}

TEST_F(CoreTest, PausingStopsTheGameClockAndVoiceAndEffectsButNotMusic)
{
    StartInMenu();
    ISoundManager* sounds = ISoundManager::Get();
    ASSERT_NE(sounds, nullptr);
    WeakPtr<ISound> voice = sounds->PlaySoundWithParams(L"tone_voice", true, false);
    WeakPtr<ISound> effects = sounds->PlaySoundWithParams(L"tone_effects", true, false);
    WeakPtr<ISound> music = sounds->PlaySoundWithParams(L"tone_music", true, false);
    ASSERT_TRUE(voice.Get() && effects.Get() && music.Get());
    Game().SetPaused(true);
    EXPECT_TRUE(TimeManager::Get()->GetClock(1).paused);
    EXPECT_FALSE(TimeManager::Get()->GetClock(0).paused);
    EXPECT_TRUE(voice.Get()->GetPaused());
    EXPECT_TRUE(effects.Get()->GetPaused());
    EXPECT_FALSE(music.Get()->GetPaused());
    Game().SetPaused(false);
    EXPECT_FALSE(TimeManager::Get()->GetClock(1).paused);
    EXPECT_FALSE(voice.Get()->GetPaused());
    EXPECT_FALSE(effects.Get()->GetPaused());
    EXPECT_EQ(PauseEvents(), (std::vector<std::wstring>{L"PAUSE 1", L"PAUSE 0"}));
}

TEST_F(CoreTest, EscapeOpensTheInGameMenuOnReleaseOutsideTheMenuMode)
{
    StartInMenu();
    struct Case
    {
        int64_t mode;
        bool opens;
    };
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{4, true}})
    {
        SCOPED_TRACE(c.mode);
        Game().GetGameMgr().SwitchMode(c.mode);
        Frames(30);
        ASSERT_EQ(ScreenMgr::Get()->GetTopModalScreen(), nullptr);
        PressKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
        EXPECT_EQ(ScreenMgr::Get()->FindScreen(L"dlg_ingamemenu"), nullptr) << "a key press alone";
        ReleaseKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
        Screen* menu = ScreenMgr::Get()->FindScreen(L"dlg_ingamemenu");
        EXPECT_EQ(menu != nullptr, c.opens);
        if (menu)
        {
            EXPECT_TRUE(menu->eatsMouse); // modal
            // Under the menu, Escape opens nothing more.
            const size_t open = ScreenMgr::Get()->GetOpenScreens().size();
            TypeKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
            EXPECT_EQ(ScreenMgr::Get()->GetOpenScreens().size(), open);
        }
    }
}

TEST_F(CoreTest, TheBusyCursorBlocksCursorRequestsAndWaitsWhileTheGameClockIsPaused)
{
    StartInMenu();
    Game().SetCursorIdx(3);
    EXPECT_EQ(Cursor(), 3u);
    Game().StartBusyCursor(1.0f);
    EXPECT_EQ(Cursor(), 7u);
    Game().SetCursorIdx(2);
    ASSERT_TRUE(Lua("GS.Cursor.SetCursorIdx(2)"));
    EXPECT_EQ(Cursor(), 7u);
    Frames(10);
    EXPECT_EQ(Cursor(), 7u);
    EXPECT_LT(Game().GetBusyCountdown(), 1.0f);
    // In the background the game clock stops: the countdown waits and the cursor is the default.
    foreground = false;
    Frame();
    const float left = Game().GetBusyCountdown();
    Frames(100);
    EXPECT_EQ(Game().GetBusyCountdown(), left);
    EXPECT_EQ(Cursor(), 0u);
    Game().SetCursorIdx(2);
    EXPECT_EQ(Cursor(), 0u);
    foreground = true;
    for (int i = 0; i < 200 && Game().GetBusyCountdown() > 0.0f; ++i)
        Frame(33);
    EXPECT_EQ(Cursor(), 0u);
    ASSERT_TRUE(Lua("GS.Cursor.SetCursorIdx(5)"));
    EXPECT_EQ(Cursor(), 5u);
    // A missing argument does nothing.
    ASSERT_TRUE(Lua("GS.Cursor.SetCursorIdx()"));
    EXPECT_EQ(Cursor(), 5u);
}

TEST_F(CoreTest, WidescreenBarsOnlyInFullScreenWithTheBorderModeOn)
{
    // In a window: none.
    StartInMenu();
    Frames(2);
    EXPECT_FALSE(Game().GetLeftBar().IsValid());
    TearDown();
    SetUp();
    // Full screen on the scripted 1920 x 1080 monitor: the 1024 x 768 picture between side borders.
    startFullscreen = true;
    fullscreen = true;
    StartInMenu();
    IGIL* device = Engine().GetDevice();
    ASSERT_GT(device->GetViewOffsetX(), 0);
    ASSERT_TRUE(Game().GetLeftBar().IsValid());
    // With the border mode off, bars that are gone are not made again.
    device->SetWidescreenMode(false);
    InstanceOf(Game().GetLeftBar())->Delete(true);
    InstanceOf(Game().GetRightBar())->Delete(true);
    Frames(2);
    EXPECT_FALSE(Game().GetLeftBar().IsValid());
    EXPECT_FALSE(Game().GetRightBar().IsValid());
    device->SetWidescreenMode(true);
    Frames(2);
    ASSERT_GT(device->GetViewOffsetX(), 0);
    ASSERT_TRUE(Game().GetLeftBar().IsValid());
    ASSERT_TRUE(Game().GetRightBar().IsValid());
    const InstanceHandle left = Game().GetLeftBar();
    const InstanceHandle right = Game().GetRightBar();
    Frames(3);
    EXPECT_TRUE(Game().GetLeftBar().Equals(left));
    EXPECT_TRUE(Game().GetRightBar().Equals(right));
    Instance_Base* rightBar = InstanceOf(right);
    EXPECT_EQ(rightBar->x, 1024.0f);
    EXPECT_EQ(InstanceOf(left)->x, 0.0f);
    // In front, the left one and then the right one; only the playing loading shield and the pause
    // movie go after them.
    const std::vector<Instance_Base*>& order = UserInterface::Get()->GetRoot()->drawOrder;
    const auto leftAt = std::find(order.begin(), order.end(), InstanceOf(left));
    const auto rightAt = std::find(order.begin(), order.end(), rightBar);
    ASSERT_TRUE(leftAt != order.end() && rightAt != order.end());
    EXPECT_EQ(rightAt - leftAt, 1);
    for (auto after = rightAt + 1; after != order.end(); ++after)
        EXPECT_TRUE(*after == InstanceOf(Game().GetLoadingMovie()) ||
                    *after == InstanceOf(Game().GetPauseMovie()));
    // The width of a border in the game's units: 240 pixels at a scale of 1080 / 768.
    const float expectedWidth = float(device->GetViewOffsetX()) / device->GetViewScale();
    EXPECT_NEAR(expectedWidth, 240.0f / (1080.0f / 768.0f), 0.01f);
    EXPECT_NEAR(rightBar->ComputeWidth(false), expectedWidth, 0.01f);
    EXPECT_NEAR(InstanceOf(left)->ComputeWidth(false), expectedWidth, 0.01f);
    // A bar that is gone is made again.
    InstanceOf(left)->Delete(true);
    Frame();
    EXPECT_TRUE(Game().GetLeftBar().IsValid());
    EXPECT_FALSE(Game().GetLeftBar().Equals(left));
}

// Full screen that the window system does not give the display's size (no window manager, or one
// that refuses the size: the window stays 1024 x 768 on the 1920 x 1080 monitor): the picture and
// the pointer follow the size the window really has, whether the game starts full screen or
// switches to it. Found by the game drawing for the desktop, scaled and cut off at the right and
// bottom, with the pointer mapped to where the controls were.
TEST_F(CoreTest, FullScreenFollowsTheSizeTheWindowReallyGets)
{
    struct Case
    {
        const char* what;
        bool refused;
        bool atStart;
        int width, height; // the window's client size in full screen
    };
    const Case cases[] = {{"refused, switched", true, false, 1024, 768},
                          {"refused, at start", true, true, 1024, 768},
                          {"given, switched", false, false, 1920, 1080}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        windows.SetFullScreenRefused(c.refused);
        startFullscreen = c.atStart;
        // The game takes itself for full screen from the start: bars made before the switch, for
        // no borders, follow the borders the switch brings.
        fullscreen = true;
        StartInMenu();
        if (!c.atStart)
            Engine().SetFullscreen(true); // as Alt+Enter and the options' box do
        Frames(3);
        ASSERT_TRUE(Engine().IsFullscreen());
        const Platform::WindowHandle handle = Engine().GetWindow()->GetHandle();
        const Platform::ScriptedWindowSystem::WindowState* state = windows.State(handle);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->style, Platform::WindowStyle::FullScreen);
        EXPECT_EQ(state->width, c.width);
        EXPECT_EQ(state->height, c.height);
        // The picture is laid out for the window's size: its back buffer, with side borders only
        // where the window is wide enough for them.
        IGIL* device = Engine().GetDevice();
        uint32_t width = 0, height = 0;
        device->GetBackBufferSize(&width, &height);
        EXPECT_EQ(int(width), c.width);
        EXPECT_EQ(int(height), c.height);
        const float scale = device->GetViewScale();
        const int offset = device->GetViewOffsetX();
        EXPECT_EQ(offset, c.refused ? 0 : 240);
        EXPECT_FLOAT_EQ(scale, c.refused ? 1.0f : 1080.0f / 768.0f);
        // The widescreen bars fill the borders, and cover nothing when there are none.
        for (const InstanceHandle& handle : {Game().GetLeftBar(), Game().GetRightBar()})
        {
            Instance_Base* bar = InstanceOf(handle);
            ASSERT_NE(bar, nullptr);
            EXPECT_NEAR(bar->ComputeWidth(false), float(offset) / scale, 0.01f);
        }
        // The pointer: a point of the window maps to the game's point under it.
        const int x = offset + int(1000 * scale), y = int(700 * scale);
        windows.MovePointer(handle, x, y);
        Pump();
        int32_t gameX = 0, gameY = 0;
        UserInterface::Get()->GetPointerPosition(gameX, gameY);
        EXPECT_NEAR(gameX, 1000, 1);
        EXPECT_NEAR(gameY, 700, 1);
        TearDown();
        SetUp();
    }
}

TEST_F(CoreTest, LevelLibrariesLoadOnceAndAFailedLoadChangesNothing)
{
    StartInMenu();
    EXPECT_TRUE(Game().EnsureLibraryLoaded(L"Level2"));
    EXPECT_EQ(Game().GetLoadedLibraries().count(L"Level2"), 1u);
    // Loaded once: the group's list is not read again.
    std::filesystem::remove(Content("Level2/libraries.xml"));
    EXPECT_TRUE(Game().EnsureLibraryLoaded(L"Level2"));
    const std::set<std::wstring> before = Game().GetLoadedLibraries();
    for (const wchar_t* name : {L"NoSuchLevel", L"", L"..\\input", L"Level1/../input"})
    {
        EXPECT_FALSE(Game().EnsureLibraryLoaded(name));
        EXPECT_EQ(Game().GetLoadedLibraries(), before);
    }
    WriteContent("NoSuchLevel/libraries.xml", "<libraries></libraries>");
    EXPECT_TRUE(Game().EnsureLibraryLoaded(L"NoSuchLevel"));
}

TEST_F(CoreTest, TooltipsGoThroughTheHintManager)
{
    StartInMenu();
    EXPECT_EQ(LuaNumber("select('#', GS.Tooltips.Show())"), 0);
    EXPECT_EQ(LuaNumber("select('#', GS.Tooltips.Show({}))"), 0);
    const double id = LuaNumber("GS.Tooltips.Show('hello')");
    EXPECT_GE(id, 0);
    ASSERT_TRUE(Lua("GS.Tooltips.Remove(" + std::to_string(int(id)) + ")"));
    ASSERT_TRUE(Lua("GS.Tooltips.Remove()"));
    ASSERT_TRUE(Lua("GS.Tooltips.Remove(-1)"));
}

TEST_F(CoreTest, TheLoadingShieldComesBackInFrontAndHidesWhenItsTimelineStops)
{
    StartInMenu();
    Game().ShowLoadingShield();
    auto* shield = static_cast<Instance_Movie*>(InstanceOf(Game().GetLoadingMovie()));
    ASSERT_NE(shield, nullptr);
    EXPECT_TRUE(shield->visible);
    EXPECT_TRUE(shield->inputEnabled);
    EXPECT_TRUE(InFront(shield));
    // The one-frame fixture movie plays out at once.
    shield->GetEventHandler()->OnTimelineStop(Game().GetLoadingMovie());
    EXPECT_FALSE(shield->visible);
    EXPECT_FALSE(shield->inputEnabled);
    EXPECT_EQ(UserInterface::Get()->GetRoot()->drawOrder.front(), shield);
}

} // namespace
