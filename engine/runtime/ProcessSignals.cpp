// The process-wide handlers and the close signals; see ProcessSignals.h.
#include "engine/runtime/ProcessSignals.h"

#include "engine/core/diagnostics/CrashHandler.h"
#include "engine/core/diagnostics/Logger.h"
#include "engine/core/text/StringFormat.h"
#include "engine/runtime/EngineManager.h"

#include "platform/system/CloseSignals.h"
#include "platform/window/WindowSystem.h"

#include <csignal>
#include <new>
#include <unistd.h>

namespace TarnEngine
{

namespace
{

[[noreturn]] void outOfMemory()
{
    _exit(ExitOutOfMemory);
}

void abortSignal(int)
{
    _exit(ExitAbort);
}

// The crash handler's cursor hook: whatever the window holds on the display server (the capture
// of a press, any grab) would leave the crash box unusable and the desktop's pointer dead.
void releasePointerAfterCrash()
{
    Platform::ReleaseDisplayGrabs();
}

void logEngine(const std::wstring& text)
{
    if (ILogger* logger = ILogger::Get())
        logger->Log(LogEngine, __FILE__, __LINE__, L"%s", text);
}

} // namespace

bool InstallProcessHandlers()
{
    std::set_new_handler(&outOfMemory);
    std::signal(SIGABRT, &abortSignal);
    // A logout, kill or Ctrl+C closes the game the way its window does.
    return Platform::InstallCloseSignals(kCloseSignalDeadlineMilliseconds);
}

void InstallEngineCrashHandler(const std::wstring& applicationName)
{
    InstallCrashHandler(applicationName, &releasePointerAfterCrash);
    // Aborting keeps its own exit code and shows no message.
    std::signal(SIGABRT, &abortSignal);
}

void FinishCloseSignals()
{
    Platform::CloseFinished();
}

CloseSignalWatch::Action CloseSignalWatch::Poll(const std::function<int()>& takeSignal, int64_t now,
                                                int64_t frequency)
{
    if (!signalled)
    {
        const int signalNumber = takeSignal();
        if (signalNumber == 0)
            return Action::None;
        signalled = true;
        signalledAt = now;
        logEngine(StringPrintf(L"close signal %d: closing", signalNumber));
        return Action::Close;
    }
    if (forced || (now - signalledAt) * 1000 < kCloseSignalGraceMilliseconds * frequency)
        return Action::None;
    forced = true;
    logEngine(L"the game did not close in time after the close signal");
    return Action::CloseWithoutAsking;
}

} // namespace TarnEngine
