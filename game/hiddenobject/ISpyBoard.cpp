// The hidden-object board; see ISpyBoard.h.
#include "game/hiddenobject/ISpyBoard.h"

#include "engine/core/diagnostics/Logger.h"
#include "engine/core/text/StringTable.h"
#include "engine/core/text/TextConversion.h"
#include "engine/core/time/TimeManager.h"
#include "engine/core/xml/XmlNode.h"
#include "engine/media/video/IImageSource.h"
#include "engine/scene/display/image/Instance_Image.h"
#include "engine/scene/effects/Instance_Effect.h"
#include "engine/scene/script/LuaBaseSubclass.h"
#include "engine/scene/ui/UserInterface.h"
#include "game/core/GameLog.h"
#include "game/core/SettingsNode.h"
#include "game/hiddenobject/BoardScript.h"
#include "game/hiddenobject/ISpyItem.h"
#include "game/hiddenobject/PuzzleItem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

using namespace TarnEngine;

// This registers ISpyBoard as a creatable instance class derived from Instance_Movie, with
// RegisterLua as its script binding.
TARN_IMPLEMENT_RINSTANCECLASS(ISpyBoard, Instance_Movie, RObjectFactory<ISpyBoard>, L"ISpyBoard",
                              &ISpyBoard::RegisterLua)

namespace
{

// True only while the weak pointer still resolves and the object is not flagged unloaded. An
// unloaded object that still exists counts as gone.
template <class T> bool isLive(const WeakPtr<T>& entry)
{
    const T* object = entry.Get();
    return object && !object->unloaded;
}

// The live entries of a list, in order: a copy, since the caller may run scripts that change it.
template <class T> std::vector<T*> liveEntries(const std::vector<WeakPtr<T>>& list)
{
    std::vector<T*> out;
    out.reserve(list.size());
    for (const WeakPtr<T>& entry : list)
        if (isLive(entry))
            out.push_back(entry.Get());
    return out;
}

// This returns a copy by value, so a loop over it is unaffected when scripts add or erase entries
// in the original list.
template <class T> std::vector<WeakPtr<T>> snapshot(const std::vector<WeakPtr<T>>& list)
{
    return list;
}

// Every descendant, depth first, each movie's children in drawing order.
void collectDescendants(Instance_Movie& movie, std::vector<InstanceHandle>& out, int depth)
{
    // The depth guard stops the recursion at MaxTreeDepth; anything deeper is not recorded.
    if (depth > Instance_Base::MaxTreeDepth)
        return;
    for (Instance_Base* child : movie.drawOrder)
    {
        out.push_back(child->handle);
        // Only movies recurse. The type check comes before the cast, so other instance types are
        // never cast.
        if (child->type == INSTANCE_MOVIE)
            if (Instance_Movie* sub = RObjectCast<Instance_Movie>(child))
                collectDescendants(*sub, out, depth + 1);
    }
}

// An image's video source gets the paused flag; a movie passes it to its children.
void pauseVideos(Instance_Base* instance, bool paused, int depth)
{
    // This walks children rather than drawOrder and stops at MaxTreeDepth. A null instance does
    // nothing.
    if (!instance || depth > Instance_Base::MaxTreeDepth)
        return;
    if (instance->type == INSTANCE_IMAGE)
    {
        if (Instance_Image* image = RObjectCast<Instance_Image>(instance))
            if (IImageSource* source = image->GetVideoSource())
                source->SetPaused(paused);
    }
    else if (instance->type == INSTANCE_MOVIE)
    {
        if (Instance_Movie* movie = RObjectCast<Instance_Movie>(instance))
            for (size_t i = 0; i < movie->children.size(); ++i)
                pauseVideos(movie->children[i], paused, depth + 1);
    }
}

} // namespace

ISpyBoard::~ISpyBoard() = default;

void ISpyBoard::Initialize(const std::wstring& instanceName)
{
    Instance_Movie::Initialize(instanceName);
    // The board handles its own instance events (load, mouse up, game events).
    SetEventHandler(this);
    firstWrongClickTime = 0.0f;
    wrongClickCount = 0;
    hiddenObjectMode = false;
    defaultCursor = CF_DEFAULT;
}

void ISpyBoard::OnFrameUpdate(float)
{
    tooltips.Update();
}

bool ISpyBoard::IsGamePaused()
{
    TimeManager* time = TimeManager::Get();
    // This is clock channel 1, the same channel that OnLoad assigns to the board.
    return time && time->GetClock(1).paused;
}

float ISpyBoard::clockSeconds()
{
    const TimeManager* time = TimeManager::Get();
    // The real clock's value is divided by 1000 to give seconds; for example 12500 gives 12.5.
    // Without a time manager the result is 0.
    return time ? float(time->GetRealClock().now) / 1000.0f : 0.0f;
}

bool ISpyBoard::getOwnMethod(const char* method) const
{
    // When this returns true, the function and the board's table are left on the Lua stack. That
    // is why every caller counts the table as the first argument of its LuaPCall.
    return luaTable.GetMethod(method);
}

// ---- Attach and settings.

void ISpyBoard::OnLoad(InstanceHandle instance)
{
    // Load events of child instances reach this handler too; only the board's own load is handled.
    if (!instance.IsValid() || InstanceOf(instance) != static_cast<Instance_Base*>(this))
        return;
    const WeakPtr<Instance_Movie> self(this);
    // Each game event, script call and signal below may unload the board, so the weak self pointer
    // is checked after each one.
    auto gone = [&self] { return !isLive(self); };

    BoardScript::RaiseGameEvent("ISpyLoaded");
    if (gone())
        return;
    SetTimeChannel(1);
    // The descendants are recorded once per load, in drawing order; RestoreDrawOrder later uses
    // this list to put items back in place.
    descendants.clear();
    collectDescendants(*this, descendants, 0);
    if (getOwnMethod("OnAfterLoad"))
    {
        lua_State* lua = luaTable.GetState();
        PushNarrowString(lua, WStringToAnsi(name).c_str());
        // There are two arguments: the board's table and the board's name as a narrow string.
        LuaPCall(lua, 2, 0);
        if (gone())
            return;
    }
    boardLoadedEvent.Emit(this);
    if (gone())
        return;
    ApplyEffectSettings();
}

void ISpyBoard::ApplyEffectSettings()
{
    // Without a profile (the standalone context) or a settings child, nothing is shown or hidden.
    const XmlNode* profile = context->GetCurrentProfile();
    const XmlNode* settings = profile ? profile->FindChild(kSettingsNodeName) : nullptr;
    if (!settings)
        return;
    const bool effectsOn = ReadFlagSetting(*settings, SettingId::Effects);
    std::vector<InstanceHandle> found;
    // Only effect instances whose names contain "fx_" are switched; other instances matching that
    // name keep their visibility.
    CollectChildrenByPartialName(found, L"fx_");
    for (const InstanceHandle& handle : found)
        if (Instance_Base* instance = InstanceOf(handle); instance && instance->type == INSTANCE_EFFECT)
            instance->SetVisible(effectsOn);
    found.clear();
    // Every instance whose name contains "video" is matched, whatever its type; pauseVideos then
    // finds the images with video sources inside it.
    CollectChildrenByPartialName(found, L"video");
    for (const InstanceHandle& handle : found)
        if (Instance_Base* instance = InstanceOf(handle))
        {
            pauseVideos(instance, !effectsOn, 0);
            // A stopped video still shows its frame: an effect that is off goes from view.
            instance->SetVisible(effectsOn);
        }
}

void ISpyBoard::OnGameEvent(const std::wstring& eventName, const std::wstring&)
{
    // A SETTINGS game event re-applies the effects flag; the event's value is ignored.
    if (eventName == L"SETTINGS")
        ApplyEffectSettings();
}

// ---- Registration.

void ISpyBoard::AddItem(ISpyItem* item)
{
    if (!item)
        return;
    // Null is ignored and duplicates are not checked: an item added twice appears twice in the
    // list and so in the groups.
    item->SetBoard(this);
    items.emplace_back(item);
}

void ISpyBoard::AddLetter(ISpyItem* letter)
{
    if (!letter)
        return;
    letter->SetBoard(this);
    letters.emplace_back(letter);
}

void ISpyBoard::AddPuzzleItem(PuzzleItem* item)
{
    if (!item)
        return;
    item->SetBoard(this);
    puzzleItems.emplace_back(item);
}

bool ISpyBoard::AddPerson(const std::wstring& path, const std::wstring& text)
{
    Instance_Movie* person = RObjectCast<Instance_Movie>(InstanceOf(FindChildByPath(path)));
    if (!person)
        return false;
    tooltips.AddControl(person->movieHandle, text);
    ApplyHitType(nullptr, person, HTT_NonAlpha);
    return true;
}

// Besides dropping the item, every expired entry is pruned from all lists. With a null item only
// the pruning happens and the tooltip is left alone.
void ISpyBoard::ForgetItem(const BaseItem* item)
{
    auto drop = [item](auto& list)
    {
        std::erase_if(list, [item](const auto& entry)
                      { return !entry.Get() || static_cast<const BaseItem*>(entry.Get()) == item; });
    };
    drop(items);
    drop(letters);
    drop(puzzleItems);
    // Groups that become empty are kept, so the indices stored in groupOrder still point at the
    // same groups.
    for (auto& group : groups)
        drop(group);
    if (item)
        tooltips.RemoveControl(item->handle);
}

std::vector<ISpyItem*> ISpyBoard::GetItems() const
{
    return liveEntries(items);
}

std::vector<ISpyItem*> ISpyBoard::GetLetters() const
{
    return liveEntries(letters);
}

std::vector<PuzzleItem*> ISpyBoard::GetPuzzleItems() const
{
    return liveEntries(puzzleItems);
}

// ---- Finds.

void ISpyBoard::OnLetterFound(ISpyItem* letter)
{
    const WeakPtr<Instance_Movie> self(this);
    // The letter is held weakly because the event's scripts may unload it; the signal is then
    // skipped.
    const WeakPtr<ISpyItem> found(letter);
    BoardScript::RaiseGameEvent("LetterFound", letter);
    if (!isLive(self))
        return;
    if (ISpyItem* still = found.Get())
        letterFoundEvent.Emit(still);
    if (!isLive(self))
        return;
    // A find ends the current streak of wrong clicks.
    wrongClickCount = 0;
    if (!AreAllLettersFound())
        return;
    BoardScript::RaiseGameEvent("AllLettersFound");
    if (isLive(self))
        allLettersFoundEvent.Emit();
}

void ISpyBoard::OnItemFound(ISpyItem* item)
{
    const WeakPtr<Instance_Movie> self(this);
    const WeakPtr<ISpyItem> found(item);
    BoardScript::RaiseGameEvent("ItemFound", item);
    if (!isLive(self))
        return;
    if (ISpyItem* still = found.Get())
        itemFoundEvent.Emit(still);
    if (isLive(self))
        wrongClickCount = 0;
}

void ISpyBoard::OnWordGuessed()
{
    const WeakPtr<Instance_Movie> self(this);
    // The loop runs over a copy, because OnFound scripts may change the letter list.
    for (const WeakPtr<ISpyItem>& entry : snapshot(letters))
    {
        ISpyItem* letter = entry.Get();
        if (!letter || letter->unloaded || letter->GetState() != ITEM_ACTIVE)
            continue;
        // The letter is marked found before OnFound runs, so the script already sees the new
        // state. If the board goes during the loop, WordGuessed is not raised.
        letter->SetState(ITEM_HIDDEN);
        if (letter->GetLuaTable().GetMethod("OnFound"))
            CallLuaFunction1(letter->GetLuaTable().GetState());
        if (!isLive(self))
            return;
    }
    BoardScript::RaiseGameEvent("WordGuessed");
}

// ---- Questions.

bool ISpyBoard::IsComplete() const
{
    // Any live active item keeps the level open; then the groups still waiting in the order are
    // checked.
    for (const WeakPtr<ISpyItem>& item : items)
        if (isLive(item) && item.Get()->GetState() == ITEM_ACTIVE)
            return false;
    // Groups in reserve that ActivateNextGroup would pass over do not hold the level open: the
    // last find must still be the one that completes it.
    for (const uint32_t index : groupOrder)
        if (index < groups.size() && hasSomethingToFind(groups[index]))
            return false;
    return true;
}

// Any live item that is not found counts, including disabled ones that ActivateNextGroup would
// make active. For example, a group holding one disabled item returns true.
bool ISpyBoard::hasSomethingToFind(const std::vector<WeakPtr<ISpyItem>>& group)
{
    return std::any_of(group.begin(), group.end(),
                       [](const WeakPtr<ISpyItem>& entry)
                       { return isLive(entry) && entry.Get()->GetState() != ITEM_HIDDEN; });
}

bool ISpyBoard::AreAllLettersFound() const
{
    for (const WeakPtr<ISpyItem>& letter : letters)
        if (isLive(letter) && letter.Get()->GetState() == ITEM_ACTIVE)
            return false;
    return true;
}

bool ISpyBoard::IsMoving()
{
    // The result is false when the script has no IsMoving method or the call fails; the single
    // argument is the board's table.
    if (!getOwnMethod("IsMoving"))
        return false;
    lua_State* lua = luaTable.GetState();
    if (!LuaPCall(lua, 1, 1))
        return false;
    const bool moving = lua_toboolean(lua, -1) != 0;
    lua_pop(lua, 1);
    return moving;
}

// ---- Empty clicks.

void ISpyBoard::OnMouseUp(InstanceHandle instance, uint32_t button)
{
    // Only the primary button released on the board itself, while the game clock is not paused,
    // counts.
    if (button != 0 || !instance.IsValid() || InstanceOf(instance) != static_cast<Instance_Base*>(this) ||
        IsGamePaused())
        return;
    // The release that ends a drag is heard by the board too when it falls off the item (which
    // follows the pointer only once a frame): it ends the drag, it is no click on empty scene.
    for (const WeakPtr<PuzzleItem>& entry : puzzleItems)
        if (isLive(entry) && entry.Get()->IsDragging())
            return;
    emptyClick();
}

void ISpyBoard::emptyClick()
{
    // Empty clicks count only in hidden-object mode while something is left to find.
    if (!hiddenObjectMode || IsComplete())
        return;
    HiddenObjectContext& services = *context;
    const WeakPtr<Instance_Movie> self(this);
    float localX = 0.0f, localY = 0.0f;
    GetLocalMousePosition(localX, localY);
    InstanceHandle made;
    SpawnParticleEffect(L"scav_wave", this, made, L"", localX, localY);
    const float width = ComputeWidth(false);
    // Pan runs from -0.5 at the left edge to 0.5 at the right; for example, x 768 on a width of
    // 1024 gives 0.25. A zero width or a non-finite result gives 0.
    float pan = width > 0.0f ? localX / width - 0.5f : 0.0f;
    if (!std::isfinite(pan))
        pan = 0.0f;
    services.PlaySound(L"empty_click", pan);

    const float window = BoardScript::QueryGameSettingFloat("RandomClicksTime", 0.0f);
    const int32_t limit = BoardScript::QueryGameSettingInt("RandomClicksCount", 0);
    // The board is checked again after the sound and the setting queries, before its members are
    // touched.
    if (!isLive(self))
        return;
    // The time window is measured from the first wrong click of the streak.
    if (wrongClickCount == 0)
        firstWrongClickTime = clockSeconds();
    ++wrongClickCount;
    // Both sides are widened to int64_t so the comparison never mixes signedness. For example,
    // with a limit of 3 and a window of 5 seconds, the third click within 5 seconds of the first
    // brings the penalty; a limit of 0 or less meets the count on every click.
    if (int64_t(wrongClickCount) < int64_t(limit))
        return;
    if (clockSeconds() - firstWrongClickTime > window)
        return;

    // The streak is cleared before the penalty, so the next penalty needs a full new streak.
    wrongClickCount = 0;
    // A busy cursor that is already counting down is left as it is, not extended.
    if (!(services.GetBusyCountdown() > 0.0f))
        services.StartBusyCursor(PenaltyBusySeconds);
    const int32_t penalty = BoardScript::QueryGameSettingInt("RandomClickPenalty", 0);
    if (lua_State* lua = LuaBinding::GetState())
    {
        // The stack top is saved and restored, so the stack is unchanged on every path. The call
        // made is svc.PlayerState's PenaltyScore with the penalty, using a duplicate of the table
        // for the method lookup.
        const int top = lua_gettop(lua);
        lua_getglobal(lua, "svc");
        if (lua_istable(lua, -1))
        {
            LuaGetFieldNoCall(lua, -1, "PlayerState");
            if (lua_istable(lua, -1))
            {
                lua_pushvalue(lua, -1);
                if (LuaFindMethodNoCall(lua, "PenaltyScore"))
                    LuaCallWithNumber(lua, double(penalty));
            }
        }
        lua_settop(lua, top);
    }
    if (!isLive(self))
        return;
    // The second effect is spawned at a fixed point in the board's own coordinates, not at the
    // pointer.
    SpawnParticleEffect(L"click_penalty_2", this, made, L"", 512.0f, 300.0f);
    BoardScript::RaiseGameEvent("WrongClick");
}

// ---- Cursor.

void ISpyBoard::UpdateCursor()
{
    HiddenObjectContext& services = *context;
    // Board input is off while the busy countdown runs.
    inputEnabled = !(services.GetBusyCountdown() > 0.0f);
    // The pointer in the board's space once, for the items placed directly on the board (nearly all
    // of them); the others ask the engine's pointer test themselves. No script runs in this walk.
    float localX = 0.0f, localY = 0.0f;
    const UserInterface* ui = UserInterface::Get();
    bool localValid = false;
    if (ui)
    {
        localX = float(ui->mouseX);
        localY = float(ui->mouseY);
        // If the conversion fails, localValid stays false and items placed directly on the board
        // count as not under the pointer.
        localValid = GlobalToLocal(localX, localY);
    }
    bool hover = false, grab = false, drag = false;
    for (const WeakPtr<PuzzleItem>& entry : puzzleItems)
    {
        PuzzleItem* item = entry.Get();
        if (!item || item->unloaded || item->GetState() != ITEM_ACTIVE)
            continue;
        const bool over =
            item->parent.Equals(movieHandle)
                ? localValid && item->HitTestPoint(localX, localY, true, false, nullptr).IsValid()
                : item->IsMouseOver();
        // An item being dragged never counts as a hover target itself; only other items under the
        // pointer set hover during a drag.
        if (item->IsDragging())
            drag = true;
        else if (over)
            hover = true;
        if (over && item->IsDragEnabled())
            grab = true;
    }
    // The order of priority is: dragging (CF_USE over another active item, else CF_DRAGGED), then
    // a draggable item under the pointer, then any active item under it, then the board's default.
    int32_t cursor = defaultCursor;
    if (drag)
        cursor = hover ? CF_USE : CF_DRAGGED;
    else if (grab)
        cursor = CF_DRAGGABLE;
    else if (hover)
        cursor = CF_CLICK;
    // The context ignores this choice while the busy cursor shows.
    services.SetCursorIdx(cursor);
}

// ---- Groups.

void ISpyBoard::BuildGroups()
{
    // Live items with a category are grouped in order of first appearance, and items without one
    // become single groups at the end. For example, A(fruit), B(none), C(tool), D(fruit) gives
    // {A,D}, {C}, {B}.
    groups.clear();
    std::vector<WeakPtr<ISpyItem>> rest;
    rest.reserve(items.size());
    for (const WeakPtr<ISpyItem>& entry : items)
        if (isLive(entry))
            rest.push_back(entry);
    size_t from = 0;
    while (true)
    {
        // The variable from is never reset: every entry before it has an empty category, and kept
        // preserves the order, so the position stays valid.
        while (from < rest.size() && rest[from].Get()->s_category.empty())
            ++from;
        if (from == rest.size())
            break;
        const std::wstring category = rest[from].Get()->s_category;
        std::vector<WeakPtr<ISpyItem>> group;
        std::vector<WeakPtr<ISpyItem>> kept;
        kept.reserve(rest.size());
        for (size_t i = 0; i < rest.size(); ++i)
            (i >= from && rest[i].Get()->s_category == category ? group : kept).push_back(rest[i]);
        groups.push_back(std::move(group));
        rest = std::move(kept);
    }
    for (WeakPtr<ISpyItem>& entry : rest)
        groups.push_back({std::move(entry)});
}

// groupOrder starts as 0..n-1 and is kept whole when count reaches n. Otherwise the part from the
// first group of size one onward is shuffled, and then only the first count entries are kept.
void ISpyBoard::ChooseGroups(uint32_t count)
{
    const size_t n = groups.size();
    size_t firstSingle = n;
    for (size_t i = 0; i < n; ++i)
        if (groups[i].size() == 1)
        {
            firstSingle = i;
            break;
        }
    groupOrder.resize(n);
    for (size_t i = 0; i < n; ++i)
        groupOrder[i] = uint32_t(i);
    if (count >= n)
        return;
    // Fisher-Yates over the runtime's rand, the way the library's random shuffle drew: seeding
    // rand gives the same choice again.
    for (size_t i = firstSingle + 1; i < n; ++i)
    {
        // j is drawn from firstSingle to i inclusive. For example, with firstSingle 2 and i 4, j
        // is one of 2, 3 or 4. Groups before the first single group never move.
        const size_t j = firstSingle + size_t(std::rand()) % (i - firstSingle + 1);
        std::swap(groupOrder[i], groupOrder[j]);
    }
    groupOrder.resize(count);
}

std::vector<ISpyItem*> ISpyBoard::GetGroup(int32_t index) const
{
    // A negative or out-of-range index gives an empty list.
    if (index < 0 || size_t(index) >= groups.size())
        return {};
    return liveEntries(groups[size_t(index)]);
}

int32_t ISpyBoard::ActivateNextGroup()
{
    while (!groupOrder.empty())
    {
        // Groups are taken from the back, so the last kept entry of the order is activated first.
        const uint32_t index = groupOrder.back();
        groupOrder.pop_back();
        if (index >= groups.size())
            continue; // never stored by LoadState; kept out all the same
        // A found item stays found: an item registered twice sits in two groups, and a group
        // chosen again or restored from a damaged save may hold found items. Bringing one back
        // would let it be found, and scored, twice. A group with nothing left to find (found or
        // gone items only) is passed over, or its entry would wait for it for ever.
        std::vector<ISpyItem*> members = liveEntries(groups[index]);
        std::erase_if(members, [](const ISpyItem* item) { return item->GetState() == ITEM_HIDDEN; });
        if (members.empty())
            continue;
        for (ISpyItem* item : members)
            item->SetState(ITEM_ACTIVE);
        // The result is the index of the group made active, or -1 once the order holds nothing
        // left to find.
        return int32_t(index);
    }
    return -1;
}

// ---- Saved state.

void ISpyBoard::SaveStateParts(std::wstring& boardName, std::vector<int32_t>& order,
                               std::vector<ItemState>& saved) const
{
    boardName = name;
    order.assign(groupOrder.begin(), groupOrder.end());
    saved.clear();
    auto add = [&saved](const BaseItem* item)
    {
        // Only active and found items are saved. When loading, any name not saved comes back as
        // ITEM_DISABLED.
        if (item->GetState() == ITEM_ACTIVE || item->GetState() == ITEM_HIDDEN)
            saved.emplace_back(item->name, item->GetState());
    };
    for (const ISpyItem* item : liveEntries(items))
        add(item);
    for (const ISpyItem* letter : liveEntries(letters))
        add(letter);
    for (const PuzzleItem* item : liveEntries(puzzleItems))
        add(item);
}

void ISpyBoard::LoadStateParts(const std::vector<int32_t>& order, const std::vector<ItemState>& saved)
{
    // The groups are rebuilt from the current items, so the saved indices refer to the current
    // grouping. Indices that are out of range or repeated are dropped and counted.
    BuildGroups();
    groupOrder.clear();
    std::vector<bool> taken(groups.size(), false);
    size_t dropped = 0;
    for (const int32_t index : order)
    {
        if (index < 0 || size_t(index) >= groups.size() || taken[size_t(index)])
        {
            ++dropped;
            continue;
        }
        taken[size_t(index)] = true;
        groupOrder.push_back(uint32_t(index));
    }
    if (dropped)
        LogGameLine(L"ISpyBoard " + name + L": " + std::to_wstring(dropped) +
                    L" saved group indices are outside the board's groups or repeated; dropped");

    // The first entry of each name that holds a state from 0 to 3; found by name, since a level
    // may have a thousand items.
    std::unordered_map<std::wstring, int32_t> byName;
    byName.reserve(saved.size());
    for (const ItemState& entry : saved)
        if (entry.m_state >= ITEM_DISABLED && entry.m_state <= ITEM_INVALID)
            byName.try_emplace(entry.m_name, entry.m_state);
    auto restore = [&byName](BaseItem* item)
    {
        const auto found = byName.find(item->name);
        // An item with no saved entry becomes disabled.
        item->SetState(found == byName.end() ? int32_t(ITEM_DISABLED) : found->second);
    };
    for (ISpyItem* item : liveEntries(items))
        restore(item);
    for (ISpyItem* letter : liveEntries(letters))
        restore(letter);
    for (PuzzleItem* item : liveEntries(puzzleItems))
        restore(item);
}

// ---- Tooltips and puzzle items.

void ISpyBoard::UpdateTooltip(BaseItem* item)
{
    if (!item)
        return;
    // Only active items keep a tooltip.
    if (item->GetState() != ITEM_ACTIVE)
    {
        tooltips.RemoveControl(item->handle);
        return;
    }
    // The key is TOOLTIP_ plus s_name, followed by _ and s_state when the script sets that field
    // as a string. For example, "vase" with the state "broken" gives TOOLTIP_vase_broken.
    std::wstring key = L"TOOLTIP_" + item->s_name;
    if (lua_State* lua = item->GetLuaTable().GetState(); lua && item->GetLuaTable().PushTable())
    {
        LuaGetFieldNoCall(lua, -1, "s_state");
        std::wstring extra;
        if (lua_type(lua, -1) == LUA_TSTRING)
            LuaGetWStringArg(lua, extra, lua_gettop(lua));
        // This pops the field and the item's table pushed above.
        lua_pop(lua, 2);
        if (!extra.empty())
            key += L"_" + extra;
    }
    const StringTable* strings = StringTable::GetKeyed();
    if (strings && strings->HasText(key))
        tooltips.AddControl(item->handle, strings->GetText(key));
    else
        tooltips.RemoveControl(item->handle); // a text of an earlier "s_state" must not stay
}

// This builds an array table of the other active puzzle items under the pointer, with keys 1, 2, …
// for those whose tables could be pushed.
void ISpyBoard::pushOthers(lua_State* lua, PuzzleItem* item)
{
    lua_newtable(lua);
    int key = 0;
    for (PuzzleItem* other : liveEntries(puzzleItems))
    {
        if (other == item || other->GetState() != ITEM_ACTIVE || !other->IsMouseOver())
            continue;
        if (BoardScript::PushInstanceTable(other))
            lua_rawseti(lua, -2, ++key);
    }
}

void ISpyBoard::OnItemPicked(PuzzleItem* item)
{
    if (!item)
        return;
    const WeakPtr<PuzzleItem> picked(item);
    if (getOwnMethod("OnPicked"))
    {
        lua_State* lua = luaTable.GetState();
        // A nil placeholder keeps the argument positions when the item has no table.
        if (!BoardScript::PushInstanceTable(item))
            lua_pushnil(lua);
        pushOthers(lua, item);
        // The three arguments are the board's table, the item, and the table of other items.
        LuaPCall(lua, 3, 0);
    }
    // The tooltip is hidden while the item is held; OnItemDropped restores it through
    // UpdateTooltip.
    if (PuzzleItem* still = picked.Get())
        tooltips.RemoveControl(still->handle);
}

bool ISpyBoard::OnItemDropped(PuzzleItem* item)
{
    if (!item)
        return false;
    const WeakPtr<PuzzleItem> dropped(item);
    const WeakPtr<Instance_Movie> self(this);
    bool accepted = false;
    if (getOwnMethod("OnDropped"))
    {
        lua_State* lua = luaTable.GetState();
        if (!BoardScript::PushInstanceTable(item))
            lua_pushnil(lua);
        pushOthers(lua, item);
        // The drop counts as rejected when the method is missing or the call fails.
        if (LuaPCall(lua, 3, 1))
        {
            accepted = lua_toboolean(lua, -1) != 0;
            lua_pop(lua, 1);
        }
    }
    if (isLive(self) && isLive(dropped))
        UpdateTooltip(dropped.Get());
    return accepted;
}

void ISpyBoard::RestoreDrawOrder(BaseItem* item)
{
    if (!item)
        return;
    const auto found = std::find(descendants.begin(), descendants.end(), item->handle);
    // An item not recorded at load is left where it is.
    if (found == descendants.end())
        return;
    // The nearest earlier recorded sibling: the entry just before may lie inside the previous
    // sibling's subtree, and an instance can only be placed among its own siblings.
    for (auto it = found; it != descendants.begin();)
    {
        --it;
        Instance_Base* before = InstanceOf(*it);
        if (before && before->parent.Equals(item->parent))
        {
            item->MoveInFrontOf(before);
            return;
        }
    }
    // With no earlier sibling recorded, the item goes to the back of its siblings.
    item->MoveToBack();
}
