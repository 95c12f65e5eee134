// The hidden-object screen; see HOScreen.h.
#include "game/hiddenobject/HOScreen.h"

#include "engine/core/base/RandomGenerator.h"
#include "engine/core/diagnostics/Console.h"
#include "engine/core/files/FileSystem.h"
#include "engine/core/xml/XmlNode.h"
#include "engine/graphics/device/Renderer.h"
#include "engine/scene/display/image/Instance_Image.h"
#include "engine/scene/script/LuaBinding.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "engine/scene/ui/UserInterface.h"
#include "game/hiddenobject/BoardScript.h"
#include "game/hiddenobject/DlgGuess.h"
#include "game/hiddenobject/HUDLetters.h"
#include "game/hiddenobject/HUDList.h"
#include "game/hiddenobject/ISpyBoard.h"
#include "game/hiddenobject/ISpyItem.h"
#include "game/hiddenobject/ISpyState.h"
#include "game/hiddenobject/PuzzleItem.h"
#include "game/hiddenobject/RechargableButton.h"
#include "game/hiddenobject/SceneBlur.h"
#include "game/ui/UIMessageBox.h"

#include <algorithm>

using namespace TarnEngine;

// Runs a hidden-object level on a screen. When the screen loads it opens itself with the screen
// manager if needed, decides from the player's profile whether the level resumes or starts fresh,
// and creates the board as a child, subscribing to its item-found, all-letters-found and
// board-loaded events. When the board reports ready, the shield and blur images are built,
// LoadLevel restores or starts the level, the secret word goes to Lua and the letter row is
// filled. Buttons, message boxes, console commands, mouse presses and game events then drive the
// mode, hint, guess and skip state, and SaveLevel writes it back only once setup finished. Because
// scripts can delete the screen or board inside these calls, most methods check a weak self
// reference and fetch the board again after each outside call.
TARN_IMPLEMENT_RINSTANCECLASS(HOScreen, Screen, RObjectFactory<HOScreen>, L"HOScreen", &HOScreen::RegisterLua)

namespace
{

// Process-wide: every end-of-level dialog of a run gets a name of its own.
int32_t g_endLevelCounter = 0;

// Both are registered and unregistered together, so the single consoleRegistered flag covers them.
const wchar_t* const kConsoleFunctions[] = {L"findall", L"ispywin"};

// Null when no user interface exists; callers skip console work then.
Console* console()
{
    UserInterface* ui = UserInterface::Get();
    return ui ? ui->GetConsole() : nullptr;
}

IGIL* device()
{
    // Null without a renderer; the constructor then listens to no device.
    Renderer* renderer = Renderer::Get();
    return renderer ? renderer->GetDevice() : nullptr;
}

} // namespace

HOScreen::HOScreen()
{
    // The device is kept so the destructor removes the listener only from that same device, and
    // only if it is still the current one.
    if ((recreateDevice = device()))
        recreateDevice->AddRecreateFinishListener(this);
}

HOScreen::~HOScreen()
{
    // A screen deleted without being closed must not leave its console functions behind.
    unregisterConsole();
    // Takes the screen's delegates off a board that outlives it, so the board never calls into a
    // deleted screen.
    unsubscribe();
    if (recreateDevice && recreateDevice == device())
        recreateDevice->RemoveRecreateFinishListener(this);
    captureTarget = nullptr;
}

void HOScreen::Initialize(const std::wstring& instanceName)
{
    Screen::Initialize(instanceName);
    SetEventHandler(this);
}

ISpyBoard* HOScreen::GetBoard() const
{
    Instance_Movie* movie = board.Get();
    return movie && !movie->unloaded ? RObjectCast<ISpyBoard>(movie) : nullptr;
}

HUDList* HOScreen::GetList() const
{
    Instance_Movie* movie = list.Get();
    return movie && !movie->unloaded ? RObjectCast<HUDList>(movie) : nullptr;
}

RechargableButton* HOScreen::GetButton(const wchar_t* buttonName)
{
    return RObjectCast<RechargableButton>(InstanceOf(FindChildByPath(buttonName)));
}

Instance_Image* HOScreen::GetBlurImage() const
{
    return RObjectCast<Instance_Image>(InstanceOf(blur));
}

int32_t HOScreen::GetNextEndLevelNumber()
{
    // Reads without counting: FinishLevel increments, so after two finished levels this returns 2.
    return g_endLevelCounter;
}

bool HOScreen::callScript(const char* function)
{
    // With no such function in the screen's table nothing is called and false is returned.
    if (!luaTable.GetMethod(function))
        return false;
    CallLuaFunction1(luaTable.GetState());
    return true;
}

// ---- Attach.

void HOScreen::OnLoad(InstanceHandle instance)
{
    // As its own event handler the screen also hears its children's loads; only its own is
    // handled.
    if (!IsSelf(instance))
        return;
    Screen::OnLoad(instance);
    // The game mode makes the screen without opening it; it must be open to hear the game's
    // events ("PAUSE", "SAVE") and to be stepped and closed by the screen manager.
    if (ScreenMgr* screens = ScreenMgr::Get())
    {
        const std::vector<Screen*>& open = screens->GetOpenScreens();
        // Opens only a screen neither listed as open nor past idle, so a screen opened the usual
        // way is not opened twice.
        if (std::find(open.begin(), open.end(), this) == open.end() && GetScreenState() == StateIdle)
            Open(false);
    }
    const WeakPtr<LuaObjectBase> alive(this);
    HiddenObjectContext& services = *context;
    const std::wstring levelName = services.GetCurrentLevelName();
    ISpyState saved;
    const XmlNode* profile = services.GetCurrentProfile();
    // Resumes only a saved state naming this very level; a state of another level, or none, leads
    // to the fresh branch, which overwrites the profile.
    if (profile && saved.LoadFromProfile(*profile) && !saved.m_board.empty() && saved.m_board == levelName)
    {
        // Only the two modes a level can be saved in come back; anything else starts it afresh.
        mode = saved.m_mode == MODE_HO || saved.m_mode == MODE_PUZZLE ? int32_t(saved.m_mode) : MODE_INVALID;
        createBoard(levelName);
    }
    else
    {
        // A state naming just the level goes to the profile, so LoadLevel, which returns early
        // when the profile holds no state, finds one and, with the mode invalid, starts a new
        // level.
        ISpyState fresh;
        fresh.m_board = levelName;
        if (XmlNode* writable = services.GetCurrentProfile())
            fresh.SaveToProfile(*writable);
        createBoard(levelName);
    }
    // Board creation can reach scripts; console functions are registered only for a screen that
    // survived it.
    if (alive.IsAlive() && !unloaded)
        registerConsole();
}

void HOScreen::createBoard(const std::wstring& levelName)
{
    // Subscriptions go from the old board before it is replaced, and levelSetUp blocks SaveLevel
    // until the new board is set up.
    unsubscribe();
    levelSetUp = false;
    auto* made =
        RObjectCast<ISpyBoard>(InstanceOf(Instance_Movie::CreateChild(this, levelName, levelName, nullptr)));
    // Stored even when null, so a failed creation leaves no reference to an earlier board.
    board = WeakPtr<Instance_Movie>(made);
    if (!made)
        return;
    made->SetContext(*context);
    // The scene lies behind the HUD: the list and the buttons draw over it and stay clickable
    // above the hint shield, which goes just in front of the board.
    made->MoveToBack();
    // Three delegates; unsubscribe builds equal ones to take these off again.
    made->itemFoundEvent.Append(new MethodDelegate1<HOScreen, void, ISpyItem*>(this, &HOScreen::onItemFound));
    made->allLettersFoundEvent.Append(
        new MethodDelegate0<HOScreen, void>(this, &HOScreen::onAllLettersFound));
    made->boardLoadedEvent.Append(
        new MethodDelegate1<HOScreen, void, ISpyBoard*>(this, &HOScreen::onBoardReady));
}

void HOScreen::unsubscribe()
{
    ISpyBoard* current = GetBoard();
    if (!current)
        return;
    const MethodDelegate1<HOScreen, void, ISpyItem*> found(this, &HOScreen::onItemFound);
    const MethodDelegate0<HOScreen, void> letters(this, &HOScreen::onAllLettersFound);
    const MethodDelegate1<HOScreen, void, ISpyBoard*> ready(this, &HOScreen::onBoardReady);
    // Each Remove runs until it fails, so duplicate subscriptions all go.
    while (current->itemFoundEvent.Remove(found))
    {
    }
    while (current->allLettersFoundEvent.Remove(letters))
    {
    }
    while (current->boardLoadedEvent.Remove(ready))
    {
    }
}

void HOScreen::registerConsole()
{
    Console* functions = console();
    // The flag prevents a second registration of the same functions.
    if (!functions || consoleRegistered)
        return;
    for (const wchar_t* function : kConsoleFunctions)
        functions->RegisterFunction(function, this, 0);
    consoleRegistered = true;
}

void HOScreen::unregisterConsole()
{
    if (!consoleRegistered)
        return;
    // Cleared before unregistering, so a second call, from Close and then the destructor, does
    // nothing.
    consoleRegistered = false;
    if (Console* functions = console())
        for (const wchar_t* function : kConsoleFunctions)
            functions->UnregisterFunction(function);
}

void HOScreen::ExecuteCommand(const std::vector<std::wstring>& arguments, const InstanceHandle&)
{
    if (arguments.empty())
        return;
    // "ispywin" ends the level at once; "findall" hides every active item and runs its "OnFound"
    // script.
    if (arguments[0] == L"ispywin")
        return FinishLevel();
    if (arguments[0] != L"findall")
        return;
    ISpyBoard* current = GetBoard();
    if (!current)
        return;
    for (ISpyItem* item : current->GetItems())
    {
        // SetState may delete the item; its "OnFound" script runs only if it is still alive.
        const WeakPtr<LuaObjectBase> alive(item);
        if (item->unloaded || item->GetState() != ITEM_ACTIVE)
            continue;
        item->SetState(ITEM_HIDDEN);
        if (alive.IsAlive() && item->GetLuaTable().GetMethod("OnFound"))
            CallLuaFunction1(item->GetLuaTable().GetState());
    }
}

// ---- Board ready.

void HOScreen::onBoardReady(ISpyBoard* ready)
{
    // Ignores events from a board that is no longer the current one.
    if (!ready || ready != GetBoard())
        return;
    const WeakPtr<LuaObjectBase> alive(this);
    // Checked after each step that can reach scripts: the screen or its board may be gone.
    auto gone = [&] { return !alive.IsAlive() || unloaded || !GetBoard(); };

    HUDList* itemList = RObjectCast<HUDList>(InstanceOf(FindChildByPath(L"list")));
    list = WeakPtr<Instance_Movie>(itemList);
    if (itemList)
        itemList->SetBoard(ready);
    if (auto* background = RObjectCast<Instance_Movie>(InstanceOf(FindChildByPath(L"bg"))))
        background->SetEatingMouse(true);

    const UserInterface* ui = UserInterface::Get();
    // The UI's size, or SceneBlur's constants when there is no UI or it reports zero.
    const float screenW = ui && ui->screenWidth > 0 ? float(ui->screenWidth) : SceneBlur::ScreenWidth;
    const float screenH = ui && ui->screenHeight > 0 ? float(ui->screenHeight) : SceneBlur::ScreenHeight;
    // The shield starts hidden and lets the pointer through; it is handed to the list for hint
    // selection.
    shield = AsMovie(Instance_Movie::CreateChild(this, L"mov_white_blank", L"shield", nullptr));
    if (auto* back = RObjectCast<Instance_Movie>(InstanceOf(shield)))
    {
        back->SetOpacity(0.5f);
        back->SetVisible(false);
        back->SetEatingMouse(false);
        back->SetColor(0);
        back->SetEventHandler(this);
        SceneBlur::FitSize(back, screenW, screenH);
        if (itemList)
            itemList->SetShield(shield);
        // To the back, then just in front of the board: above the scene, below the HUD.
        back->MoveToBack();
        back->MoveInFrontOf(ready);
    }
    // The blur image also goes in front of the board, taking no input so clicks pass through it.
    blur = AsImage(Instance_Movie::CreateChild(this, L"blur_rt.png", L"blur", nullptr));
    if (Instance_Image* image = GetBlurImage())
    {
        image->MoveInFrontOf(ready);
        image->SetInputEnabled(false);
        SceneBlur::FitSize(image, screenW, screenH);
    }
    SetPaused(false);
    // LoadLevel either restores the saved progress or starts a new level.
    LoadLevel();
    if (gone())
        return;
    // Saves are allowed only now, with the board's lists filled.
    levelSetUp = true;

    std::wstring word;
    HUDLetters::BuildWord(GetBoard()->GetLetters(), word);
    // Lua receives the same word the guess dialog builds from the board's letters.
    handOverSecretWord(word);
    if (gone())
        return;

    if (auto* row = RObjectCast<HUDLetters>(InstanceOf(FindChildByPath(L"letters"))))
    {
        row->SetOwner(this);
        row->Refill(GetBoard());
        if (gone())
            return;
    }
    // For example, a board named "kitchen" plays "audio\ambient\kitchen.xml", and only if that
    // file exists.
    const std::wstring ambient = L"audio\\ambient\\" + GetBoard()->name + L".xml";
    if (FileSystem* files = FileSystem::Get(); files && files->FileExists(ambient))
        context->PlayAmbientScene(ambient);
    MoveTo(0.0f, 0.0f);
}

void HOScreen::handOverSecretWord(const std::wstring& word)
{
    lua_State* state = LuaBinding::GetState();
    if (!state)
        return;
    // The word is an argument of a fixed chunk, never part of its text: a letter may be any
    // character, quotes and backslashes included.
    static const char* const chunk = "local word = ... svc.PlayerState:SetSecretWord(word)";
    // On a load failure the error value on the stack is popped and nothing runs.
    if (luaL_loadstring(state, chunk) != 0)
    {
        lua_pop(state, 1);
        return;
    }
    // The word is the chunk's only argument, taken as "...", and the call expects no results.
    PushWString(state, word);
    LuaPCall(state, 1, 0);
}

// ---- Level state.

void HOScreen::LoadLevel()
{
    HUDList* itemList = GetList();
    ISpyBoard* current = GetBoard();
    if (!itemList || !current)
        return;
    ISpyState saved;
    const XmlNode* profile = context->GetCurrentProfile();
    // Without a profile or a readable state, nothing is set up.
    if (!profile || !saved.LoadFromProfile(*profile))
        return;
    const WeakPtr<LuaObjectBase> alive(this);
    // A new level: search mode, fresh groups, then the level script's "OnNewLevel".
    if (mode == MODE_INVALID)
    {
        SetMode(MODE_HO);
        current->BuildGroups();
        callScript("OnNewLevel");
        return;
    }
    // Any saved mode but the puzzle resumes as the search.
    const int32_t savedMode = mode == MODE_PUZZLE ? MODE_PUZZLE : MODE_HO;
    // SetMode ignores an unchanged mode, so resetting it makes SetMode apply the restored mode in
    // full.
    mode = MODE_INVALID;
    // The items first: the mode decides whether the active ones take clicks, as it did when the
    // level was saved (in the puzzle the search is off).
    current->LoadState(saved);
    SetMode(savedMode);
    // Set mode restarts the skip button's recharge before the level's script gives the button its
    // own time (in "OnLoadLevel", as on a new level): what it restarted with, to tell afterwards.
    RechargableButton* skip = savedMode == MODE_PUZZLE ? GetButton(L"btn_skip") : nullptr;
    // Only a puzzle phase has a visible skip button; the weak reference tells whether scripts
    // deleted it.
    const WeakPtr<Instance_Movie> skipAlive(skip);
    const float skipRestartedWith = skip ? skip->GetRemainingTime() : 0.0f;
    // RestoreGroups can reach scripts, so the screen and board are checked again after it.
    itemList->RestoreGroups(saved);
    if (!alive.IsAlive() || !(current = GetBoard()))
        return;
    // Boosted when every letter was already found before the save.
    SetHintTimeSource(current->AreAllLettersFound());
    EnableGuess(saved.m_guessEnabled);
    EnableHint(saved.m_hintEnabled);
    // The call takes two arguments, the last being the saved script table or, when none was saved,
    // an empty one.
    if (luaTable.GetMethod("OnLoadLevel"))
    {
        lua_State* state = luaTable.GetState();
        if (!saved.m_lua.PushTable())
            lua_newtable(state);
        // A failed call leaves no result to take off.
        if (LuaPCall(state, 2, 1))
            lua_pop(state, 1);
    }
    // A restored puzzle phase recharges for the level's own time, not the button's default: the
    // recharge restarts when the script changed the total and left the recharge as Set mode made it.
    if (skip && skipAlive.IsAlive() && alive.IsAlive() && skip->IsRecharging() &&
        skip->GetRemainingTime() == skipRestartedWith && skip->GetTotalTime() != skipRestartedWith)
        skip->RestartWithTotal();
}

void HOScreen::SaveLevel()
{
    ISpyBoard* current = GetBoard();
    // No save before setup: the board's lists would be empty.
    if (!current || !levelSetUp)
        return;
    ISpyState state;
    state.m_mode = uint32_t(mode);
    state.m_guessEnabled = guessEnabled;
    state.m_hintEnabled = hintEnabled;
    current->SaveState(state);
    if (HUDList* itemList = GetList())
        itemList->SaveGroups(state);
    if (luaTable.GetMethod("OnSaveLevel"))
    {
        lua_State* lua = luaTable.GetState();
        // The state's own script table is handed to "OnSaveLevel" for the script to fill.
        if (!state.m_lua.PushTable())
        {
            // Without a table of its own the state keeps whatever the script fills in.
            state.m_lua = NewLuaTable(lua);
            state.m_lua.PushTable();
        }
        LuaPCall(lua, 2, 0);
    }
    if (XmlNode* profile = context->GetCurrentProfile())
        state.SaveToProfile(*profile);
}

void HOScreen::SetMode(int32_t newMode)
{
    // Only search and puzzle are accepted, and a repeated mode does nothing.
    if ((newMode != MODE_HO && newMode != MODE_PUZZLE) || newMode == mode)
        return;
    const bool searching = newMode == MODE_HO;
    if (ISpyBoard* current = GetBoard())
    {
        current->hiddenObjectMode = searching;
        // Only active items switch; found or hidden ones keep their input state.
        for (ISpyItem* item : current->GetItems())
            if (item->GetState() == ITEM_ACTIVE)
                item->SetInputEnabled(searching);
    }
    if (HUDList* itemList = GetList())
    {
        // The list shows only in the search; the skip button and quest text only in the puzzle.
        itemList->SetInputEnabled(searching);
        itemList->SetVisible(searching);
    }
    if (RechargableButton* skip = GetButton(L"btn_skip"))
    {
        skip->timerRunning = !searching;
        skip->RefreshLabel();
        skip->SetInputEnabled(!searching);
        skip->SetVisible(!searching);
        // Every change of mode restarts the skip button's recharge.
        skip->RestartWithTotal();
    }
    if (Instance_Base* quest = InstanceOf(FindChildByPath(L"txt_quest")))
        quest->SetVisible(!searching);
    mode = newMode;
}

void HOScreen::EnableHint(bool on)
{
    // Unchanged state does nothing, leaving the button's timer alone.
    if (on == hintEnabled)
        return;
    hintEnabled = on;
    if (RechargableButton* hint = GetButton(L"btn_hint"))
    {
        hint->timerRunning = on;
        // Switching off also disables the button; switching on only runs its timer.
        if (!on)
            hint->SetEnabled(false);
    }
}

void HOScreen::EnableGuess(bool on)
{
    if (on == guessEnabled)
        return;
    guessEnabled = on;
    if (RechargableButton* guess = GetButton(L"btn_guess"))
    {
        guess->timerRunning = on;
        guess->SetEnabled(on);
        guess->RefreshLabel();
    }
}

void HOScreen::SetHintTimeSource(bool boosted)
{
    if (RechargableButton* guess = GetButton(L"btn_guess"))
    {
        // Boosted stops and disables the guess button; otherwise it runs and is enabled again.
        guess->timerRunning = !boosted;
        guess->RefreshLabel();
        guess->SetEnabled(!boosted);
    }
    RechargableButton* hint = GetButton(L"btn_hint");
    if (!hint)
        return;
    const WeakPtr<LuaObjectBase> alive(hint);
    // The hint button's script is told which recharge time to use before it is completed.
    if (hint->GetLuaTable().GetMethod("SetTimeSource"))
        CallLuaWithString(hint->GetLuaTable().GetState(),
                          boosted ? L"HintRechargeTimeBoosted" : L"HintRechargeTime");
    if (alive.IsAlive())
        hint->Complete(!boosted);
}

void HOScreen::SelectGroups(int32_t count)
{
    HUDList* itemList = GetList();
    ISpyBoard* current = GetBoard();
    // Negative counts are ignored before the cast to unsigned.
    if (!itemList || !current || count < 0)
        return;
    current->ChooseGroups(uint32_t(count));
    itemList->SelectFreshGroups();
}

bool HOScreen::IsHOCompleted() const
{
    const ISpyBoard* current = GetBoard();
    return current && current->IsComplete();
}

void HOScreen::FinishLevel()
{
    EnableHint(false);
    EnableGuess(false);
    // UpdateState keeps the default cursor over the board from now on.
    levelFinished = true;
    if (ISpyBoard* current = GetBoard())
        current->SetInputEnabled(false);
    // Post-increment: the first finished level opens "dlg_endlevel_0", the next "dlg_endlevel_1".
    const std::wstring dialogName = L"dlg_endlevel_" + std::to_wstring(g_endLevelCounter++);
    if (ScreenMgr* screens = ScreenMgr::Get())
        screens->OpenScreen(L"dlg_endlevel", dialogName, true, true);
}

// ---- Board notifications.

void HOScreen::onItemFound(ISpyItem* item)
{
    const WeakPtr<LuaObjectBase> alive(this);
    if (HUDList* itemList = GetList())
        itemList->OnItemFound(item);
    // Raised once the list has taken the item and the board reports every item found.
    if (alive.IsAlive() && IsHOCompleted())
        BoardScript::RaiseGameEvent("AllItemsFound");
}

void HOScreen::onAllLettersFound()
{
    const WeakPtr<LuaObjectBase> alive(this);
    SetHintTimeSource(true);
    if (!alive.IsAlive())
        return;
    callScript("OnAllLettersFound");
    if (!alive.IsAlive())
        return;
    // After the script, the guess button restarts its recharge and is switched off for good.
    if (RechargableButton* guess = GetButton(L"btn_guess"))
        guess->RestartWithTotal();
    EnableGuess(false);
}

// ---- Buttons and questions.

void HOScreen::HandleButtonPressed(Button* button)
{
    if (!button)
        return;
    if (button->name == L"btn_guess")
    {
        ScreenMgr* screens = ScreenMgr::Get();
        const InstanceHandle opened =
            screens ? screens->OpenScreen(L"dlg_guess", L"", true, true) : InstanceHandle();
        // The dialog learns its owner so it can reach the board and report back.
        if (auto* dialog = RObjectCast<DlgGuess>(InstanceOf(opened)))
            dialog->SetOwner(this);
    }
    else if (button->name == L"btn_hint")
    {
        OnHintPressed();
    }
    else if (button->name == L"btn_skip")
    {
        // The answer comes back to HandleMsgBox under SkipQuestionId.
        ShowMessageBox(nullptr, this, SkipQuestionId, L"", L"|T|ConfirmSkipQuest", L"|T|Skip", nullptr,
                       L"|T|Cancel");
    }
    // Any other button is the level script's ("OnButtonClick"); it must not close the screen.
}

void HOScreen::HandleMsgBox(int32_t id, int32_t result)
{
    if (id != SkipQuestionId)
        return;
    // The left button ("Skip") runs "OnSkipQuest"; any other answer completes the skip button.
    if (result == UIMessageBox::ResultLeft)
        callScript("OnSkipQuest");
    else if (RechargableButton* skip = GetButton(L"btn_skip"))
        skip->Complete(true);
}

void HOScreen::OnGuessClosed()
{
    if (RechargableButton* guess = GetButton(L"btn_guess"))
        guess->Complete(true);
}

// ---- Hints.

void HOScreen::OnHintPressed()
{
    // In the search the hint button restarts and waits, its timer stopped until OnHintProcessed,
    // while the game event starts the hint.
    if (mode == MODE_HO)
    {
        if (RechargableButton* hint = GetButton(L"btn_hint"))
        {
            hint->RestartWithTotal();
            hint->SetEnabled(false);
            hint->timerRunning = false;
            hint->RefreshLabel();
        }
        BoardScript::RaiseGameEvent("HintButtonPressed");
        return;
    }
    if (mode != MODE_PUZZLE)
        return;
    ISpyBoard* current = GetBoard();
    if (!current)
        return;
    std::vector<PuzzleItem*> candidates;
    for (PuzzleItem* item : current->GetPuzzleItems())
        if (item->GetState() == ITEM_ACTIVE)
            candidates.push_back(item);
    if (candidates.empty())
        return;
    // A random index among the active puzzle items, clamped into range: with three candidates it
    // is 0 to 2.
    const int32_t drawn = PoolRandomInt(0, int32_t(candidates.size()) - 1);
    PuzzleItem* chosen = candidates[size_t(std::clamp<int32_t>(drawn, 0, int32_t(candidates.size()) - 1))];
    if (chosen->GetLuaTable().GetMethod("OnHint"))
        CallLuaFunction1(chosen->GetLuaTable().GetState());
}

void HOScreen::OnHintReady()
{
    // No hint once every item is found.
    if (IsHOCompleted())
        return;
    HUDList* itemList = GetList();
    // Nothing hintable: the player is told, and CancelHint hands the button back.
    if (!itemList || !itemList->HasHintableEntry())
    {
        ShowMessageBox(nullptr, nullptr, NothingToHintId, L"|T|AllHOInvisible_TITLE",
                       L"|T|AllHOInvisible_MSG", nullptr, L"|T|Ok", nullptr);
        CancelHint();
        return;
    }
    itemList->SetHintSelection(true);
}

void HOScreen::OnHintProcessed()
{
    if (RechargableButton* hint = GetButton(L"btn_hint"))
    {
        // The hint button's timer runs again once a hint is done.
        hint->timerRunning = true;
        hint->RefreshLabel();
    }
}

void HOScreen::RechargeHint()
{
    if (RechargableButton* hint = GetButton(L"btn_hint"))
        hint->Complete(false);
}

void HOScreen::CancelHint()
{
    if (RechargableButton* hint = GetButton(L"btn_hint"))
    {
        hint->timerRunning = true;
        hint->Complete(true);
    }
    BoardScript::RaiseGameEvent("HintCancelled");
}

void HOScreen::SetObjectHint(const std::wstring& path, const std::wstring& text)
{
    const InstanceHandle control = FindChildByPath(path);
    // Paths that find no control are ignored.
    if (control.IsValid())
        tooltips.AddControl(control, text);
}

void HOScreen::OnMouseDown(InstanceHandle instance, uint32_t button)
{
    const WeakPtr<LuaObjectBase> alive(this);
    // The base handler can delete the screen; nothing after it runs then.
    Container::OnMouseDown(instance, button);
    if (!alive.IsAlive())
        return;
    // A shield still held takes this press only to go (its release never came).
    if (shieldHeld && instance == shield)
        return releaseShield();
    HUDList* itemList = GetList();
    const Instance_Base* back = InstanceOf(shield);
    // While the game is paused the hint selection is not cancelled (that would recharge the button).
    if (!itemList || !itemList->IsSelecting() || !back || !back->visible || ISpyBoard::IsGamePaused())
        return;
    // The list may have heard the same press already; the selection is cancelled once.
    if (button != 1 && instance != shield)
        return;
    // Only a left press on the shield keeps it up, taking the pointer, until its release.
    const bool leftOnShield = button == 0 && instance == shield;
    if (!itemList->CancelSelection() || !alive.IsAlive() || !leftOnShield)
        return;
    if (auto* held = RObjectCast<Instance_Movie>(InstanceOf(shield)))
    {
        held->SetVisible(true);
        held->SetEatingMouse(true);
        shieldHeld = true;
    }
}

bool HOScreen::IsEatingMouse(InstanceHandle instance)
{
    // The screen answers through Screen; any other instance through its own movie flag, and a
    // non-movie takes nothing.
    if (IsSelf(instance))
        return Screen::IsEatingMouse(instance);
    const auto* movie = RObjectCast<Instance_Movie>(InstanceOf(instance));
    return movie && movie->eatingMouse;
}

void HOScreen::OnMouseUp(InstanceHandle instance, uint32_t button)
{
    Screen::OnMouseUp(instance, button);
    // The left release on the shield, inside or outside it, takes the held shield down.
    if (shieldHeld && instance == shield && button == 0)
        releaseShield();
}

void HOScreen::OnMouseUpOutside(InstanceHandle instance, uint32_t button)
{
    Screen::OnMouseUpOutside(instance, button);
    if (shieldHeld && instance == shield && button == 0)
        releaseShield();
}

void HOScreen::releaseShield()
{
    shieldHeld = false;
    if (auto* back = RObjectCast<Instance_Movie>(InstanceOf(shield)))
    {
        back->SetVisible(false);
        back->SetEatingMouse(false);
    }
}

// ---- Frames and events.

void HOScreen::UpdateState()
{
    const WeakPtr<LuaObjectBase> alive(this);
    // The base step can delete or unload the screen.
    Screen::UpdateState();
    if (!alive.IsAlive() || unloaded)
        return;
    ScreenMgr* screens = ScreenMgr::Get();
    if (GetScreenState() == StateOpen)
    {
        const Screen* library = screens ? screens->FindScreen(L"dlg_library") : nullptr;
        // The screen hides while the library dialog is open.
        SetVisible(!(library && library->GetScreenState() == StateOpen));
    }
    HUDList* itemList = GetList();
    // Cursor priority: a modal screen gives the default; then the list under the pointer; a
    // finished level gives the default; otherwise the board chooses.
    if (screens && screens->GetTopModalScreen())
        context->SetCursorIdx(CF_DEFAULT);
    else if (itemList && itemList->visible && itemList->IsMouseOver())
        itemList->UpdateCursor();
    else if (ISpyBoard* current = GetBoard(); current && levelFinished)
        context->SetCursorIdx(CF_DEFAULT);
    else if (current)
        current->UpdateCursor();
    if (!alive.IsAlive())
        return;
    // The blur is refreshed each frame while the blurer is on.
    if (blurerEnabled)
        RefreshBlur();
    tooltips.Update();
}

void HOScreen::Close(bool accepted)
{
    // Console functions go at closing as well as on destruction; the flag makes the second call do
    // nothing.
    unregisterConsole();
    Screen::Close(accepted);
}

void HOScreen::OnGameEvent(const std::wstring& eventName, const std::wstring& value)
{
    // "PAUSE" with "1" pauses and any other value resumes; "SETTINGS" reapplies the board's effect
    // settings.
    if (eventName == L"PAUSE")
        SetPaused(value == L"1");
    else if (eventName == L"SAVE")
        SaveLevel();
    else if (eventName == L"SETTINGS")
        if (ISpyBoard* current = GetBoard())
            current->ApplyEffectSettings();
}
