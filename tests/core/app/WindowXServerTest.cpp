// The render window on a real X server (Xvfb when there is no display): it
// opens with a 1024 x 768 client area where the first run centres it, Alt+Enter
// typed on the server's keyboard switches it to full screen and back, a
// windowed close stores its place and the next window opens there.
#include "engine/core/app/IWindowOwner.h"
#include "engine/core/app/Window.h"
#include "engine/core/files/SettingsStore.h"
#include "platform/window/WindowSystem.h"
#include "tests/core/TempFolder.h"
#include "tests/platform/XServer.h"
#include "tests/platform/XServerPump.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace TarnEngine;

namespace
{
// Environment variable that marks the child run; the scenario test skips itself whenever this
// variable is absent.
constexpr const char* childVariable = "PELLWOOD_RENDER_WINDOW_X_CHILD";

// The scenario does not run here: this test hands the variable and the child test filter to
// RunOnXServer, so the work happens in WindowXServerChild.Scenario.
TEST(WindowXServer, OpensSwitchesWithAltEnterClosesAndReopensInPlace)
{
    XServerSupport::RunOnXServer(childVariable, "WindowXServerChild.*");
}

// The engine's side: switching the display mode changes the window's style.
class Engine : public IWindowOwner
{
public:
    void OnActivate() override {}
    void OnDeactivate() override {}
    void SetSuspended(bool) override {}
    bool IsFullscreen() const override { return fullscreen; }
    void SetFullscreen(bool full) override
    {
        // Each request is recorded before it is applied, so the test can check both the count and
        // the order of switches.
        switches.push_back(full);
        fullscreen = full;
        // While no window is attached, a call only records the switch and flips the flag.
        if (window != nullptr)
            window->ModifyStyle(full ? kWindowStyleFrame : kWindowStylePopup,
                                full ? kWindowStylePopup : kWindowStyleFrame);
    }
    bool IsStarted() const override { return true; }
    bool IsInSplash() const override { return false; }
    bool CanClose() override { return true; }
    bool IsDeviceReady() const override { return false; }
    bool IsWindowed() const override { return !fullscreen; }
    void CheckMonitor() override {}
    void PresentAgain() override {}

    bool fullscreen = false;
    // Set only while the first window lives and cleared before it is destroyed, so SetFullscreen
    // never touches a dead window.
    Window* window = nullptr;
    std::vector<bool> switches;
};

// The ASSERTs here return only from this helper; the calling test keeps running after a failed
// lookup.
void expectClient(Platform::WindowSystem& system, const Window& window, int x, int y, int width, int height)
{
    int gotX = 0, gotY = 0, gotWidth = 0, gotHeight = 0;
    ASSERT_TRUE(system.GetClientPosition(window.GetHandle(), gotX, gotY));
    ASSERT_TRUE(system.GetClientSize(window.GetHandle(), gotWidth, gotHeight));
    EXPECT_EQ(gotX, x);
    EXPECT_EQ(gotY, y);
    EXPECT_EQ(gotWidth, width);
    EXPECT_EQ(gotHeight, height);
}

TEST(WindowXServerChild, Scenario)
{
    if (std::getenv(childVariable) == nullptr)
        GTEST_SKIP() << "run by WindowXServer.OpensSwitchesWithAltEnterClosesAndReopensInPlace";
    TempFolder folder;
    // Both path callbacks ignore their flag and return the same temporary folder, so the second
    // window reads the Window.prefs that the first one wrote.
    SettingsStore store([&](bool) { return folder.EnginePath(); }, [&](bool) { return folder.EnginePath(); });
    std::unique_ptr<Platform::WindowSystem> system = Platform::WindowSystem::CreateSdl();
    ASSERT_NE(system, nullptr);
    // The checks below depend on X11 behaviour, such as having no window manager, so the test
    // stops if SDL chose another driver.
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    Engine engine;

    {
        Window window(*system, engine, nullptr);
        engine.window = &window;
        ASSERT_TRUE(window.Create(L"The Pellwood", Platform::Rect{0, 0, 1024, 768}));
        // A false result means pending events were handled without ending the loop; the destroy
        // check at the end shows that true means it ended.
        EXPECT_FALSE(XServerSupport::DispatchArrived(*system));
        EXPECT_TRUE(system->IsShown(window.GetHandle()));
        int centreX = 0, centreY = 0;
        // Nothing is stored yet, so the window opens centred, and CenterOnBestMonitor gives the
        // spot its client area should occupy.
        ASSERT_TRUE(window.CenterOnBestMonitor(centreX, centreY));
        expectClient(*system, window, centreX, centreY, 1024, 768);

        // Moving the window away from the centre lets later checks tell a stored place apart from
        // a fresh centring.
        ASSERT_TRUE(system->SetClientPosition(window.GetHandle(), 150, 120));
        EXPECT_FALSE(XServerSupport::DispatchArrived(*system));

        XServerSupport::FakeKeyboard keyboard;
        // Without a fake keyboard the Alt+Enter round trip is skipped, but the close and reopen
        // checks still run.
        if (keyboard.Available())
        {
            SDL_Window* sdlWindow = system->GetSdlWindow(window.GetHandle());
            // Typed keys reach only the focused window, so focus is taken first.
            ASSERT_EQ(SDL_SetWindowInputFocus(sdlWindow), 0);
            EXPECT_FALSE(XServerSupport::DispatchArrived(*system));
            ASSERT_TRUE(window.IsForeground());
            // Key symbols: Alt_L 0xFFE9, Return 0xFF0D.
            for (bool expectFull : {true, false})
            {
                keyboard.Key(0xFFE9, true);
                keyboard.Key(0xFF0D, true);
                keyboard.Key(0xFF0D, false);
                keyboard.Key(0xFFE9, false);
                EXPECT_FALSE(XServerSupport::DispatchArrived(*system));
                EXPECT_EQ(window.GetStyle(), expectFull ? kWindowStylePopup : kWindowStyleFrame);
                // No window manager runs here: full screen is the window covering the display,
                // without its frame.
                EXPECT_EQ((SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_BORDERLESS) != 0, expectFull);
                // In full screen the client area starts at the origin and fills the display.
                if (expectFull)
                    expectClient(*system, window, 0, 0, 1280, 1024);
            }
            // Exactly two switches arrive, on then off, one for each key sequence.
            EXPECT_EQ(engine.switches, (std::vector<bool>{true, false}));
            expectClient(*system, window, 150, 120, 1024, 768);
        }

        Platform::WindowMessage close;
        close.kind = Platform::MessageKind::Close;
        close.window = window.GetHandle();
        // The close is posted while the window is windowed, which is the case that writes its
        // place to Window.prefs.
        system->Post(close);
        EXPECT_TRUE(XServerSupport::DispatchArrived(*system));
        EXPECT_TRUE(std::filesystem::exists(folder.path / "Window.prefs"));
        window.Destroy();
        engine.window = nullptr;
        // This drains events left over from the destroy; its result is not checked.
        XServerSupport::DispatchArrived(*system);
    }

    {
        Window window(*system, engine, nullptr);
        ASSERT_TRUE(window.Create(L"The Pellwood", Platform::Rect{0, 0, 1024, 768}));
        EXPECT_FALSE(XServerSupport::DispatchArrived(*system));
        // The second window opens at the stored 150, 120 rather than centred.
        expectClient(*system, window, 150, 120, 1024, 768);
        window.Destroy();
        EXPECT_TRUE(XServerSupport::DispatchArrived(*system)) << "the destroyed window ends the loop";
    }
    system.reset();
    // Releasing the window system must shut down SDL's video subsystem.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}
} // namespace
