// The engine's application object; see EngineManager.h.
#include "engine/runtime/EngineManager.h"

#include "engine/core/app/AppPaths.h"
#include "engine/core/app/CommandLine.h"
#include "engine/core/app/VersionInfo.h"
#include "engine/core/app/Window.h"
#include "engine/core/base/ResourceManager.h"
#include "engine/core/diagnostics/CrashHandler.h"
#include "engine/core/diagnostics/FernlinkClient.h"
#include "engine/core/diagnostics/Logger.h"
#include "engine/core/diagnostics/StartupProblem.h"
#include "engine/core/files/FSCompressedSource.h"
#include "engine/core/files/FSLooseFiles.h"
#include "engine/core/files/FileSystem.h"
#include "engine/core/files/SettingsStore.h"
#include "engine/core/text/StringTable.h"
#include "engine/core/text/TextConversion.h"
#include "engine/core/text/TextHelpers.h"
#include "engine/core/time/FrameClock.h"
#include "engine/core/time/TimeManager.h"
#include "engine/core/time/TimerList.h"
#include "engine/core/xml/XmlDocumentCache.h"
#include "engine/core/xml/XmlNode.h"
#include "engine/graphics/device/DirectXDevice.h"
#include "engine/graphics/device/Renderer.h"
#include "engine/media/sound/FMODManager.h"
#include "engine/runtime/SplashScreens.h"
#include "engine/scene/definitions/DefinitionMap.h"
#include "engine/scene/display/movie/Instance_Movie.h"
#include "engine/scene/effects/EffectLibrary.h"
#include "engine/scene/effects/Instance_Effect.h"
#include "engine/scene/effects/ParticleManager.h"
#include "engine/scene/script/LuaMgr.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "engine/scene/ui/TimerService.h"
#include "engine/scene/ui/UserInterface.h"

#include "platform/audio/AudioSystem.h"
#include "platform/raster/RasterSystem.h"
#include "platform/system/Clock.h"
#include "platform/system/CloseSignals.h"
#include "platform/system/Paths.h"
#include "platform/system/ProgramResources.h"
#include "platform/system/Session.h"
#include "platform/system/SingleInstance.h"
#include "platform/window/MessageBox.h"
#include "platform/window/WindowSystem.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <new>
#include <unistd.h>

namespace TarnEngine
{

namespace
{
// The engine that Get returns. Each constructor sets it, and only the destructor of the engine it
// still names clears it.
EngineManager* g_engine = nullptr;

void logEngine(const std::wstring& text)
{
    // The text goes out under the engine category and is dropped when no logger exists.
    if (ILogger* logger = ILogger::Get())
        logger->Log(LogEngine, __FILE__, __LINE__, L"%s", text);
}

// Nothing confines the pointer to a window here, so there is no clip to release.
void releaseCursorClip() {}

} // namespace

EngineManager::EngineManager(EngineContext platformIn) : platform(std::move(platformIn))
{
    // Each hook the caller left empty gets the platform's default. Later code can then call
    // counter, sleep, programPath, takeCloseSignal, openSessionWatch and endProcess without a null
    // check. trace, failStep and messageBox stay optional and are tested where they are used.
    g_engine = this;
    SetApplicationName(std::wstring());
    if (!platform.counter)
        platform.counter = &Platform::SystemCounter();
    if (!platform.sleep)
        platform.sleep = [](uint32_t ms) { Platform::SleepMilliseconds(ms); };
    if (!platform.programPath)
        platform.programPath = [] { return GetModulePath(); };
    if (!platform.takeCloseSignal)
        platform.takeCloseSignal = [] { return Platform::TakeCloseSignal(); };
    if (!platform.openSessionWatch)
        platform.openSessionWatch = [] { return Platform::SessionWatch::Open(); };
    if (!platform.endProcess)
        platform.endProcess = [](int code)
        {
            // _exit skips atexit handlers and static destructors and does not flush stdio, so
            // every C stream is flushed first.
            std::fflush(nullptr);
            _exit(code);
        };
    // The context may leave the window system null; windowLives and fatalBox test for that.
    windows = platform.windows;
}

EngineManager::~EngineManager()
{
    // Services go before ownWindows is released. The application name is reset only while this
    // engine is still the registered one.
    Shutdown();
    ownWindows.reset();
    if (g_engine == this)
    {
        g_engine = nullptr;
        SetApplicationName(std::wstring());
    }
}

EngineManager* EngineManager::Get()
{
    return g_engine;
}

IGIL* EngineManager::GetDevice() const
{
    // Null until a renderer exists.
    return renderer ? renderer->GetDevice() : nullptr;
}

void EngineManager::traceEvent(const char* what, const wchar_t* service) const
{
    if (platform.trace)
        platform.trace(what, service);
}

bool EngineManager::stepFails(StartupStep step) const
{
    // True only when a failStep hook is set and it picks this step.
    return platform.failStep && platform.failStep(step);
}

bool EngineManager::windowLives() const
{
    // The handle must be non-zero, still known to the window system, and map back to this same
    // Window object. A handle that now belongs to another Window fails the last test.
    if (!window || !windows)
        return false;
    const Platform::WindowHandle handle = window->GetHandle();
    return handle != 0 && windows->IsWindow(handle) && Window::FromHandle(handle) == window.get();
}

void EngineManager::pollRaiseRequests()
{
    // Any number of pending raise requests leads to a single show, restore and raise.
    if (!instanceMutex || !windowLives())
        return;
    if (instanceMutex->PollRaiseRequests() > 0)
    {
        const Platform::WindowHandle handle = window->GetHandle();
        windows->Show(handle);
        windows->Restore(handle);
        windows->Raise(handle);
    }
}

bool EngineManager::sessionInactive()
{
    // With no session watch the session counts as active.
    return sessionWatch && !sessionWatch->IsActive();
}

void EngineManager::pollSessionNotices()
{
    // Each change is posted to the window as a message, so it is handled on the message path in
    // the order it was polled. Nothing is polled while notices are off or the window is gone.
    if (!sessionWatch || !sessionNotices || !windowLives())
        return;
    std::vector<Platform::SessionChange> changes;
    sessionWatch->Poll(changes);
    for (Platform::SessionChange change : changes)
    {
        Platform::WindowMessage notice;
        notice.kind = Platform::MessageKind::SessionChange;
        notice.window = window->GetHandle();
        notice.sessionChange = change;
        windows->Post(notice);
    }
}

void EngineManager::Run()
{
    // Reset so that a later Run starts afresh. The loop ends on a Quit message, or when a close
    // signal or a handler sets quitRequested.
    quitRequested = 0;
    while (!quitRequested)
    {
        checkCloseSignal();
        if (quitRequested)
            return;
        Platform::WindowMessage message;
        // The engine polls and ticks only when no message is waiting, so queued messages are
        // dispatched first. Tick(true) is the full step that also updates the game and screens.
        if (!windows->TakeMessage(message))
        {
            pollRaiseRequests();
            pollSessionNotices();
            Tick(true);
            continue;
        }
        if (message.kind == Platform::MessageKind::Quit)
            return;
        windows->Dispatch(message);
    }
}

void EngineManager::checkCloseSignal()
{
    // The watch gets the take hook together with the counter reading and its frequency, so it can
    // time the signals it sees.
    switch (closeSignals.Poll(platform.takeCloseSignal, platform.counter->Counter(),
                              platform.counter->Frequency()))
    {
    case CloseSignalWatch::Action::None:
        return;
    case CloseSignalWatch::Action::Close:
        // With a live window the close goes through a posted Close message and the window's own
        // handling. Without one, the run loop simply ends.
        if (windowLives())
            RequestClose();
        else
            quitRequested = 1;
        return;
    case CloseSignalWatch::Action::CloseWithoutAsking:
        // The system wants the program gone, so it closes as an allowed close would.
        if (windowLives())
            window->CloseWithoutAsking();
        else
            quitRequested = 1;
        return;
    }
}

void EngineManager::Tick(bool full)
{
    // A locked session only idles.
    if (suspended)
    {
        // A locked session is a pause too: its frames are not made up.
        pausedLastTick = true;
        // Long naps keep a locked session cheap. OnActivate clears suspended.
        platform.sleep(200);
        return;
    }
    IGIL* device = GetDevice();
    // Drawing lets a device that is not running recover.
    if (device && !device->IsRunning())
        DrawFrame();
    // Minimised, or out of focus with PauseOnLostFocus: the sounds are muted and nothing steps.
    const bool minimised = windowLives() && windows->IsMinimised(window->GetHandle());
    // Muting is repeated on every paused tick; the short sleep keeps message handling responsive.
    if (minimised || (pauseOnLostFocus && !active))
    {
        if (soundManager)
            soundManager->MuteAll(true);
        pausedLastTick = true;
        // One millisecond between polls while paused.
        platform.sleep(1);
        return;
    }
    // Back from a pause: frames missed while paused are not made up.
    if (soundManager)
        soundManager->MuteAll(false);
    if (pausedLastTick && frameClock)
        frameClock->RestartSchedule();
    pausedLastTick = false;
    // CheckFrameDue refreshes the due state that the loop below reads through IsFrameDue.
    if (frameClock)
        frameClock->CheckFrameDue();

    // The console commands queued since the last tick.
    {
        // The lines are swapped out under tickLock and run after it is released. A command that
        // queues another therefore takes the lock again without deadlock, and the new line waits
        // for the next tick.
        std::vector<std::wstring> lines;
        {
            std::lock_guard<std::mutex> guard(tickLock);
            lines.swap(pendingConsoleCommands);
        }
        Console* console = userInterface ? userInterface->GetConsole() : nullptr;
        for (const std::wstring& line : lines)
            if (console)
                console->HandleConsoleFunction(line);
        // Reset each tick, so the cap below counts only this tick's frames.
        framesThisTick = 0;
    }

    // At most one due frame is stepped.
    while (frameClock && frameClock->IsFrameDue() && device && !device->IsLost() && framesThisTick < 1)
    {
        // framesThisTick < 1 allows a single pass. A missing or lost device steps nothing.
        ++framesThisTick;
        if (timerService)
            timerService->Update();
        if (timeManager)
        {
            // The frame base and real clock move first. Clock 1 advances only in a full tick and
            // clock 0 in every tick. Timer list 0 steps here every tick, while list 1 steps only
            // in the full block below.
            timeManager->UpdateFrameBase();
            timeManager->UpdateRealClock();
            if (full)
                timeManager->UpdateClock(1);
            timeManager->UpdateClock(0);
            if (timerLists)
                timeManager->StepTimerList(*timerLists, 0);
        }
        if (userInterface)
        {
            // The whole display tree steps with the system clock's frame delta.
            if (Instance_Movie* root = userInterface->GetRoot())
                root->Update(timeManager ? timeManager->GetClock(0).deltaSeconds : 0.0f);
            const UserInterface::CursorEffect& effect = userInterface->cursorEffect;
            // The cursor effect is rebuilt only while it is enabled, named, placed at non-negative
            // coordinates and has no live instance.
            if (effect.enabled && !effect.name.empty() && effect.x >= 0.0f && effect.y >= 0.0f &&
                !effect.instance.IsValid())
                userInterface->UpdateCursorEffect();
        }
        if (full)
        {
            if (timeManager && timerLists)
                timeManager->StepTimerList(*timerLists, 1);
            if (game)
                game->Update();
            if (screenManager)
                screenManager->Update();
        }
        if (soundManager)
            soundManager->Update();
        // Checked again at the end of the pass, because the while condition reads it.
        frameClock->CheckFrameDue();
    }

    // A stepped frame is drawn; otherwise the tick sleeps.
    if (framesThisTick > 0)
    {
        // The rate is measured only on ticks that stepped a frame, just before that frame is
        // drawn.
        frameClock->UpdateRate();
        DrawFrame();
        return;
    }
    platform.sleep(1);
}

void EngineManager::DrawFrame()
{
    IGIL* device = GetDevice();
    // If BeginFrame fails, the whole frame is skipped, Present included.
    if (!device || !device->BeginFrame())
        return;
    // SetInFrame brackets render, flush, EndFrame and Present; Present comes after the device's
    // EndFrame.
    renderer->SetInFrame(true);
    if (userInterface)
        userInterface->Render();
    renderer->Flush();
    device->EndFrame();
    renderer->Present();
    renderer->SetInFrame(false);
}

void EngineManager::fatalBox(uint32_t textId, int exitCode)
{
    // The box goes through the first route available: the context's hook, then the window system,
    // then the platform's ownerless box. The default endProcess does not return.
    const std::wstring caption = LoadResourceString(kCaptionCriticalError);
    const std::wstring text = LoadResourceString(textId);
    if (platform.messageBox)
        platform.messageBox(caption, text);
    else if (windows)
        windows->ShowMessageBox(0, caption, text);
    else
        Platform::ShowSystemMessageBox(nullptr, caption, text);
    platform.endProcess(exitCode);
}

void EngineManager::OnActivate()
{
    // Any activation clears suspended. An inactive session ends the program with the
    // terminal-session message and exit code.
    suspended = 0;
    if (sessionInactive())
    {
        fatalBox(kMessageTerminalSession, ExitTerminalSession);
        return;
    }
    // This runs only on the change from inactive, outside splash screens. The cursor position is
    // replayed to the UI, the device is invalidated and drawn, and drawn once more if it is still
    // not running. The schedule then restarts so the time away is not made up, and the game is
    // told.
    if (!active && renderer && !inSplash && renderer->CanRender())
    {
        int x = 0;
        int y = 0;
        if (userInterface && windowLives() && windows->GetCursorClientPosition(window->GetHandle(), x, y))
            userInterface->OnMouseMove(x, y);
        renderer->GetDevice()->Invalidate();
        DrawFrame();
        if (!renderer->GetDevice()->IsRunning())
            DrawFrame();
        if (frameClock)
            frameClock->RestartSchedule();
        if (game)
            game->OnActivate();
    }
    active = 1;
}

void EngineManager::OnDeactivate()
{
    // Held buttons are released at 0,0 so the UI keeps no press that began before focus left.
    if (active)
    {
        releaseCursorClip();
        if (renderer && renderer->IsReady() && game)
            game->OnDeactivate();
        if (userInterface)
            for (int button = 0; button < 3; ++button)
                if (userInterface->buttonHeld[button])
                    userInterface->OnMouseUp(button, 0, 0);
    }
    active = 0;
}

void EngineManager::SetFullscreen(bool full)
{
    // Nothing happens when full screen is forced, the window is already in the requested mode, or
    // there is no live window. The size is the UI's screen size, or params when there is no UI.
    if (forcedFullscreen || full == (fullscreen != 0) || !windowLives())
        return;
    IGIL* device = GetDevice();
    const Platform::WindowHandle handle = window->GetHandle();
    const int width = userInterface ? userInterface->screenWidth : int(params.width);
    const int height = userInterface ? userInterface->screenHeight : int(params.height);
    fullscreen = full ? 1 : 0;
    // The device leaves full screen before the frame style returns. The window then goes back to
    // the position saved when it entered full screen.
    if (!full)
    {
        if (device)
            device->SetFullscreen(false);
        window->ModifyStyle(kWindowStylePopup, kWindowStyleFrame);
        windows->SetClientPosition(handle, windowedLeft, windowedTop);
        window->SetClientSize(width, height, false);
        windows->Raise(handle);
        applyIcons();
        releaseCursorClip();
    }
    else
    {
        int x = 0;
        int y = 0;
        // The windowed position is saved only when the system reports it; a failed read keeps the
        // earlier position.
        if (windows->GetClientPosition(handle, x, y))
        {
            windowedLeft = x;
            windowedTop = y;
        }
        window->ModifyStyle(kWindowStyleFrame, kWindowStylePopup);
        if (device)
            device->SetFullscreen(true);
        // In a widescreen mode the device keeps its own size; otherwise the client area is set to
        // the screen size.
        if (!device || !device->IsWidescreenMode())
        {
            window->SetClientSize(width, height, false);
            windows->Raise(handle);
        }
    }
    // After either switch the schedule restarts, so frames missed during the switch are not made
    // up.
    if (frameClock)
        frameClock->RestartSchedule();
}

void EngineManager::RequestClose()
{
    if (!windowLives())
        return;
    // The close goes through the message queue instead of closing at once.
    Platform::WindowMessage close;
    close.kind = Platform::MessageKind::Close;
    close.window = window->GetHandle();
    windows->Post(close);
}

void EngineManager::InvalidateDevice()
{
    if (IGIL* device = GetDevice())
        device->Invalidate();
}

bool EngineManager::CanClose()
{
    // Without a game the engine can always close.
    return !game || game->CanClose();
}

bool EngineManager::IsDeviceReady() const
{
    IGIL* device = GetDevice();
    // A device that is changing mode counts as not ready.
    return device && device->IsRunning() && !device->IsChangingMode();
}

bool EngineManager::IsWindowed() const
{
    IGIL* device = GetDevice();
    return device && device->IsWindowed();
}

void EngineManager::CheckMonitor()
{
    if (IGIL* device = GetDevice())
        device->CheckMonitor();
}

void EngineManager::PresentAgain()
{
    if (renderer)
        renderer->Present();
}

void EngineManager::QueueConsoleCommand(const std::wstring& line)
{
    // Uses the same lock Tick takes to swap the queue out. Once closeTickLock has run, lines are
    // dropped.
    std::lock_guard<std::mutex> guard(tickLock);
    if (!tickLockOpen)
        return;
    pendingConsoleCommands.push_back(line);
}

bool EngineManager::closeTickLock()
{
    // Returns whether this call did the closing, so Shutdown traces the delete only once however
    // often it runs.
    std::lock_guard<std::mutex> guard(tickLock);
    const bool wasOpen = tickLockOpen;
    tickLockOpen = false;
    pendingConsoleCommands.clear();
    return wasOpen;
}

void EngineManager::Exit()
{
    if (settingsStore)
    {
        // The preferences record what is in effect now. Audio is on only if a sound manager exists
        // and is enabled, and full screen only if a device exists and is not windowed. Both
        // software flags are written as 0.
        systemPreferences.audioEnabled = soundManager && soundManager->IsEnabled() ? 1 : 0;
        IGIL* device = GetDevice();
        systemPreferences.fullscreen = device && !device->IsWindowed() ? 1 : 0;
        systemPreferences.softwareDevice = 0;
        systemPreferences.autoDetectSoftware = 0;
        // The game itself ended normally, so the exit code stays 0; the
        // player still learns that the settings are lost and where.
        if (!SaveSystemPreferences(*settingsStore, systemPreferences))
            ReportProblem(LogEngine, __FILE__, __LINE__,
                          L"System.prefs cannot be saved in " +
                              Utf8ToWString(SettingsFileIo::ToSystemPath(settingsStore->localFolder)));
    }
    {
        IGIL* device = GetDevice();
        // The full-screen flag is the engine's own, while 16-bit and the scheduled seconds come
        // from the device and clock, or false and 0 without them.
        ReportOptions(fullscreen != 0, device && device->Is16Bit(),
                      frameClock ? frameClock->GetScheduledSeconds() : 0.0);
    }
    // The game shuts down while the services still exist; Shutdown deletes them afterwards.
    if (game)
        game->Shutdown();
    Shutdown();
}

void EngineManager::Shutdown()
{
    // Text tables go first and the UI soon after. The file system, settings and time come near the
    // end, and the window and logger after every service.
    deleteService(translations, L"Translations");
    deleteService(stringTable, L"StringTable");
    // The window delivers no input once the user interface is gone.
    if (window)
        window->SetInput(nullptr);
    deleteService(userInterface, L"UserInterface");
    deleteService(screenManager, L"_ScreenMgr");
    deleteService(luaManager, L"LuaMgr");
    deleteService(particleManager, L"ParticleManager");
    deleteService(effectLibrary, L"EffectLibrary");
    deleteService(frameClock, L"FrameClock");
    deleteService(timerService, L"TimerService");
    deleteService(soundManager, L"FMODManager");
    deleteService(resourceManager, L"ResourceManager");
    deleteService(renderer, L"Renderer");
    deleteService(xmlCache, L"XmlDocumentCache");
    deleteService(fileSystem, L"FileSystem");
    deleteService(settingsStore, L"SettingsStore");
    deleteService(timerLists, L"TimerLists");
    deleteService(timeManager, L"TimeManager");
    // The window is hidden before it is destroyed or handed back.
    if (windowLives())
        windows->Hide(window->GetHandle());
    fernlinkHooks.shutdown(L"ui");
    // A bordered window is destroyed here, an adopted full-screen one given
    // back; deleting the Window destroys whatever it still holds.
    if (window)
    {
        if ((window->GetStyle() & kWindowStyleOverlapped) != 0)
            window->Destroy();
        else if (window->IsAdopted())
            window->ReleaseAdopted();
    }
    // The adapter holds a reference to the Window, so it is dropped before the Window is deleted.
    deviceWindow.reset();
    deleteService(window, L"Window");
    sessionNotices = false;
    sessionWatch.reset();
    game = nullptr;
    // The logger outlives the services and the window, so any logging during their teardown still
    // has a target.
    deleteService(logger, L"Logger");
    // Nothing that could use a class record is left; the getters make new ones if the engine
    // starts again in this process.
    RClass::DeleteAll();
    deleteService(instanceMutex, L"SingleInstance");
    if (closeTickLock())
        traceEvent("delete", L"TickLock");
    // Cleared last so the engine reads as stopped only once teardown is done.
    started = 0;
    active = 0;
    // Everything a close signal asks for is done; a later one ends the process at once.
    if (closeSignalsInstalled)
        FinishCloseSignals();
}

bool EngineManager::LoadLibraries(const std::wstring& groupName, const std::wstring& folder,
                                  uint32_t loaderFlag, bool mountOnly)
{
    // Without a file system nothing is mounted and the result is false.
    if (!fileSystem)
        return false;
    // A group that is mounted already is not mounted again: the pack "<group>.dat" (or the
    // group's own file name) and the loose folder.
    fileSystem->ClearSelection();
    // SelectSources tells whether the group already has sources, and the selection is cleared at
    // once. For the group core the pack is core.dat; for ui.pak the name is used as given. The
    // loose folder is folder plus a backslash.
    const bool mounted = fileSystem->SelectSources(groupName);
    fileSystem->ClearSelection();
    if (!mounted)
    {
        const std::wstring pack =
            groupName.find(L'.') != std::wstring::npos ? groupName : groupName + L".dat";
        fileSystem->AddSource(std::make_unique<FSCompressedSource>(pack, groupName));
        fileSystem->AddSource(std::make_unique<FSLooseFiles>(folder + L"\\", groupName));
    }
    // Mounting alone counts as success, whatever the group holds.
    if (mountOnly)
        return true;
    // Only the group's sources are read from here on; the content folder brings its own audio.xml.
    fileSystem->SelectSources(groupName);
    // Only the folder named input reloads audio.xml.
    if (folder == L"input" && soundManager)
    {
        soundManager->LoadAudioXml();
        traceEvent("reload", L"AudioXml");
    }
    bool result = false;
    // The group's definition libraries, read afresh, with their meta definitions.
    UnloadXmlDocument(L"libraries.xml");
    // Each document is unloaded before it is loaded, so this group's own copy is the one read.
    if (const XmlNode* list = LoadXmlDocument(L"libraries.xml"))
    {
        UnloadXmlDocument(L"libraries_meta.xml");
        const XmlNode* meta = LoadXmlDocument(L"libraries_meta.xml");
        DefinitionMap* library = userInterface ? userInterface->GetDefinitionMap() : nullptr;
        // True only when the UI has a definition map and LoadLibraryXml succeeds.
        // libraries_metaex.xml is applied afterwards and does not change the result.
        result = library && LoadLibraryXml(list, *library, this, meta, loaderFlag != 0);
        UnloadXmlDocument(L"libraries_metaex.xml");
        if (const XmlNode* metaEx = LoadXmlDocument(L"libraries_metaex.xml"))
            if (library)
                LoadDefinitionsXml(*metaEx, *library);
    }
    else
    {
        // The missing file is both logged and noted as a problem, and the result stays false.
        logEngine(L"the group " + groupName + L" has no libraries.xml");
        NoteProblem(L"the group " + groupName + L" has no libraries.xml");
    }
    // Cleared on both paths so the group's selection does not last beyond this call.
    fileSystem->ClearSelection();
    return result;
}

} // namespace TarnEngine
