// A watch for the system's close requests while a modal window of another
// toolkit runs its own loop on the main thread (the social network's log-in
// window, WebKitGTK). Nothing reads the game window's events or takes the
// close signals then, so a logout, kill or the window manager's close would
// go unanswered until the close watchdog ends the process, and whatever the
// game would have saved on its way out is lost.
//
// The watch runs on a thread of its own beside that loop. Once the system
// asks the program to close (the callback says so, or the window manager's
// close request for the game window is waiting in SDL's queue), it asks every
// other top-level window of this process to close as its own close button
// would (WM_DELETE_WINDOW), again and again until the watch ends, so that the
// modal loop ends and the main loop closes the program in order. The game
// window's request stays queued for the engine. X11 only: elsewhere, and
// without a display, it watches nothing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct SDL_Window;

namespace Platform
{

class ModalCloseWatch
{
public:
    // gameWindow: the program's own window, null for none. closeRequested is
    // called on the watch's thread and must be safe there.
    ModalCloseWatch(SDL_Window* gameWindow, std::function<bool()> closeRequested);
    // Stops the thread; the modal loop has ended by then.
    ~ModalCloseWatch();
    ModalCloseWatch(const ModalCloseWatch&) = delete;
    ModalCloseWatch& operator=(const ModalCloseWatch&) = delete;

    // Whether a close request was seen (and the other windows were asked to close).
    bool Fired() const { return fired_.load(); }

private:
    struct X11;
    void run();

    std::function<bool()> closeRequested_;
    std::unique_ptr<X11> x11_;
    std::atomic<bool> fired_{false};
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace Platform
