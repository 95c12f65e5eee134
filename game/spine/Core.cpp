// The game object; see Core.h.
#include "game/spine/Core.h"

#include "engine/core/app/AppPaths.h"
#include "engine/core/app/Window.h"
#include "engine/core/base/RandomGenerator.h"
#include "engine/core/diagnostics/Logger.h"
#include "engine/core/diagnostics/StartupProblem.h"
#include "engine/core/text/StringFormat.h"
#include "engine/core/text/StringTable.h"
#include "engine/core/text/TextConversion.h"
#include "engine/core/time/TimeManager.h"
#include "engine/core/xml/XmlNode.h"
#include "engine/graphics/textures/IGIL.h"
#include "engine/media/sound/ISoundManager.h"
#include "engine/runtime/EngineManager.h"
#include "engine/scene/display/movie/Instance_Movie.h"
#include "engine/scene/effects/ParticleManager.h"
#include "engine/scene/script/LuaMgr.h"
#include "engine/scene/ui/Screen.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "engine/scene/ui/UserInterface.h"
#include "game/core/GameLog.h"
#include "game/core/GameQuestions.h"
#include "game/core/GameScript.h"
#include "game/core/SettingsNode.h"
#include "game/social/FaceBook.h"
#include "game/social/UIFaceBook.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

using namespace TarnEngine;

const std::pair<const wchar_t*, const wchar_t*> Core::StartupGroups[5] = {{L"data", L"input"},
                                                                          {L"effects", L"effects"},
                                                                          {L"UI", L"UI"},
                                                                          {L"Trophie_room", L"Trophie_room"},
                                                                          {L"credits", L"credits"}};

namespace
{

Core* g_core = nullptr;

constexpr uint32_t kClearColour = 0xFF000000;
constexpr uint32_t kMaxFrameStepMs = 33;
constexpr int32_t kSlowAlertId = 2;
constexpr uint32_t kEscapeKey = 27;
// How the game loads a content group: its libraries' movies checked against the definitions, and
// the group not only mounted but its libraries loaded (LoadLibraries' loaderFlag and mountOnly).
constexpr uint32_t kValidateLibraries = 1;
constexpr bool kMountOnly = false;

Instance_Movie* movieOf(const InstanceHandle& handle)
{
    return static_cast<Instance_Movie*>(InstanceOf(AsMovie(handle)));
}

Instance_Movie* uiRoot()
{
    UserInterface* ui = UserInterface::Get();
    return ui ? ui->GetRoot() : nullptr;
}

// A name that stays a single folder of the content: no separators, drive colons or parent steps.
bool isPlainFolderName(const std::wstring& name)
{
    return !name.empty() && name.find_first_of(L"\\/:") == std::wstring::npos &&
           name.find(L"..") == std::wstring::npos;
}

// Said when the progress cannot be saved; plain text, since it names what the system said.
// The box holds about five lines: the reason and the folder say what to mend.
const wchar_t* const kSaveFailedCaption = L"Progress not saved";

} // namespace

Core::Core(CoreContext env) : environment(std::move(env)), gameMgr(&profiles)
{
    g_core = this;
    Install(this);
    gameMgr.SetHiddenObjectContext(&hiddenObjectContext);
    HiddenObjectContext::SetRunningGame(&hiddenObjectContext);
    SocialContext::Install(&socialContext);
    if (environment.today)
        typedCodes.SetDateSource(environment.today);
    if (environment.console)
        typedCodes.SetConsole(environment.console);
    slowDetector.SetAlert([this] { raiseSlowAlert(); });
    profiles.SetProfileChangingHook([this](const std::wstring&) { onProfileChanging(); });
    profiles.SetProfileActivatedHook([this] { OnProfileActivated(); });
    profiles.SetNewProfileScreenHook([this] { openNewProfileScreen(); });
    profiles.SetSaveOutcomeHook([this](bool saved, const std::wstring& why) { onSaveOutcome(saved, why); });
}

Core::~Core()
{
    if (g_core == this)
    {
        g_core = nullptr;
        Install(nullptr);
        HiddenObjectContext::SetRunningGame(nullptr);
        SocialContext::Install(nullptr);
    }
}

Core* Core::Get()
{
    return g_core;
}

bool Core::isForeground() const
{
    if (environment.isForeground)
        return environment.isForeground();
    EngineManager* engine = EngineManager::Get();
    Window* window = engine ? engine->GetWindow() : nullptr;
    return window && window->IsForeground();
}

bool Core::isFullscreen() const
{
    if (environment.isFullscreen)
        return environment.isFullscreen();
    EngineManager* engine = EngineManager::Get();
    return engine && engine->IsFullscreen();
}

bool Core::Initialize()
{
    EngineManager* engine = EngineManager::Get();
    if (!engine)
        return false;
    // One frame moves the clocks by kMaxFrameStepMs at most.
    if (TimeManager* time = TimeManager::Get())
        time->SetMaxDeltaMs(kMaxFrameStepMs);
    // Keyed strings are translated through English.
    if (StringTable* strings = StringTable::GetKeyed())
        strings->LoadTranslator(L"en");
    // The random seed (fixed by tests), then the engine's pool of random numbers.
    std::srand(environment.randomSeed ? environment.randomSeed() : unsigned(std::time(nullptr)));
    RefillRandomPool();
    // Wide-screen output on a black background.
    if (IGIL* device = engine->GetDevice())
    {
        device->SetWidescreenMode(true);
        device->SetClearParams(true, kClearColour);
    }
    // The start-up content groups, in order: one that does not load ends the start-up.
    for (const auto& [group, folder] : StartupGroups)
    {
        if (!engine->LoadLibraries(group, folder, kValidateLibraries, kMountOnly))
        {
            LogGameLine(StringPrintf(L"the content group %s did not load; the game cannot start",
                                     std::wstring(group)));
            return false;
        }
        LogGameLine(StringPrintf(L"content group %s loaded", std::wstring(group)));
    }
    // The game's main script. A failing script is reported by the script layer; the game goes on.
    if (LuaMgr* scripts = LuaMgr::Get())
        scripts->IncludeScript("main.lua");
    // The sound service at the game's starting volumes.
    sound.Setup();
    sound.SetMusicVolume(0.1f);
    sound.SetSoundVolume(0.4f);
    // The game's cursors, in the order of the cursor indices.
    if (Window* window = engine->GetWindow())
        window->cursors.Load(std::vector<uint32_t>(std::begin(CursorIds), std::end(CursorIds)));
    // The game modes and the player state.
    gameMgr.Setup();
    // The social-network object. Without it the game runs on; every use of it is skipped.
    faceBook = MakeFaceBook();
    if (faceBook && !faceBook->Init(IFaceBook::RelayGameNumber))
        faceBook.reset();
    // The user interface's events (focus, keys, game events) come here.
    if (UserInterface* ui = UserInterface::Get())
    {
        ui->AddEventListener(this);
        listening = true;
    }
    // The loading and pause movies, hidden until needed.
    if (Instance_Movie* root = uiRoot())
    {
        loadingMovie = AsMovie(Instance_Movie::CreateChild(root, L"mov_loading", L"mov_loading", nullptr));
        if (Instance_Movie* shield = movieOf(loadingMovie))
        {
            shield->SetVisible(false);
            shield->SetInputEnabled(true);
        }
        pauseMovie = AsMovie(Instance_Movie::CreateChild(root, L"mov_pause", L"mov_pause", nullptr));
        if (Instance_Movie* pause = movieOf(pauseMovie))
            pause->SetVisible(false);
    }
    // The profile file: read, and the player asked for a profile when there is none.
    profiles.CheckAtStartup();
    return true;
}

void Core::openNewProfileScreen()
{
    LogGameLine(L"no current profile: asking for a new one");
    // Modal, so that Escape does not open the in-game menu over it.
    if (ScreenMgr* screens = ScreenMgr::Get())
        screens->OpenScreen(L"dlg_new_profile", L"", true, true);
}

void Core::Shutdown()
{
    // The hints go first: they name screens that are about to go.
    hints.Clear();
    // The current mode left (a level in progress is saved).
    gameMgr.Shutdown();
    // The last save is on disk before the game goes; the close watchdog waits for it.
    shuttingDown = true;
    profiles.FinishSaving();
    // The sounds stopped.
    sound.Shutdown();
    // The social-network object and its library.
    faceBook.reset();
    // The user interface's events no longer come here.
    if (listening)
        if (UserInterface* ui = UserInterface::Get())
            ui->RemoveEventListener(this);
    listening = false;
    // Nothing reaches the game object any more.
    if (g_core == this)
    {
        g_core = nullptr;
        Install(nullptr);
        HiddenObjectContext::SetRunningGame(nullptr);
        SocialContext::Install(nullptr);
    }
    hiddenObjectContext.Detach();
}

void Core::onSaveOutcome(bool saved, const std::wstring& why)
{
    // Said once; again only after a save has worked since.
    if (saved)
    {
        saveFailureTold = false;
        saveFailureToTell.reset();
        return;
    }
    if (saveFailureTold || shuttingDown)
        return;
    saveFailureTold = true;
    // Shown at the next frame: a save is often followed at once by a mode switch (a new profile
    // activated, a level left), which closes the modal screens open before it.
    saveFailureToTell = why;
}

void Core::tellSaveFailure()
{
    if (!saveFailureToTell || !ScreenMgr::Get())
        return;
    const std::wstring why = *saveFailureToTell;
    saveFailureToTell.reset();
    MessageBoxRequest request;
    request.caption = kSaveFailedCaption;
    std::wstring folder = profiles.GetFolder();
    if (!folder.empty())
        folder = Utf8ToWString(ToOsPath(folder));
    request.message =
        L"The game could not save: " + why + L". Folder: " + (folder.empty() ? L"(none)" : folder);
    request.center = L"|T|Ok";
    request.id = 0;
    AskPlayer(request);
}

void Core::OnDeactivate()
{
    // Releases made while another window has the keyboard never come here.
    keysHeld.clear();
    keysTakenByModal.clear();
    SetPaused(true);
}

void Core::updateWidescreenBars()
{
    Instance_Movie* root = uiRoot();
    EngineManager* engine = EngineManager::Get();
    IGIL* device = engine ? engine->GetDevice() : nullptr;
    if (!root || !device)
        return;
    struct Bar
    {
        InstanceHandle& handle;
        const wchar_t* name;
        float x;
        float& width;
    };
    Bar bars[] = {{leftBar, L"mov_wide_left", 0.0f, leftBarWidth},
                  {rightBar, L"mov_wide_right", 1024.0f, rightBarWidth}};
    for (Bar& bar : bars)
    {
        const bool made = !bar.handle.IsValid();
        if (made)
            bar.handle = Instance_Movie::CreateChild(root, bar.name, bar.name, nullptr);
        Instance_Base* instance = InstanceOf(bar.handle);
        if (!instance)
            continue;
        if (made)
        {
            instance->SetPosition(bar.x, 0.0f);
            instance->SetInputEnabled(true);
            // The bar's own width, before any scale.
            bar.width = instance->ComputeWidth(false);
        }
        // The borders change with the size the window gets (a window manager may give it later,
        // or a switch back and forth land on another): the bars follow.
        const float scale = device->GetViewScale();
        if (scale > 0.0f && bar.width > 0.0f)
        {
            const float wanted = float(device->GetViewOffsetX()) / scale / bar.width;
            if (instance->GetScaleX() != wanted)
                instance->SetScaleX(wanted);
        }
    }
    Instance_Base* left = InstanceOf(leftBar);
    Instance_Base* right = InstanceOf(rightBar);
    if (left && right)
    {
        left->MoveToFront();
        right->MoveToFront();
    }
}

void Core::Update()
{
    EngineManager* engine = EngineManager::Get();
    TimeManager* time = TimeManager::Get();
    // What the profile writer has done since the last frame: logged, and a failure told.
    profiles.PollSaves();
    tellSaveFailure();
    // The wide-screen bars follow the full-screen display.
    if (engine && isFullscreen())
        if (IGIL* device = engine->GetDevice(); device && device->IsWidescreenMode())
            updateWidescreenBars();
    // The loading shield stays in front while it plays.
    if (Instance_Movie* shield = movieOf(loadingMovie); shield && shield->playing)
        shield->MoveToFront();
    // The scripts' time ticks, and the slow-frame detector while a level mode runs.
    float gameStep = 0.0f;
    float realStep = 0.0f;
    if (time)
    {
        realStep = float(time->GetClock(0).delta) / 1000.0f;
        gameStep = float(time->GetClock(1).delta) / 1000.0f;
        if (realStep > 0.0f)
            RaiseScriptEvent("TimeTick", {0, realStep});
        if (gameStep > 0.0f)
        {
            RaiseScriptEvent("TimeTick", {1, gameStep});
            const int32_t mode = gameMgr.GetCurrentModeIndex();
            if (mode >= GameModeISpy && mode <= GameModePrologue)
                slowDetector.Update(time->GetRealClock().deltaSeconds);
        }
    }
    // The social network's connection.
    if (faceBook)
        faceBook->Update();
    // The busy cursor's countdown, stopped while the game clock is paused.
    if (busyCountdown > 0.0f)
    {
        if (time && time->GetClock(1).paused)
            applyCursor(0);
        else
        {
            busyCountdown -= gameStep;
            applyCursor(busyCountdown > 0.0f ? BusyCursor : 0);
        }
    }
    // The ambient sounds.
    sound.GetAmbient().Update(realStep);
    // Pause while a modal screen is on top or the window is in the background.
    const bool foreground = followFocusAndModals();
    // The pause movie shows while the window is in the background.
    showPauseMovie(foreground);
}

bool Core::followFocusAndModals()
{
    ScreenMgr* screens = ScreenMgr::Get();
    const bool modal = screens && screens->GetTopModalScreen();
    const bool foreground = isForeground();
    if (!modal && foreground)
    {
        if (paused)
            SetPaused(false);
    }
    else if (!paused)
        SetPaused(true);
    return foreground;
}

void Core::showPauseMovie(bool foreground)
{
    if (Instance_Movie* pause = movieOf(pauseMovie))
    {
        pause->SetVisible(!foreground);
        pause->MoveToFront();
    }
}

void Core::OnEvent(const Event_Base& event)
{
    // Listeners hear of the input before the instances do. A click can come before the frame that
    // would see the window come back to the front (the click that brings it back comes with the
    // activation) or the last modal screen gone: the pause is brought up to date first, so that
    // the click meets the game as it is.
    followFocusAndModals();
    ScreenMgr* screens = ScreenMgr::Get();
    const bool modal = screens && screens->GetTopModalScreen();
    if (event.type == Event_Base::KeyDown)
    {
        // Listeners hear a press before the screens' key handlers, so the modal screen that will
        // take it is still on top here. A held key's repeats belong to its first press.
        const uint32_t key = static_cast<const Event_Key&>(event).key;
        if (keysHeld.insert(key).second)
        {
            if (modal)
                keysTakenByModal.insert(key);
            else
                keysTakenByModal.erase(key);
        }
        return;
    }
    if (event.type != Event_Base::KeyUp)
        return;
    const uint32_t key = static_cast<const Event_Key&>(event).key;
    keysHeld.erase(key);
    const bool taken = keysTakenByModal.erase(key) != 0;
    if (modal || taken)
        return;
    if (key == kEscapeKey && gameMgr.GetCurrentModeIndex() != GameModeMenu && screens)
        screens->OpenScreen(L"dlg_ingamemenu", L"", true, true);
    typedCodes.OnKeyUp(key);
}

void Core::HandleMsgBox(int32_t id, int32_t result)
{
    if (id == 1 && result == 0)
        if (EngineManager* engine = EngineManager::Get())
            engine->RequestClose();
}

PlayerState& Core::GetPlayerState()
{
    return gameMgr.GetPlayerState();
}

std::wstring Core::GetCurrentLevelName() const
{
    return gameMgr.GetCurrentLevelName();
}

void Core::SaveGame()
{
    gameMgr.Save();
}

void Core::EndLevel()
{
    gameMgr.OnLevelEnd();
}

void Core::RequestQuit()
{
    gameMgr.RequestQuit();
}

void Core::OpenSocialNetworkConnect()
{
    if (UIFaceBook* dialog = UIFaceBook::Open())
        dialog->Setup(UIFaceBook::ModeConnect);
}

bool Core::EnsureLibraryLoaded(const std::wstring& name)
{
    if (loadedLibraries.count(name))
        return true;
    if (!isPlainFolderName(name))
    {
        LogGameLine(StringPrintf(L"no library can be named \"%s\"", name));
        return false;
    }
    EngineManager* engine = EngineManager::Get();
    // The loaders note what they found broken; a problem noted before this load stays the first.
    const std::wstring earlier = NotedProblem();
    ClearNotedProblem();
    const bool loaded = engine && engine->LoadLibraries(name, name, kValidateLibraries, kMountOnly);
    const std::wstring reason = NotedProblem();
    if (!earlier.empty())
    {
        ClearNotedProblem();
        NoteProblem(earlier);
    }
    if (!loaded)
    {
        // Broken content a player meets in the middle of a game: said even without a log open.
        ReportProblem(LogGame, __FILE__, __LINE__,
                      reason.empty() ? StringPrintf(L"the library %s did not load", name)
                                     : StringPrintf(L"the library %s did not load: %s", name, reason));
        return false;
    }
    loadedLibraries.insert(name);
    return true;
}

void Core::ShowLoadingShield()
{
    Instance_Movie* shield = movieOf(loadingMovie);
    if (!shield)
        return;
    shield->SetVisible(true);
    shield->SetInputEnabled(true);
    shield->SetFrame(0);
    shield->MoveToFront();
    shield->SetPlaying(true);
    if (EngineManager* engine = EngineManager::Get())
        engine->DrawFrame();
}

void Core::applyCursor(uint32_t index)
{
    EngineManager* engine = EngineManager::Get();
    if (Window* window = engine ? engine->GetWindow() : nullptr)
    {
        window->cursors.current = index;
        window->cursors.Apply();
    }
}

void Core::SetCursorIdx(int32_t index)
{
    if (busyCountdown > 0.0f || index < 0)
        return;
    applyCursor(uint32_t(index));
}

void Core::StartBusyCursor(float seconds)
{
    if (!(seconds > 0.0f))
        return;
    busyCountdown = seconds;
    applyCursor(BusyCursor);
}

int32_t Core::ShowTooltip(const std::wstring& text)
{
    return hints.AddHint(text.c_str(), 0.0f);
}

void Core::RemoveTooltip(int32_t id)
{
    if (id != -1)
        hints.RemoveHint(id);
}

// ---- Settings and pause.

void Core::onProfileChanging()
{
    const int32_t mode = gameMgr.GetCurrentModeIndex();
    if (mode != GameModeMenu && mode != GameMgr::NoMode)
        gameMgr.Save();
}

void Core::OnProfileActivated()
{
    // The player's settings.
    ApplySettings();
    // The social network's stored data of this profile.
    if (faceBook)
        faceBook->LoadProfile();
    // The scripts' saved game state of this profile.
    gameMgr.GetPlayerState().Load();
    // Back to the menu, without a save: a level in progress was saved under the outgoing profile
    // before the switch, and saving now would write it into this one.
    gameMgr.SwitchMode(GameModeMenu);
    // The slow-frame detector as this profile's settings have it.
    if (const XmlNode* settings = FindSettingsNode(&profiles))
        ConfigureSlowDetection(ReadFlagSetting(*settings, SettingId::Effects) &&
                               ReadFlagSetting(*settings, SettingId::SlowDetection));
}

void Core::ApplySettings()
{
    // Nothing to apply without a current profile.
    XmlNode* profile = profiles.FindCurrentProfile();
    if (!profile)
        return;
    // The settings, made with their defaults where missing.
    const PlayerSettings settings = ReadPlayerSettings(GetOrCreateDefaultSettings(*profile));
    // The sound classes' volumes; the voice is silent with voice-overs off.
    const float voice = settings.voiceOvers ? settings.voiceVolume / 100.0f : 0.0f;
    sound.SetMusicVolume(settings.musicVolume / 100.0f);
    sound.SetSoundVolume(settings.soundVolume / 100.0f);
    sound.SetVoiceVolume(voice);
    // Tutorials on or off.
    RaiseScriptEvent("EnableTutorials", {settings.tutorials});
    // The speech options, one event each.
    RaiseScriptEvent("SpeechOptionChanged",
                     {std::wstring(SettingName(SettingId::Portraits)), settings.portraits});
    RaiseScriptEvent("SpeechOptionChanged",
                     {std::wstring(SettingName(SettingId::Subtitles)), settings.subtitles});
    RaiseScriptEvent("SpeechOptionChanged",
                     {std::wstring(SettingName(SettingId::VoiceOvers)), settings.voiceOvers});
    // The voice volume as the scripts see it.
    RaiseScriptEvent("VoiceVolumeChanged", {voice});
    // Fewer particles with the effects off.
    if (ParticleManager* particles = ParticleManager::Get())
        particles->reducedEffects = !settings.effects;
    // The slow-frame detector.
    ConfigureSlowDetection(settings.effects && settings.slowDetection);
    // The open screens load the new settings.
    if (ScreenMgr* screens = ScreenMgr::Get())
        screens->NotifyScreens(L"SETTINGS", L"");
}

void Core::SetPaused(bool pause)
{
    // The game clock stops or goes on.
    paused = pause;
    LogGameLine(pause ? L"the game pauses" : L"the game goes on");
    if (TimeManager* time = TimeManager::Get())
        time->SetPaused(1, pause);
    // Voices and sound effects pause with it (music goes on).
    if (ISoundManager* sounds = ISoundManager::Get())
    {
        sounds->PauseClass(L"Voice", pause);
        sounds->PauseClass(L"Effects", pause);
    }
    // The open screens are told.
    if (ScreenMgr* screens = ScreenMgr::Get())
        screens->NotifyScreens(L"PAUSE", pause ? L"1" : L"0");
    // The pause movie shows over a window in the background.
    if (Instance_Movie* movie = movieOf(pauseMovie))
    {
        const bool foreground = isForeground();
        movie->SetVisible(!foreground);
        if (!foreground)
            movie->MoveToFront();
    }
    // The frame drawn at once, so that the pause shows before the next tick.
    if (EngineManager* engine = EngineManager::Get())
        engine->DrawFrame();
}

void Core::ConfigureSlowDetection(bool enabled)
{
    slowDetector.Configure(enabled);
}

void Core::raiseSlowAlert()
{
    MessageBoxRequest request;
    request.caption = L"|T|Slow Detection Header";
    request.message = L"|T|Slow Detection Text";
    request.center = L"|T|OK";
    request.id = kSlowAlertId;
    request.callback = &Core::OnSlowAlertClosed;
    AskPlayer(request);
}

void Core::OnSlowAlertClosed(int32_t id, int32_t)
{
    Core* core = Core::Get();
    if (id != kSlowAlertId || !core)
        return;
    XmlNode* settings = FindSettingsNode(&core->profiles);
    if (!settings)
        return;
    // Written to the file at the next save.
    WriteFlagSetting(*settings, SettingId::Effects, false);
    WriteFlagSetting(*settings, SettingId::SlowDetection, false);
    core->ApplySettings();
}
