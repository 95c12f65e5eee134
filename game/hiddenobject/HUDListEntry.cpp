// One line of the item list; see HUDListEntry.h.
#include "game/hiddenobject/HUDListEntry.h"

#include "engine/scene/display/text/Instance_Text.h"
#include "engine/scene/effects/Instance_Effect.h"
#include "engine/scene/script/LuaBinding.h"
#include "game/hiddenobject/BoardScript.h"
#include "game/hiddenobject/HUDList.h"
#include "game/hiddenobject/ISpyBoard.h"
#include "game/hiddenobject/ISpyItem.h"
#include "game/hiddenobject/SceneBlur.h"

#include <algorithm>
#include <cwchar>

using namespace TarnEngine;

TARN_IMPLEMENT_RINSTANCECLASS(HUDListEntry, Instance_Movie, RObjectFactory<HUDListEntry>, L"HUDListEntry",
                              &HUDListEntry::RegisterLua)

namespace
{

// Null for an empty handle, an unloaded instance or one not of type T.
template <class T = Instance_Movie> T* instanceOf(const InstanceHandle& handle)
{
    Instance_Base* instance = InstanceOf(handle);
    return instance && !instance->unloaded ? RObjectCast<T>(instance) : nullptr;
}

void setVisible(const InstanceHandle& handle, bool on)
{
    if (Instance_Base* instance = instanceOf<Instance_Base>(handle))
        instance->SetVisible(on);
}

// Script-callable: moves the entry on to its next group; a call whose self is not a HUDListEntry
// does nothing.
int onLineAppeared(lua_State* state)
{
    if (HUDListEntry* self = GetLuaSelf<HUDListEntry>(state))
        self->NextGroup();
    return 0;
}

// Script-callable after the dissolve: the refresh shows the new group, then the script's "Appear"
// runs if the entry survived the refresh and defines it.
int onDissolved(lua_State* state)
{
    HUDListEntry* self = GetLuaSelf<HUDListEntry>(state);
    if (!self)
        return 0;
    const WeakPtr<LuaObjectBase> alive(self);
    self->Refresh();
    if (alive.IsAlive() && self->GetLuaTable().GetMethod("Appear"))
        CallLuaFunction1(self->GetLuaTable().GetState());
    return 0;
}

} // namespace

void HUDListEntry::Initialize(const std::wstring& instanceName)
{
    Instance_Movie::Initialize(instanceName);
    SetEventHandler(this);
    owner.Release();
    // Group -1 is no group: GetItems is empty and the entry shows no name.
    group = -1;
}

HUDList* HUDListEntry::GetOwner() const
{
    Instance_Movie* list = owner.Get();
    return list && !list->unloaded ? RObjectCast<HUDList>(list) : nullptr;
}

void HUDListEntry::SetOwner(HUDList* list)
{
    owner = WeakPtr<Instance_Movie>(list);
}

// Runs the named script method if it exists and reports whether this entry is still alive and
// loaded afterwards, so callers stop when the script removed it.
bool HUDListEntry::callOwn(const char* function)
{
    const WeakPtr<LuaObjectBase> alive(this);
    if (luaTable.GetMethod(function))
        CallLuaFunction1(luaTable.GetState());
    return alive.IsAlive() && !unloaded;
}

void HUDListEntry::OnLoad(InstanceHandle instance)
{
    if (InstanceOf(instance) != static_cast<Instance_Base*>(this))
        return;
    // Child handles are looked up once at load; a missing child leaves an empty handle that every
    // later use skips.
    itemName = AsText(FindChildByPath(L"item_name"));
    line0 = AsMovie(FindChildByPath(L"line_0"));
    underline = AsMovie(FindChildByPath(L"underline"));
    bkg = AsMovie(FindChildByPath(L"bkg"));
    setVisible(line0, false);
    for (const InstanceHandle* part : {&underline, &line0, &bkg})
        SceneBlur::FitWidth(instanceOf<Instance_Base>(*part), 1.0f);
}

std::vector<ISpyItem*> HUDListEntry::GetItems() const
{
    const HUDList* list = GetOwner();
    const ISpyBoard* board = list ? list->GetBoard() : nullptr;
    return board ? board->GetGroup(group) : std::vector<ISpyItem*>();
}

bool HUDListEntry::HasActiveItem() const
{
    const std::vector<ISpyItem*> items = GetItems();
    return std::any_of(items.begin(), items.end(),
                       [](const ISpyItem* item) { return item->GetState() == ITEM_ACTIVE; });
}

// Done means a non-empty group with no ITEM_ACTIVE item; an empty group is never done.
bool HUDListEntry::IsDone() const
{
    const std::vector<ISpyItem*> items = GetItems();
    return !items.empty() &&
           std::none_of(items.begin(), items.end(),
                        [](const ISpyItem* item) { return item->GetState() == ITEM_ACTIVE; });
}

// No item is ITEM_ACTIVE or ITEM_HIDDEN; like IsDone, an empty group never counts.
bool HUDListEntry::IsUnfindable() const
{
    const std::vector<ISpyItem*> items = GetItems();
    return !items.empty() &&
           std::none_of(items.begin(), items.end(),
                        [](const ISpyItem* item)
                        { return item->GetState() == ITEM_ACTIVE || item->GetState() == ITEM_HIDDEN; });
}

void HUDListEntry::setNameColour(uint32_t colour)
{
    if (Instance_Base* text = instanceOf<Instance_Base>(itemName))
        text->SetColor(colour);
}

void HUDListEntry::Refresh()
{
    const std::vector<ISpyItem*> items = GetItems();
    const bool done =
        !items.empty() && std::none_of(items.begin(), items.end(),
                                       [](const ISpyItem* item) { return item->GetState() == ITEM_ACTIVE; });
    setVisible(line0, done);
    setVisible(underline, false);
    // The name hides when the entry has no group.
    setVisible(itemName, !items.empty());
    auto* text = instanceOf<Instance_Text>(itemName);
    if (items.empty() || !text)
        return;
    text->SetColor(ColourNormal);
    std::wstring caption;
    // One item shows its name; several show the category with the count still active, e.g. "Keys
    // (2)" when two of three remain.
    if (items.size() == 1)
    {
        caption = items.front()->s_name;
    }
    else
    {
        const auto active = std::count_if(
            items.begin(), items.end(), [](const ISpyItem* item) { return item->GetState() == ITEM_ACTIVE; });
        caption = items.front()->s_category + L" (" + std::to_wstring(active) + L")";
    }
    // The caption is centred on the entry's origin: a width of 120 gives left -60.
    const int32_t width = std::max(0, text->MeasureText(caption).width);
    text->SetWidth(width);
    text->Relayout();
    const float left = -float(width) * 0.5f;
    text->SetX(left);
    if (Instance_Base* back = instanceOf<Instance_Base>(bkg))
        back->SetX(left);
    text->SetText(caption);
    SceneBlur::FitWidth(instanceOf<Instance_Base>(underline), float(width));
    // The line is 20 wider than the caption, 140 for a caption of 120.
    SceneBlur::FitWidth(instanceOf<Instance_Base>(line0), float(width) + 20.0f);
    SceneBlur::FitWidth(instanceOf<Instance_Base>(bkg), float(width));
}

void HUDListEntry::NextGroup()
{
    HUDList* list = GetOwner();
    ISpyBoard* board = list ? list->GetBoard() : nullptr;
    const int32_t next = board ? board->ActivateNextGroup() : -1;
    // With no group left in reserve the entry keeps its group and is only refreshed.
    if (next < 0)
    {
        Refresh();
        return;
    }
    group = next;
    // The script's dissolve animation follows; the new caption is drawn when the script calls
    // OnDissolved.
    callOwn("Dissolve");
}

bool HUDListEntry::IsOnScreen() const
{
    for (ISpyItem* item : GetItems())
    {
        float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
        item->GetBounds(left, top, right, bottom, true);
        // Every item must overlap the 1024 by 768 area and be more than 10 wide and tall; one
        // failing item puts the entry off screen, and an empty group counts as on screen.
        if (!(left <= 1024.0f && right >= 0.0f && top <= 768.0f && bottom >= 0.0f && right - left > 10.0f &&
              bottom - top > 10.0f))
            return false;
    }
    return true;
}

bool HUDListEntry::IsHintable() const
{
    if (!HasActiveItem())
        return false;
    const HUDList* list = GetOwner();
    ISpyBoard* board = list ? list->GetBoard() : nullptr;
    // With active items, the entry is hintable when the board is still, or when it moves and all
    // its items are on screen.
    return !(board && board->IsMoving()) || IsOnScreen();
}

void HUDListEntry::SetHintHighlight(bool on, bool moving)
{
    if (!HasActiveItem())
        return;
    // While the board moves, an off-screen entry gets no underline and its name drops to half
    // opacity while the selection is on.
    const bool ok = moving ? IsOnScreen() : true;
    setVisible(underline, on && ok);
    const uint32_t colour = on ? ColourOffered : ColourNormal;
    if (Instance_Base* line = instanceOf<Instance_Base>(underline))
        line->SetColor(colour);
    setNameColour(colour);
    if (Instance_Base* text = instanceOf<Instance_Base>(itemName))
        text->SetOpacity(on && !ok ? 0.5f : 1.0f);
}

// Hints only the first active item: its script OnHint runs and HintUsed is raised; false when no
// item is active.
bool HUDListEntry::HintEntry()
{
    for (ISpyItem* item : GetItems())
    {
        if (item->GetState() != ITEM_ACTIVE)
            continue;
        if (item->GetLuaTable().GetMethod("OnHint"))
            CallLuaFunction1(item->GetLuaTable().GetState());
        BoardScript::RaiseGameEvent("HintUsed");
        return true;
    }
    return false;
}

// Offered means the underline is showing, which only SetHintHighlight turns on.
bool HUDListEntry::IsOffered() const
{
    const Instance_Base* line = instanceOf<Instance_Base>(underline);
    return line && line->visible;
}

void HUDListEntry::OnItemFound(ISpyItem* item)
{
    // Every find ends this entry's highlighting, whether or not the item is in its group.
    SetHintHighlight(false, false);
    const std::vector<ISpyItem*> items = GetItems();
    if (std::find(items.begin(), items.end(), item) == items.end())
        return;
    const WeakPtr<LuaObjectBase> alive(this);
    // An unfinished group only updates its caption; a finished one shows its line and hands over
    // to the script's OnItemFound.
    if (!IsDone())
    {
        Refresh();
    }
    else
    {
        setVisible(line0, true);
        if (!callOwn("OnItemFound"))
            return;
    }
    if (!alive.IsAlive() || unloaded)
        return;
    InstanceHandle effect;
    // The find effect is spawned at half the entry's height.
    SpawnParticleEffect(L"find_Item_UI", this, effect, L"", 0.0f, ComputeHeight(false) * 0.5f);
}

void HUDListEntry::OnMouseDown(InstanceHandle, uint32_t)
{
    // A pick while the game is paused would spend the hint with the game clock standing.
    if (!IsOffered() || ISpyBoard::IsGamePaused())
        return;
    HUDList* list = GetOwner();
    const WeakPtr<LuaObjectBase> alive(this);
    // HintEntry runs item scripts, which may remove the list or this entry; the list is fetched
    // again afterwards.
    const WeakPtr<Instance_Movie> listAlive(list);
    const bool hinted = HintEntry();
    list = listAlive.Get() ? RObjectCast<HUDList>(listAlive.Get()) : nullptr;
    if (hinted)
    {
        // Switching the selection off hints nothing, so the hint is spent once.
        if (list)
            list->SetHintSelection(false);
        return;
    }
    // Nothing to hint after all: the whole hint is cancelled, so the hint button is usable again.
    if (!list || !list->CancelSelection())
        BoardScript::RaiseGameEvent("HintCancelled");
}

void HUDListEntry::OnMouseEnter(InstanceHandle)
{
    // Hover colours change only while the entry is offered.
    if (GetItems().empty() || !IsOffered())
        return;
    if (Instance_Base* line = instanceOf<Instance_Base>(underline))
        line->SetColor(ColourOver);
    setNameColour(ColourOver);
}

void HUDListEntry::OnMouseLeave(InstanceHandle)
{
    if (GetItems().empty() || !IsOffered())
        return;
    if (Instance_Base* line = instanceOf<Instance_Base>(underline))
        line->SetColor(ColourOffered);
    setNameColour(ColourOffered);
}

void HUDListEntry::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    def.AddParent(Instance_Movie::StaticScriptName());
    // Exposes the two callbacks that the entry's script calls after its line and dissolve
    // animations.
    def.AddMethod("OnLineAppeared", &onLineAppeared);
    def.AddMethod("OnDissolved", &onDissolved);
    def.SetConstructor(&LuaConstruct<HUDListEntry>);
    def.Build(StaticScriptName());
}
