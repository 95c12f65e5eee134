// EngineManager::Initialize: the engine's start-up, one named phase after another, in the order
// the services depend on each other. Each phase says in the log what it starts; one that fails has
// shut the engine down again and said why (the session refusal deletes only the logger, and the
// single-instance refusal shows no box).
#include "engine/runtime/EngineManager.h"

#include "engine/core/app/AppPaths.h"
#include "engine/core/app/CommandLine.h"
#include "engine/core/app/VersionInfo.h"
#include "engine/core/app/Window.h"
#include "engine/core/base/ResourceManager.h"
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
#include "engine/runtime/DeviceWindow.h"
#include "engine/runtime/ProcessSignals.h"
#include "engine/runtime/SplashScreens.h"
#include "engine/scene/effects/EffectLibrary.h"
#include "engine/scene/effects/Instance_Effect.h"
#include "engine/scene/effects/ParticleManager.h"
#include "engine/scene/script/LuaMgr.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "engine/scene/ui/TimerService.h"
#include "engine/scene/ui/UserInterface.h"

#include "platform/audio/AudioSystem.h"
#include "platform/raster/RasterSystem.h"
#include "platform/system/Paths.h"
#include "platform/system/ProgramResources.h"
#include "platform/system/Session.h"
#include "platform/system/SingleInstance.h"
#include "platform/window/MessageBox.h"
#include "platform/window/WindowSystem.h"

#include <algorithm>

namespace TarnEngine
{

namespace
{

void logEngine(const std::wstring& text)
{
    if (ILogger* logger = ILogger::Get())
        logger->Log(LogEngine, __FILE__, __LINE__, L"%s", text);
}

// Mutex-name characters that a file name cannot carry.
std::string lockName(const std::wstring& applicationName)
{
    std::wstring name = L"Halcyra_" + applicationName + L"_Singleton";
    for (wchar_t& c : name)
        if (c == L'/' || c == L'\\' || c == 0)
            c = L'_';
    return WStringToUtf8(name);
}

} // namespace

bool EngineManager::Initialize(const STarnGameInitParams& paramsIn, ITarnGame* gameIn)
{
    struct Phase
    {
        const wchar_t* name;
        bool (EngineManager::*run)();
    };
    static constexpr Phase phases[] = {
        {L"tick lock", &EngineManager::openTickLock},
        {L"working folder", &EngineManager::enterWorkingFolder},
        {L"logger", &EngineManager::startLogger},
        {L"session", &EngineManager::refuseInactiveSession},
        {L"process handlers", &EngineManager::installProcessHandlers},
        {L"reporting module", &EngineManager::bindReportingModule},
        {L"file system", &EngineManager::mountFileSystem},
        {L"string tables", &EngineManager::loadStringTables},
        {L"single instance", &EngineManager::takeSingleInstance},
        {L"engine.xml", &EngineManager::readEngineXml},
        {L"preferences", &EngineManager::readPreferences},
        {L"script manager", &EngineManager::startScripting},
        {L"user interface", &EngineManager::startUserInterface},
        {L"render window", &EngineManager::createWindow},
        {L"frame clock", &EngineManager::startFrameClock},
        {L"resource cache", &EngineManager::startResourceCache},
        {L"graphics", &EngineManager::startGraphics},
        {L"log file", &EngineManager::openLogFile},
        {L"sound", &EngineManager::startSound},
        {L"timers and effects", &EngineManager::startTimersAndEffects},
        {L"splash screens", &EngineManager::runSplashScreens},
        {L"game", &EngineManager::startGame},
    };
    params = paramsIn;
    startingGame = gameIn;
    for (const Phase& phase : phases)
    {
        logEngine(std::wstring(L"start-up: ") + phase.name);
        if (!(this->*phase.run)())
            return false;
    }
    started = 1;
    ReportOptions(fullscreen != 0, renderer->GetDevice()->Is16Bit(), frameClock->GetScheduledSeconds());
    // The player quit during the splash screens; nothing failed.
    if (quitDuringSplash)
    {
        Shutdown();
        return false;
    }
    return true;
}

bool EngineManager::fail(const std::wstring& reason, bool box)
{
    // Before shutdown, while the logger still exists.
    ReportProblem(LogEngine, __FILE__, __LINE__, L"start-up failed: " + reason);
    Shutdown();
    if (!box || startupBoxShown)
        return false;
    // After shutdown, so that no full-screen window hides the box.
    std::wstring text;
    const std::wstring name = params.applicationName.empty() ? L"The program" : params.applicationName;
    StringPrintfChecked(text, LoadResourceString(kMessageCannotStart), name, reason);
    const std::wstring caption = LoadResourceString(kCaptionCriticalError);
    if (platform.messageBox)
        platform.messageBox(caption, text);
    else if (Platform::CanShowMessageBoxes())
    {
        if (windows)
            windows->ShowMessageBox(0, caption, text);
        else
            Platform::ShowSystemMessageBox(nullptr, caption, text);
    }
    return false;
}

const CommandLine& EngineManager::commandLine() const
{
    return platform.commandLine ? *platform.commandLine : CommandLine::Get();
}

bool EngineManager::openTickLock()
{
    {
        std::lock_guard<std::mutex> guard(tickLock);
        tickLockOpen = true;
    }
    traceEvent("create", L"TickLock");
    return true;
}

// The program's folder, or the "-data" folder (joined onto it unless absolute), becomes the
// current one, where the content is found.
bool EngineManager::enterWorkingFolder()
{
    std::wstring folder = platform.programPath();
    const size_t cut = folder.find_last_of(L"/\\");
    if (cut != std::wstring::npos)
        folder.erase(cut);
    const std::wstring data = commandLine().GetDataFolderOption();
    if (!data.empty())
    {
        if (IsAbsolutePath(data))
            folder = data;
        else
            AppendPathPart(folder, data);
    }
    // An unusable folder is not reported: the files simply will not be found.
    Platform::SetCurrentFolder(ToOsPath(folder));
    return true;
}

// The terminal outputs open now, so that a start-up that fails early still says why; the log file
// waits for its folder (openLogFile).
bool EngineManager::startLogger()
{
    logger = std::make_unique<Logger>();
    traceEvent("create", L"Logger");
    logger->OpenOutputs(ILogger::TerminalOutputs);
    return true;
}

// A process whose session is not the active one on its seat does not start. Only the logger is
// gone on this path.
bool EngineManager::refuseInactiveSession()
{
    sessionWatch = platform.openSessionWatch();
    if (!sessionInactive())
        return true;
    sessionWatch.reset();
    deleteService(logger, L"Logger");
    const std::wstring caption = LoadResourceString(kCaptionCriticalError);
    const std::wstring text = LoadResourceString(kMessageTerminalSession);
    ReportProblem(LogEngine, __FILE__, __LINE__, L"start-up failed: " + text);
    if (platform.messageBox)
        platform.messageBox(caption, text);
    else
        Platform::ShowSystemMessageBox(nullptr, caption, text);
    closeTickLock();
    return false;
}

bool EngineManager::installProcessHandlers()
{
    if (platform.processHandlers)
        closeSignalsInstalled = TarnEngine::InstallProcessHandlers();
    game = startingGame;
    return true;
}

// The optional reporting module; where it is missing (or refuses to start) the engine's own crash
// handler takes crashes.
bool EngineManager::bindReportingModule()
{
    const FernlinkStartupRecord record = MakeFernlinkStartupRecord(GetVersionNumber(GetProgramVersion()));
    reportingModuleBound = LoadFernlinkClient(&record);
    if (!reportingModuleBound && platform.processHandlers)
        InstallEngineCrashHandler(params.applicationName);
    return true;
}

// The XML document cache, and the engine's file system over "data.dat" and the loose folder
// "input\" (a source that cannot be mounted is left out without a word).
bool EngineManager::mountFileSystem()
{
    xmlCache = std::make_unique<XmlDocumentCache>();
    traceEvent("create", L"XmlDocumentCache");
    fileSystem = std::make_unique<FileSystem>();
    traceEvent("create", L"FileSystem");
    fileSystem->AddSource(std::make_unique<FSCompressedSource>(L"data.dat", L"System"));
    fileSystem->AddSource(std::make_unique<FSLooseFiles>(L"input\\", L"System"));
    return true;
}

// The numbered string table (a broken entry stops start-up; a missing file does not), and the
// translations, empty until the game fills them.
bool EngineManager::loadStringTables()
{
    stringTable = std::make_unique<StringTable>(StringTable::Numbered);
    traceEvent("create", L"StringTable");
    if (stepFails(StartupStep::StringTable) || !stringTable->Load())
        return fail(L"StringTable.xml has a broken entry");
    translations = std::make_unique<StringTable>(StringTable::Keyed);
    traceEvent("create", L"Translations");
    return true;
}

bool EngineManager::takeSingleInstance()
{
    applicationName = params.applicationName;
    SetApplicationName(applicationName);
    instanceMutex = std::make_unique<Platform::SingleInstance>();
    traceEvent("create", L"SingleInstance");
    if (stepFails(StartupStep::SingleInstance))
        return fail(L"the single-instance lock cannot be made");
    switch (instanceMutex->Acquire(lockName(applicationName), platform.instanceFolder))
    {
    case Platform::SingleInstance::Result::First:
        return true;
    case Platform::SingleInstance::Result::Second:
        // The running instance has been asked to raise its window; that window is all the player
        // needs to see.
        return fail(L"another instance is running", false);
    case Platform::SingleInstance::Result::Failed:
        break;
    }
    return fail(L"the single-instance lock cannot be made");
}

bool EngineManager::readEngineXml()
{
    const XmlNode* root = LoadXmlDocument(L"engine.xml");
    if (!root)
        return true;
    pauseOnLostFocus = root->GetChild(L"PauseOnLostFocus") ? 1 : 0;
    useSystemCursor = root->GetChild(L"HasCustomCursor") ? 0 : 1;
    if (const XmlNode* channels = root->GetChild(L"AudioChannelCount"))
    {
        // The audio layer takes 0 to kMaxChannels channels; a count outside is held to that range,
        // so a number in engine.xml never stops start-up.
        const int64_t asked = WStringToLong(channels->GetText());
        audioChannelCount = uint32_t(std::clamp<int64_t>(asked, 0, Audio::System::kMaxChannels));
        if (asked != int64_t(audioChannelCount))
            logEngine(StringPrintf(L"AudioChannelCount %d is held to %u", int(asked), audioChannelCount));
    }
    return true;
}

// The settings store and "System.prefs", then window or full screen from the command line, the
// keys held at start and the preferences.
bool EngineManager::readPreferences()
{
    settingsStore = std::make_unique<SettingsStore>();
    traceEvent("create", L"SettingsStore");
    systemPreferences = LoadSystemPreferences(*settingsStore, params.startFullscreen != 0);
    // The window system is needed for the keys held at start.
    if (!windows)
    {
        ownWindows = Platform::WindowSystem::CreateSdl();
        windows = ownWindows.get();
    }
    const HeldKeysSource keys = windows ? HeldKeysOf(*windows) : HeldKeysSource();
    systemPreferences.fullscreen =
        DecideFullscreen(commandLine(), keys, systemPreferences.fullscreen != 0) ? 1 : 0;
    fullscreen = systemPreferences.fullscreen;
    return true;
}

bool EngineManager::startScripting()
{
    luaManager = std::make_unique<LuaMgr>();
    traceEvent("create", L"LuaMgr");
    if (stepFails(StartupStep::LuaMgr) || !luaManager->Init())
        return fail(L"the script manager cannot start");
    return true;
}

// The user interface with its console (whose commands the script manager and the logger register,
// and whose pages the console key shows over the game), then the screen manager.
bool EngineManager::startUserInterface()
{
    userInterface = std::make_unique<UserInterface>(this, params.rootClass);
    traceEvent("create", L"UserInterface");
    if (stepFails(StartupStep::UserInterface) || !userInterface->Init())
        return fail(L"the user interface cannot start");
    luaManager->RegisterConsoleCommands();
    logger->RegisterConsoleCommands(*userInterface->GetConsole());
    userInterface->CreateConsoleInstance();
    userInterface->screenWidth = int32_t(params.width);
    userInterface->screenHeight = int32_t(params.height);
    screenManager = std::make_unique<ScreenMgr>();
    traceEvent("create", L"_ScreenMgr");
    return true;
}

// The render window: made (or an outside one adopted), sized, shown and placed; a window that does
// not fit the work area of its monitor runs full screen for good.
bool EngineManager::createWindow()
{
    if (!windows)
        return fail(L"the render window cannot be made");
    // There is no window class to register here (its background colour goes with the window); the
    // step keeps its failure for the seam.
    const bool external = params.externalWindow != 0;
    if (!external && stepFails(StartupStep::WindowClass))
        return fail(L"the render window cannot be made");
    // Creating the window places it (Window.prefs, or centred) and shows it.
    window = std::make_unique<Window>(*windows, *this, userInterface.get());
    traceEvent("create", L"Window");
    const int width = int(params.width);
    const int height = int(params.height);
    if (stepFails(StartupStep::Window))
        return fail(L"the render window cannot be made");
    if (external ? !window->Adopt(Platform::WindowHandle(params.externalWindow))
                 : !window->Create(params.windowTitle, Platform::Rect{0, 0, width, height},
                                   params.backgroundColour))
        return fail(L"the render window cannot be made");
    deviceWindow = std::make_unique<DeviceWindow>(*window);
    const Platform::WindowHandle handle = window->GetHandle();

    // Session notices come when the desktop can tell them.
    sessionNotices = sessionWatch != nullptr;
    window->SetClientSize(width, height, false);
    windows->Show(handle);

    int outerWidth = 0;
    int outerHeight = 0;
    window->GetOuterSizeForClient(width, height, outerWidth, outerHeight);
    const int monitor = windows->GetWindowMonitor(handle);
    for (const Platform::MonitorInfo& info : windows->GetMonitors())
        if (info.index == monitor &&
            (outerWidth >= info.workArea.Width() || outerHeight >= info.workArea.Height()))
        {
            forcedFullscreen = 1;
            systemPreferences.fullscreen = 1;
            fullscreen = 1;
            window->SetClientSize(width, height, false);
            windows->Raise(handle);
        }

    // The place to come back to from full screen, in client positions as the window layer keeps them.
    int x = 0;
    int y = 0;
    if (windows->GetClientPosition(handle, x, y))
    {
        windowedLeft = x;
        windowedTop = y;
    }
    applyIcons();
    return true;
}

void EngineManager::applyIcons()
{
    if (params.iconId == 0 || !window)
        return;
    Platform::ResourcePicture big;
    Platform::ResourcePicture small;
    const bool hasBig = Platform::LoadIconResource(params.iconId, Platform::LargeIconSize, big);
    const bool hasSmall = Platform::LoadIconResource(params.iconId, Platform::SmallIconSize, small);
    const Platform::PictureView bigView{big.width, big.height, big.rgba.data()};
    const Platform::PictureView smallView{small.width, small.height, small.rgba.data()};
    window->SetIcons(hasSmall ? &smallView : nullptr, hasBig ? &bigView : nullptr);
}

bool EngineManager::startFrameClock()
{
    frameClock = std::make_unique<FrameClock>(*platform.counter);
    traceEvent("create", L"FrameClock");
    if (stepFails(StartupStep::FrameClock) || !frameClock->Init())
        return fail(L"the frame clock cannot start");
    // Whole numbers with the base of their prefix, as every integer of the engine's files.
    if (const XmlNode* root = LoadXmlDocument(L"engine.xml"))
    {
        if (const XmlNode* node = root->GetChild(L"SlowThresholdFPS"))
            frameClock->SetSlowThresholdFps(static_cast<double>(WStringToInt(node->GetText())));
        if (const XmlNode* node = root->GetChild(L"SlowAlertSeconds"))
            frameClock->SetSlowAlertSeconds(static_cast<double>(WStringToInt(node->GetText())));
    }
    return true;
}

// The JPEG 2000 library needs no global start-up beside it.
bool EngineManager::startResourceCache()
{
    resourceManager = std::make_unique<ResourceManager>();
    traceEvent("create", L"ResourceManager");
    return true;
}

// The graphics device (it shows its own box where it has one) and the renderer over it; then the
// window is shown in the display mode decided, in its full-screen style where that is full screen.
bool EngineManager::startGraphics()
{
    if (!params.fullscreenAllowed)
    {
        forcedFullscreen = 0;
        systemPreferences.fullscreen = 0;
        fullscreen = 0;
    }
    DeviceServices services;
    services.createSystem = platform.createRasterSystem ? platform.createRasterSystem : [] {
        return std::make_shared<Raster::RasterSystem>();
    };
    services.showMessage = [this](const std::wstring& caption, const std::wstring& text)
    {
        startupBoxShown = startupBoxShown || !started;
        if (platform.messageBox)
            platform.messageBox(caption, text);
        else
            windows->ShowMessageBox(0, caption, text);
    };
    services.fatalExit = [this](const std::wstring& caption, const std::wstring& text)
    {
        if (platform.messageBox)
            platform.messageBox(caption, text);
        else
            windows->ShowMessageBox(0, caption, text);
        platform.endProcess(ExitOutOfVideoMemory);
    };
    services.sleep = platform.sleep;
    services.frameHook = [] { fernlinkHooks.framePresented(); };
    services.isDesktopLocked = [this] { return suspended != 0; };
    services.logicalScreenSize = [this](uint32_t& width, uint32_t& height)
    {
        width = userInterface ? uint32_t(userInterface->screenWidth) : params.width;
        height = userInterface ? uint32_t(userInterface->screenHeight) : params.height;
    };
    auto device = std::make_unique<DirectXDevice>(std::move(services));
    if (stepFails(StartupStep::Device) ||
        !device->Init(deviceWindow.get(), systemPreferences.fullscreen != 0))
    {
        // The device holds the window; it goes before shutdown deletes the window.
        device.reset();
        return fail(L"the graphics device cannot be made");
    }

    renderer = std::make_unique<Renderer>();
    traceEvent("create", L"Renderer");
    if (!renderer->Init(std::move(device), deviceWindow.get()) || stepFails(StartupStep::Renderer))
        return fail(L"the renderer cannot start");
    renderer->GetDevice()->SetClearParams(true, params.backgroundColour);
    windows->Show(window->GetHandle());
    active = 1;
    if (fullscreen)
    {
        window->ModifyStyle(kWindowStyleFrame, kWindowStylePopup);
        if (!renderer->GetDevice()->IsWidescreenMode())
        {
            window->SetClientSize(int(params.width), int(params.height), false);
            windows->Raise(window->GetHandle());
        }
        // The device was made for the desktop while the window was still framed; a window that
        // did not get the desktop's size (no window manager, or one that refuses it) has the
        // picture laid out again for the size it has.
        IGIL* shown = renderer->GetDevice();
        uint32_t desktopWidth = 0, desktopHeight = 0;
        shown->GetDesktopSize(&desktopWidth, &desktopHeight);
        int width = 0, height = 0;
        if (windows->GetClientSize(window->GetHandle(), width, height) &&
            (uint32_t(width) != desktopWidth || uint32_t(height) != desktopHeight))
            shown->SetFullscreen(true);
    }
    return true;
}

// A log file asked for through the environment goes to the local-data folder.
bool EngineManager::openLogFile()
{
    if (auto* own = dynamic_cast<Logger*>(logger.get()))
    {
        std::wstring folder;
        if (settingsStore->GetFolder(SettingsStore::LocalData, true, folder))
        {
            std::string path = SettingsFileIo::ToSystemPath(folder);
            while (path.size() > 1 && path.back() == '/')
                path.pop_back();
            own->SetLogFolder(path);
        }
    }
    logger->OpenOutputs(ILogger::FileOutputs);
    return true;
}

bool EngineManager::startSound()
{
    soundManager = std::make_unique<FMODManager>();
    traceEvent("create", L"FMODManager");
    soundManager->SetEnabled(systemPreferences.audioEnabled != 0);
    if (stepFails(StartupStep::SoundManager) || !soundManager->Init(int32_t(audioChannelCount)))
        return fail(L"the sound system cannot start");
    return true;
}

// The timer service, the time manager with its two timer lists, and the particle system with its
// effect services and the (empty) effect library; the logger is told that the services are up.
bool EngineManager::startTimersAndEffects()
{
    timerService = std::make_unique<TimerService>(*platform.counter);
    traceEvent("create", L"TimerService");
    timeManager = std::make_unique<TimeManager>(*platform.counter);
    traceEvent("create", L"TimeManager");
    timerLists = std::make_unique<TimerLists>();
    traceEvent("create", L"TimerLists");
    particleManager = std::make_unique<ParticleManager>();
    traceEvent("create", L"ParticleManager");
    InstallEffectServices(*particleManager);
    effectLibrary = std::make_unique<EffectLibrary>();
    traceEvent("create", L"EffectLibrary");
    logger->StartupComplete();
    return true;
}

// The splash screens, unless "-nosplash" is given ("-splash" wins over it); a quit during them ends
// start-up as a normal end. The reporting module, where bound, sees the input from here on.
bool EngineManager::runSplashScreens()
{
    quitDuringSplash = false;
    if (!commandLine().HasOption(L"-nosplash") || commandLine().HasOption(L"-splash"))
    {
        inSplash = 1;
        quitDuringSplash = ShowSplashScreens();
        inSplash = 0;
    }
    if (reportingModuleBound)
        userInterface->AddEventListener(&TesselInputHandler::Get());
    return true;
}

bool EngineManager::ShowSplashScreens()
{
    SplashScreens::Services services;
    services.ui = userInterface.get();
    services.screenWidth = int32_t(params.width);
    services.screenHeight = int32_t(params.height);
    services.setClearColour = [this](uint32_t colour)
    {
        if (IGIL* device = GetDevice())
            device->SetClearParams(true, colour);
    };
    // The engine's own loop, without the game's update, timers and screens.
    services.pump = [this]
    {
        // A close signal during the screens closes the window, whose quit message ends them.
        checkCloseSignal();
        if (quitRequested)
            return false;
        Platform::WindowMessage message;
        if (!windows || !windows->TakeMessage(message))
        {
            Tick(false);
            return true;
        }
        if (message.kind == Platform::MessageKind::Quit)
            return false;
        windows->Dispatch(message);
        return true;
    };
    return SplashScreens(std::move(services)).Run();
}

// The game's own start-up, unless the player quit during the splash screens. The loaders note what
// they found broken; the message names the file and the reason.
bool EngineManager::startGame()
{
    if (quitDuringSplash)
        return true;
    inGameInitialize = 1;
    ClearNotedProblem();
    const bool gameStarted = !stepFails(StartupStep::Game) && (!game || game->Initialize());
    inGameInitialize = 0;
    if (gameStarted)
        return true;
    const std::wstring problem = NotedProblem();
    ClearNotedProblem();
    return fail(problem.empty() ? std::wstring(L"the game did not start")
                                : L"the game did not start: " + problem);
}

} // namespace TarnEngine
