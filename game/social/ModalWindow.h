// The game around a window of the social-network library that runs its own loop on the main thread
// while the frame loop stands still: full screen is left for it (the render device held in a window
// when the display stays full screen) and taken back afterwards; no window opens once the system has
// asked the program to close, and such a request while one is open ends it, so that the frame loop
// then closes the program in order, saving; the game window gets the keyboard back when it has gone.
//
// What lies outside (the engine's display and device, the game window, the close requests) comes
// through ModalWindowContext, so that tests can stand in for it.
#pragma once

#include "linkwell/Linkwell.h"

#include <functional>
#include <memory>
#include <string>

// Watches, while a modal window of the library runs its own loop, for the system's request to
// close the program; such a request ends the window as its own close button does.
class ModalCloseWatch
{
public:
    virtual ~ModalCloseWatch() = default;
    // Whether a close request came while the window was open.
    virtual bool Fired() const = 0;
};

// The defaults reach the running engine and the platform; each is a seam for the tests.
class ModalWindowContext
{
public:
    virtual ~ModalWindowContext() = default;
    virtual bool IsFullscreen();
    virtual void SetFullscreen(bool full);
    // Whether the display still shows full screen after the engine left it.
    virtual bool DisplayStillFullscreen();
    // The render device held in a window (true) and given back (false) around the modal window.
    virtual void HoldDeviceWindowed(bool hold);
    // The game window's X11 id as the modal window's owner; null without one.
    virtual void* OwnerWindow();
    // Whether the system has asked the program to close (a close signal came).
    virtual bool CloseRequested();
    // Started just before a modal window runs and ended just after; null when nothing can be
    // watched. The default watches for close signals and the window manager's close of the game
    // window (Platform::ModalCloseWatch).
    virtual std::unique_ptr<ModalCloseWatch> WatchForClose();
    // The game window raised and given the keyboard again once the modal window has gone, as a
    // window manager would: the engine does not run frames while its window lacks the focus.
    virtual void TakeFocusBack();
};

class ModalWindow
{
public:
    explicit ModalWindow(std::unique_ptr<ModalWindowContext> context = nullptr);

    // Out of full screen from its making until it goes, then back as the display was.
    class DisplayHold
    {
    public:
        explicit DisplayHold(ModalWindowContext& context);
        ~DisplayHold();
        DisplayHold(const DisplayHold&) = delete;
        DisplayHold& operator=(const DisplayHold&) = delete;

    private:
        ModalWindowContext& context;
        bool wasFullscreen = false;
        bool deviceHeld = false;
    };
    [[nodiscard]] DisplayHold LeaveFullscreen() { return DisplayHold(*context); }

    struct Shown
    {
        // The window's last address; empty when no window ran.
        std::string lastAddress;
        // No window opened: the program is closing.
        bool programClosing = false;
        // The window ran and a close request of the system ended it.
        bool endedByCloseRequest = false;
    };
    // The window that open makes for the given owner, run to its end under a close watch and
    // destroyed; nothing opens once the program is closing.
    using Opener = std::function<linkwell::IBrowserWindow*(void* owner)>;
    Shown Run(const Opener& open);

private:
    std::unique_ptr<ModalWindowContext> context;
};
