// The signals by which the system asks a program to close: SIGTERM (kill, a
// logout, a service manager), SIGINT (Ctrl+C in the terminal) and SIGHUP (the
// terminal went away); one that the program was started with ignored (nohup)
// stays ignored. The handler only records the request; the main loop
// takes it (TakeCloseSignal) and closes the way a close of the window does,
// so the settings are written and the single-instance socket removed.
//
// A watchdog thread makes sure the process ends in time even when the
// orderly close never gets there (a game that hangs): once the deadline after
// the first signal has passed without CloseFinished, it removes the file
// registered with SetRemoveOnForcedEnd (the single-instance socket) and ends
// the process by that signal, as if it had never been caught. Work that must
// not be cut short (the player's data being saved) holds the deadline off
// while it runs (CloseDeadlineHold); a hold that outlasts its limit is taken
// for a program that hangs and holds nothing.
#pragma once

#include <cstdint>
#include <string>

namespace Platform
{

// Installs the handlers and starts the watchdog; later calls do nothing but
// answer true. False when a handler or the watchdog cannot be set up.
// `holdLimitMilliseconds`: how long one hold keeps the process past the
// deadline at most.
bool InstallCloseSignals(uint32_t deadlineMilliseconds, uint32_t holdLimitMilliseconds = 120000);

// The close signal that arrived since the last call, 0 when none did.
int TakeCloseSignal();

// Whether a close signal has arrived in this process at all, taken or not.
// Safe from any thread: a watch beside a foreign modal loop, which keeps the
// main loop from taking the signal, asks it.
bool CloseSignalReceived();

// The file the watchdog removes when it ends the process; empty: none.
void SetRemoveOnForcedEnd(const std::string& path);

// The orderly close is done: the watchdog stands down and the signals get
// their default action back, so that a later one ends the process at once.
void CloseFinished();

// Holds the watchdog off while it lives (any thread; holds may overlap): the
// deadline waits for the last hold to end, and the close then has the whole
// deadline again to finish, so a save under way is never cut off half way.
class CloseDeadlineHold
{
public:
    CloseDeadlineHold();
    ~CloseDeadlineHold();
    CloseDeadlineHold(const CloseDeadlineHold&) = delete;
    CloseDeadlineHold& operator=(const CloseDeadlineHold&) = delete;
};

} // namespace Platform
