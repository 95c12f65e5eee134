// The watch for close requests beside a foreign modal loop, on a real X server (Xvfb of the test's
// own when there is no display), in a child process: an SDL window stands for the game's, and
// windows made on a second connection stand for the modal toolkit's (one marked as this process's,
// one as another's). A close request, from the callback or as a window manager's close of the game
// window, makes the watch ask this process's other window to close, and only it; the game
// window's own request stays for the engine.
#include "platform/window/ModalCloseWatch.h"
#include "tests/platform/XServer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

namespace
{
constexpr const char* childVariable = "PELLWOOD_MODAL_WATCH_X_CHILD";
// Generous for a busy machine; every wait ends as soon as what it waits for arrives.
constexpr auto kPatience = std::chrono::seconds(20);

TEST(ModalCloseWatchXServer, CloseRequestsReachTheOtherWindowsOfTheProcess)
{
    XServerSupport::RunOnXServer(childVariable, "ModalCloseWatchXServerChild.*");
}

// A top-level window on a connection of its own, as another toolkit of the process makes it.
class ForeignWindow
{
public:
    explicit ForeignWindow(long owner)
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return;
        protocols = XInternAtom(display, "WM_PROTOCOLS", False);
        deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 100, 0, 0, 0);
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&owner), 1);
        XSetWMProtocols(display, window, &deleteWindow, 1);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~ForeignWindow()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }

    // Waits (at most the limit) for a close request; true when one came.
    bool WaitForCloseRequest(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;)
        {
            while (XPending(display) > 0)
            {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == ClientMessage && event.xclient.window == window &&
                    event.xclient.message_type == protocols && Atom(event.xclient.data.l[0]) == deleteWindow)
                    return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd ready{ConnectionNumber(display), POLLIN, 0};
            poll(&ready, 1, int(left.count()));
        }
    }

    // What a window manager sends when the player closes a window.
    void AskToClose(::Window target)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(deleteWindow);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, target, False, NoEventMask, &event);
        XSync(display, False);
    }

    Display* display = nullptr;
    ::Window window = 0;
    Atom protocols = 0;
    Atom deleteWindow = 0;
};

// The close requests SDL has for its window, taken out of its queue.
int sdlCloseRequests()
{
    SDL_PumpEvents();
    int count = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        count += event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE;
    return count;
}

class ModalCloseWatchXServerChild : public testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv(childVariable) == nullptr)
            GTEST_SKIP() << "run by ModalCloseWatchXServer";
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        game = SDL_CreateWindow("game", 300, 200, 320, 240, SDL_WINDOW_SHOWN);
        ASSERT_NE(game, nullptr) << SDL_GetError();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(game, &info));
        ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
        gameWindow = info.info.x11.window;
        sdlCloseRequests();
    }
    void TearDown() override
    {
        if (game != nullptr)
            SDL_DestroyWindow(game);
        SDL_Quit();
    }

    SDL_Window* game = nullptr;
    ::Window gameWindow = 0;
};

TEST_F(ModalCloseWatchXServerChild, TheCallbacksRequestClosesTheProcesssOtherWindowsOnly)
{
    ForeignWindow modal{long(getpid())};
    ForeignWindow stranger{long(getpid()) + 100000};
    ASSERT_NE(modal.display, nullptr);
    ASSERT_NE(stranger.display, nullptr);
    std::atomic<bool> closing{false};
    {
        Platform::ModalCloseWatch watch(game, [&] { return closing.load(); });
        EXPECT_FALSE(watch.Fired());
        closing = true;
        EXPECT_TRUE(modal.WaitForCloseRequest(kPatience));
        EXPECT_TRUE(watch.Fired());
        // Asked again while the watch lasts: a window the toolkit maps late is not missed.
        EXPECT_TRUE(modal.WaitForCloseRequest(kPatience));
    }
    // The stranger's queue holds nothing (it would have come with the modal window's requests).
    EXPECT_FALSE(stranger.WaitForCloseRequest(std::chrono::milliseconds(0)));
    EXPECT_EQ(sdlCloseRequests(), 0) << "the game window is not asked";
}

TEST_F(ModalCloseWatchXServerChild, TheWindowManagersCloseOfTheGameWindowClosesTheOthersAndStaysQueued)
{
    ForeignWindow modal{long(getpid())};
    ASSERT_NE(modal.display, nullptr);
    {
        Platform::ModalCloseWatch watch(game, [] { return false; });
        modal.AskToClose(gameWindow);
        EXPECT_TRUE(modal.WaitForCloseRequest(kPatience));
        EXPECT_TRUE(watch.Fired());
    }
    EXPECT_EQ(sdlCloseRequests(), 1) << "the engine still gets the request";
}

} // namespace
