// The game modes; see GameModes.h.
#include "game/spine/GameModes.h"

#include "engine/core/text/TextConversion.h"
#include "engine/scene/display/movie/Instance_Movie.h"
#include "engine/scene/display/node/Instance_Base.h"
#include "engine/scene/ui/Screen.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "game/core/GameScript.h"
#include "game/hiddenobject/HiddenObjectContext.h"
#include "game/spine/Core.h"

#include <cwctype>

using namespace TarnEngine;

namespace
{

// A mode's screen that was closed without a screen-manager step stays under its name until the
// next step removes it, and opening that name again would hand back the dying screen: the mode
// entered straight after its own level (two puzzles in a row) would be left with no screen. Such
// a screen goes now, so the open below makes a fresh one.
void dropClosedScreen(ScreenMgr& screens, const std::wstring& name)
{
    auto* dialogs = RObjectCast<Instance_Movie>(InstanceOf(screens.GetDialogsHandle()));
    Screen* screen = dialogs ? RObjectCast<Screen>(InstanceOf(dialogs->FindChildByPath(name))) : nullptr;
    if (!screen || screens.FindScreen(name))
        return;
    if (screen->GetScreenState() == Screen::StateClosed ||
        screen->GetRequestedScreenState() == Screen::StateClosed)
        screen->Delete(false);
}

InstanceHandle openModeScreen(const std::wstring& definition, const std::wstring& instanceName, bool open)
{
    ScreenMgr* screens = ScreenMgr::Get();
    if (!screens)
        return {};
    dropClosedScreen(*screens, instanceName.empty() ? definition : instanceName);
    return screens->OpenScreen(definition, instanceName, open, false);
}

bool openScreen(const std::wstring& definition, const std::wstring& instanceName)
{
    return openModeScreen(definition, instanceName, true).IsValid();
}

void closeScreen(const std::wstring& name, bool flag, bool step)
{
    ScreenMgr* screens = ScreenMgr::Get();
    if (!screens)
        return;
    screens->CloseScreen(name, flag);
    if (step)
        screens->Update();
}

std::wstring levelName()
{
    Core* core = Core::Get();
    return core ? core->GetGameMgr().GetCurrentLevelName() : std::wstring();
}

bool ensureLibrary(const std::wstring& name)
{
    Core* core = Core::Get();
    return core && core->EnsureLibraryLoaded(name);
}

} // namespace

bool MenuGame::Enter()
{
    return openScreen(L"scr_mainmenu", L"scr_mainmenu");
}

void MenuGame::Leave()
{
    closeScreen(L"scr_mainmenu", true, true);
}

bool ISpyGame::Enter()
{
    if (!ensureLibrary(levelName()))
        return false;
    // The screen and its board reach the player's data through the context handed over here.
    const HiddenObjectContext::Handover handover(hiddenObjectContext);
    return openModeScreen(L"scr_ispy", L"scr_ispy", false).IsValid();
}

void ISpyGame::Leave()
{
    closeScreen(L"scr_ispy", true, true);
}

bool TransitionGame::Enter()
{
    const std::wstring level = levelName();
    if (!ensureLibrary(level))
        return false;
    const InstanceHandle handle = openModeScreen(L"mov_transition_hud", L"mov_transition_hud", true);
    if (!handle.IsValid())
        return false;
    if (Instance_Base* instance = InstanceOf(handle))
        CallScriptMethodWithText(*instance, "SetScreen", WStringToAnsi(level));
    return true;
}

void TransitionGame::Leave()
{
    if (ScreenMgr* screens = ScreenMgr::Get())
        if (Screen* screen = screens->FindScreen(L"mov_transition_hud"))
            screen->Close(true);
}

bool WriterGame::Enter()
{
    return ensureLibrary(L"typewriter") && openScreen(L"mov_typewriter_board", L"typewriter_board");
}

void WriterGame::Leave()
{
    // The closed board must be gone before the next mode opens: a typewriter level after a
    // typewriter level would otherwise be handed the closing board by its name.
    closeScreen(L"typewriter_board", true, true);
}

bool PathGame::Enter()
{
    std::wstring level = levelName();
    if (!ensureLibrary(level))
        return false;
    for (wchar_t& c : level)
        c = wchar_t(std::towlower(c));
    return openScreen(level, L"photowhille");
}

void PathGame::Leave()
{
    closeScreen(L"photowhille", false, false);
}

bool QuenbyGame::Enter()
{
    return ensureLibrary(L"drquenby_que") && openScreen(L"drquenby_que", L"");
}

void QuenbyGame::Leave()
{
    closeScreen(L"drquenby_que", false, false);
}

bool PrologueGame::Enter()
{
    return openScreen(L"scr_prologue", L"scr_prologue");
}

void PrologueGame::Leave()
{
    closeScreen(L"scr_prologue", true, false);
}

void RegisterGameModes()
{
    RegisterGameMode(GameModeMenu, new MenuGame);
    RegisterGameMode(GameModeISpy, new ISpyGame);
    RegisterGameMode(GameModeTransition, new TransitionGame);
    RegisterGameMode(GameModeWriter, new WriterGame);
    RegisterGameMode(GameModePath, new PathGame);
    RegisterGameMode(GameModePuzzle, new QuenbyGame);
    RegisterGameMode(GameModePrologue, new PrologueGame);
}
