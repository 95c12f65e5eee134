// A digit roller; see OctaneAnimController.h.
#include "game/minigames/OctaneAnimController.h"

#include "engine/scene/display/text/Instance_Text.h"
#include "engine/scene/script/LuaBinding.h"
#include "game/minigames/OctaneBoard.h"

using namespace TarnEngine;

TARN_IMPLEMENT_RINSTANCECLASS(OctaneAnimController, Container, RObjectFactory<OctaneAnimController>,
                              L"OctaneAnimController", &OctaneAnimController::RegisterLua)

void OctaneAnimController::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    def.AddParent(Container::StaticScriptName());
    def.SetConstructor(&LuaConstruct<OctaneAnimController>);
    def.Build(StaticScriptName());
}

void OctaneAnimController::findLabels()
{
    // Labels are cached as handles; the search runs again only while either handle is invalid.
    if (upper.IsValid() && lower.IsValid())
        return;
    // Both labels live under the child movie "digits"; without it the handles stay as they were,
    // and the getters return null.
    Instance_Movie* digits = ChildMovie(L"digits");
    if (!digits)
        return;
    upper = AsText(digits->FindChildByPath(L"lbl_up"));
    lower = AsText(digits->FindChildByPath(L"lbl_down"));
}

Instance_Text* OctaneAnimController::GetUpper()
{
    findLabels();
    // The handle is resolved on every call, so a label deleted since the search gives null, not a
    // dangling pointer.
    return RObjectCast<Instance_Text>(InstanceOf(upper));
}

Instance_Text* OctaneAnimController::GetLower()
{
    findLabels();
    return RObjectCast<Instance_Text>(InstanceOf(lower));
}

void OctaneAnimController::OnLoad(InstanceHandle instance)
{
    Container::OnLoad(instance);
    // Only the controller's own load searches for labels; loads of its children just pass through
    // Container.
    if (IsSelf(instance))
        findLabels();
}

void OctaneAnimController::ShowValue(int32_t value)
{
    // Both labels get the same text, so the roller shows the value whichever label is on view.
    const std::wstring text = std::to_wstring(value);
    if (Instance_Text* label = GetUpper())
        label->SetText(text);
    if (Instance_Text* label = GetLower())
        label->SetText(text);
}

void OctaneAnimController::SetDigitColour(uint32_t colour)
{
    if (Instance_Text* label = GetUpper())
        label->SetColor(colour);
    if (Instance_Text* label = GetLower())
        label->SetColor(colour);
}

bool OctaneAnimController::Roll(int32_t value, bool up)
{
    Instance_Text* top = GetUpper();
    Instance_Text* bottom = GetLower();
    // The roll is refused, returning false, while a roll is running or either label is missing.
    if (IsRolling() || !top || !bottom)
        return false;
    GotoLabel(up ? L"up" : L"down");
    (up ? bottom : top)->SetText(std::to_wstring(value));
    SetPlaying(true);
    return true;
}

void OctaneAnimController::OnTimelineStop(InstanceHandle instance)
{
    // The board is told first; the labels are synced after it.
    if (!IsSelf(instance) || !board)
        return;
    board->OnRollStopped(*this);
    Instance_Text* top = GetUpper();
    Instance_Text* bottom = GetLower();
    if (!top || !bottom)
        return;
    // The frames > 0 guard keeps frames - 1 from wrapping to a huge unsigned value. A stop on the
    // last frame copies the upper text down, and any other stop copies the lower text up, so both
    // labels agree before the next roll.
    const uint32_t frames = GetNumFrames();
    if (frames > 0 && requestedFrame == frames - 1)
        bottom->SetText(top->text);
    else
        top->SetText(bottom->text);
}
