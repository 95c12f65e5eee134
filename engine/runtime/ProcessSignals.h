// What the engine does about the process as a whole: the handlers that end it on a failed
// allocation or an abort (each with its own exit code), the crash handler where no reporting module
// takes crashes, and the close signals (SIGTERM, SIGINT, SIGHUP), which close the game the way its
// window's close button does. The platform records a close signal; CloseSignalWatch turns it, tick
// by tick, into what the engine must do about its window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace TarnEngine
{

// A close signal first closes the window as its close button does; a game that has not let it go
// this long after is not asked again.
constexpr int64_t kCloseSignalGraceMilliseconds = 500;
// Whatever happens (a game that hangs), the process is gone within 2 seconds of the signal; the
// close itself takes a few milliseconds.
constexpr uint32_t kCloseSignalDeadlineMilliseconds = 1800;

// A failed allocation and an abort end the process at once with their own exit codes, and a close
// signal becomes a close request; true when the close signals are taken.
bool InstallProcessHandlers();
// The crash handler, when no reporting module handles crashes: it says the program failed and lets
// go of the pointer first. An abort keeps its own exit code and shows no message.
void InstallEngineCrashHandler(const std::wstring& applicationName);
// Everything a close signal asks for is done; a later signal ends the process at once.
void FinishCloseSignals();

class CloseSignalWatch
{
public:
    enum class Action
    {
        None,
        // Close the window as its close button does: the game is asked.
        Close,
        // The game kept the window open or never got to answer: close without asking.
        CloseWithoutAsking,
    };

    // One look per tick. `takeSignal` gives the signal that arrived since it was last asked (0:
    // none); it is asked only until one has come. `now` and `frequency` are counter ticks.
    Action Poll(const std::function<int()>& takeSignal, int64_t now, int64_t frequency);

private:
    bool signalled = false;
    int64_t signalledAt = 0;
    bool forced = false;
};

} // namespace TarnEngine
