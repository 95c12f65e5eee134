// A profile slot; see ProfileButton.h.
#include "game/ui/ProfileButton.h"

#include "engine/scene/display/text/Instance_Text.h"
#include "engine/scene/script/LuaBinding.h"
#include "game/ui/UIProfile.h"

using namespace TarnEngine;

// A button that stands for one profile slot. Once loaded it finds its "lbl_name" text child. A
// left-button release over it is passed to the owning UIProfile screen. Setting a name writes the
// name to that label and marks the slot as empty or occupied.
TARN_IMPLEMENT_RINSTANCECLASS(ProfileButton, Button, RObjectFactory<ProfileButton>, L"ProfileButton",
                              &ProfileButton::RegisterLua)

void ProfileButton::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    def.AddParent(Button::StaticScriptName());
    def.SetConstructor(&LuaConstruct<ProfileButton>);
    def.Build(StaticScriptName());
}

void ProfileButton::OnLoad(InstanceHandle instance)
{
    Button::OnLoad(instance);
    // OnLoad also runs for other instances. The label is looked up only when the instance loaded
    // is this button itself.
    if (IsSelf(instance))
        label = FindChildByPath(L"lbl_name");
}

void ProfileButton::OnMouseUp(InstanceHandle instance, uint32_t button)
{
    // Only button 0 counts, and only when released over the button. A release elsewhere after a
    // press inside does nothing.
    if (button != 0 || !HitTest(instance))
        return;
    if (UIProfile* screen = owner)
        screen->OnSlotClicked(this);
}

void ProfileButton::SetEnabled(bool enable)
{
    Component::SetEnabled(enable);
    // Input is switched on whichever flag is given.
    SetInputEnabled(true);
}

void ProfileButton::SetProfileName(const std::wstring& newName)
{
    auto* text = RObjectCast<Instance_Text>(InstanceOf(label));
    // Without the label nothing changes: neither the slot state nor the stored name.
    if (!text)
        return;
    slotState = newName.empty() ? SlotEmpty : SlotOccupied;
    profileName = newName;
    text->SetLiteralText(newName);
}
