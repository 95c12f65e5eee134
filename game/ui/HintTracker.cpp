// Tooltips of watched controls; see HintTracker.h.
#include "game/ui/HintTracker.h"

#include "engine/scene/display/movie/Instance_Movie.h"
#include "engine/scene/script/LuaBinding.h"
#include "engine/scene/ui/Screen.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "engine/scene/ui/UserInterface.h"
#include "game/ui/HintManager.h"

#include <algorithm>

using namespace TarnEngine;

TARN_IMPLEMENT_RINSTANCECLASS(HintTracker, LuaBaseClass, RObjectFactory<HintTracker>, L"HintTracker",
                              &HintTracker::RegisterLua)

namespace
{

// The instance behind a handle of the live user interface's table, or null.
Instance_Base* liveInstance(const InstanceHandle& handle)
{
    const UserInterface* ui = UserInterface::Get();
    if (!ui || handle.table != &ui->instanceTable)
        return nullptr;
    return InstanceOf(handle);
}

// Whether a modal screen lies over the control: the top modal screen is neither the control nor
// one of its ancestors. The pointer then rests on that screen's backdrop, not on the control.
bool underModalScreen(const Instance_Base& control, const Screen* topModal)
{
    if (!topModal)
        return false;
    const Instance_Base* node = &control;
    for (int depth = 0; node && depth < Instance_Base::MaxTreeDepth; ++depth)
    {
        if (node == topModal)
            return false;
        node = InstanceOf(node->parent);
    }
    return true;
}

const Screen* topModalScreen()
{
    const ScreenMgr* screens = ScreenMgr::Get();
    return screens ? screens->GetTopModalScreen() : nullptr;
}

// Hit tests of controls at the pointer of one update, each with the result of
// control.HitTestAtGlobal(x, y, false, false, nullptr). That call brings the pointer into the
// parent's space through the inverse of every ancestor's matrix, and the controls of a list mostly
// share their parent (a board's pieces, a screen's buttons): testing them one after another
// inverted the same matrices again for every control, most of the walk's time. So each parent's
// answer is worked out once and kept for the rest of the update. Nothing outlives the update:
// a control or an ancestor may move, turn or scale before the next one.
class PointerInParents
{
public:
    PointerInParents(float x, float y) : x(x), y(y) {}

    bool Hits(Instance_Base& control)
    {
        float px = x, py = y;
        if (Instance_Base* up = InstanceOf(control.parent))
        {
            const Known& known = inParent(*up);
            if (!known.reached)
                return false;
            px = known.x;
            py = known.y;
            // As HitTestAtGlobal: the parent's mark may be left from another pass.
            up->inHitList = false;
        }
        return control.HitTestPoint(px, py, false, false, nullptr).IsValid();
    }

private:
    struct Known
    {
        const Instance_Base* parent = nullptr;
        // False when the parent or an ancestor cannot be inverted: nothing below it is hit.
        bool reached = false;
        float x = 0.0f, y = 0.0f;
    };
    // A few parents cover nearly every list; more take turns in the slots.
    static constexpr size_t kSlots = 4;

    const Known& inParent(Instance_Base& parent)
    {
        for (size_t i = 0; i < used; ++i)
            if (known[i].parent == &parent)
                return known[i];
        Known& slot = known[next];
        next = (next + 1) % kSlots;
        if (used < kSlots)
            ++used;
        slot.parent = &parent;
        slot.x = x;
        slot.y = y;
        slot.reached = parent.GlobalToLocal(slot.x, slot.y);
        return slot;
    }

    const float x, y;
    Known known[kSlots];
    size_t used = 0, next = 0;
};

// A text argument: a string (UTF-8) or nil, which is the empty text.
bool readText(lua_State* state, int index, std::wstring& out)
{
    const int kind = lua_type(state, index);
    if (kind != LUA_TSTRING && kind != LUA_TNIL)
        return false;
    return LuaGetWStringArg(state, out, index) == 1;
}

int luaUpdate(lua_State* state)
{
    if (HintTracker* self = GetLuaSelf<HintTracker>(state))
        self->Update();
    return 0;
}

int luaAddControl(lua_State* state)
{
    HintTracker* self = GetLuaSelf<HintTracker>(state);
    Instance_Base* control = LuaGetObjectArg<Instance_Base>(state, 2);
    std::wstring text;
    if (self && control && lua_gettop(state) >= 3 && readText(state, 3, text))
        self->AddControl(control, text);
    return 0;
}

int luaRemoveControl(lua_State* state)
{
    HintTracker* self = GetLuaSelf<HintTracker>(state);
    if (Instance_Base* control = LuaGetObjectArg<Instance_Base>(state, 2); self && control)
        self->RemoveControl(control);
    return 0;
}

} // namespace

HintTracker::HintTracker() = default;

HintTracker::~HintTracker()
{
    // The controls go with their owner (a screen, a board): a hint about one of them must not stay
    // over whatever comes next.
    if (HintManager* hints = HintManager::Get(); hints && shownHint != -1)
        hints->RemoveHint(shownHint);
}

void HintTracker::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    def.AddParent(LuaBaseClass::StaticScriptName());
    def.AddMethod("Update", &luaUpdate);
    def.AddMethod("AddControl", &luaAddControl);
    def.AddMethod("RemoveControl", &luaRemoveControl);
    def.SetConstructor(&LuaConstruct<HintTracker>);
    def.Build(StaticScriptName());
}

void HintTracker::AddControl(const InstanceHandle& control, const std::wstring& text)
{
    RemoveControl(control);
    if (liveInstance(control))
        controls.emplace_back(control, text);
}

void HintTracker::AddControl(RObject* object, const std::wstring& text)
{
    auto* instance = RObjectCast<Instance_Base>(object);
    if (!instance)
        return;
    const InstanceHandle movie = AsMovie(instance->handle);
    if (movie.IsValid())
        AddControl(movie, text);
}

void HintTracker::RemoveControl(const InstanceHandle& control)
{
    const auto found = std::find_if(controls.begin(), controls.end(),
                                    [&](const auto& entry) { return entry.first.Equals(control); });
    if (found != controls.end())
        controls.erase(found);
}

void HintTracker::RemoveControl(RObject* object)
{
    if (auto* instance = RObjectCast<Instance_Base>(object))
        RemoveControl(AsMovie(instance->handle));
}

void HintTracker::Update()
{
    const UserInterface* ui = UserInterface::Get();
    if (!ui)
        return;
    const float mx = float(ui->mouseX);
    const float my = float(ui->mouseY);
    if (currentControl.serial != 0)
    {
        Instance_Base* control = liveInstance(currentControl);
        if (!control)
        {
            // Deleted by other code: it counts as not under the mouse and leaves the list, and the
            // hint shown about it goes with it.
            if (countdown == 0 && shownHint != -1)
                if (HintManager* hints = HintManager::Get())
                    hints->RemoveHint(shownHint);
            RemoveControl(currentControl);
            currentControl = {};
            countdown = 0;
            return;
        }
        if (!control->HitTestAtGlobal(mx, my, false, false, nullptr).IsValid() ||
            underModalScreen(*control, topModalScreen()))
        {
            // A hint already shown stays until its lifetime ends.
            currentControl = {};
            countdown = 0;
            return;
        }
        if (countdown > 0 && --countdown == 0)
            if (HintManager* hints = HintManager::Get())
            {
                hints->RemoveHint(shownHint);
                shownHint = hints->AddHint(currentText.c_str(), HintLifetime);
            }
        return;
    }
    // Walked once per frame while the mouse rests on none: the user interface, the top modal screen
    // and the pointer in each parent's space are looked up once.
    const HandleTable* liveTable = &ui->instanceTable;
    const Screen* topModal = topModalScreen();
    PointerInParents pointer(mx, my);
    for (size_t i = 0; i < controls.size();)
    {
        const InstanceHandle& handle = controls[i].first;
        Instance_Base* control = handle.table == liveTable ? InstanceOf(handle) : nullptr;
        if (!control)
        {
            controls.erase(controls.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (control->opacity > 0.0f && pointer.Hits(*control) && !underModalScreen(*control, topModal))
        {
            currentControl = controls[i].first;
            currentText = controls[i].second;
            countdown = RestUpdates;
            return;
        }
        ++i;
    }
}
