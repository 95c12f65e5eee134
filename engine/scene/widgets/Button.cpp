// Push buttons; see Button.h.
#include "engine/scene/widgets/Button.h"

#include "engine/scene/ui/Screen.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "engine/scene/ui/UserInterface.h"
#include "engine/scene/widgets/Container.h"

namespace TarnEngine
{

TARN_IMPLEMENT_RINSTANCECLASS(Button, Component, RObjectFactory<Button>, L"Button", &Button::RegisterLua)

void Button::Initialize(const std::wstring& instanceName)
{
    // The button handles its own events; role flags and listener start cleared until load and
    // registration.
    InitializeOwnHandler(instanceName);
    listener = nullptr;
    isOkButton = isCancelButton = false;
}

void Button::OnRegistered(Container& container)
{
    // A listener already set is kept; otherwise the container's override wins over the container
    // itself.
    if (!listener)
        listener = container.buttonListenerOverride ? container.buttonListenerOverride
                                                    : static_cast<ButtonListener*>(&container);
}

void Button::OnLoad(InstanceHandle instance)
{
    if (!IsSelf(instance))
        return;
    LoadComponent();
    isOkButton = name == L"okButton";
    isCancelButton = name == L"cancelButton";
    // The okButton and cancelButton names make the button a global handler, so key messages reach
    // OnKeyDown without the pointer over it.
    if (isOkButton || isCancelButton)
        if (UserInterface* ui = UserInterface::Get())
            ui->AddGlobalHandler(movieHandle);
}

void Button::OnKeyDown(InstanceHandle instance, uint32_t key)
{
    if ((key != KeyEscape || !isCancelButton) && (key != KeyEnter || !isOkButton))
        return;
    const ScreenMgr* screens = ScreenMgr::Get();
    Container* parentContainer = GetParentContainer();
    // Keys act only while the button's own container is the top modal screen.
    if (!screens || !parentContainer || screens->GetTopModalScreen() != parentContainer)
        return;
    // A disabled button ignores the keys; it must not even show the pressed look.
    if (!enabled || !HitTest(instance))
        return;
    // The pressed state is what OnMouseUp requires, so a key press goes through the same click
    // path as a mouse release of button 0.
    SetState(2);
    OnMouseUp(instance, 0);
}

void Button::OnMouseDown(InstanceHandle instance, uint32_t button)
{
    // A press counts only from the over state, which OnMouseEnter sets.
    if (enabled && button == 0 && HitTest(instance) && state == 1)
        SetState(2);
}

void Button::OnMouseEnter(InstanceHandle instance)
{
    if (!enabled || !HitTest(instance))
        return;
    // Coming back over it while still pressed keeps the pressed look, so the release there is
    // still a click.
    if (state != 2)
        SetState(1);
    PlayEventSound(L"bttn_mouseover");
}

void Button::OnMouseLeave(InstanceHandle instance)
{
    if (enabled && HitTest(instance) && state == 1)
        SetState(0);
}

void Button::OnMouseUp(InstanceHandle instance, uint32_t button)
{
    if (!enabled || button != 0 || !HitTest(instance) || state != 2)
        return;
    PlayEventSound(L"bttn_click");
    SetState(1);
    // The listener may delete the button, so the script event is raised only while it lives.
    const WeakPtr<LuaObjectBase> alive(this);
    if (listener)
        listener->HandleButtonPressed(this);
    if (alive.IsAlive())
        callEvent("OnButtonClick");
}

void Button::OnMouseUpOutside(InstanceHandle, uint32_t button)
{
    // Released away from it after leaving: the press is dropped.
    if (enabled && button == 0)
        SetState(0);
}

void Button::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    def.AddParent(Component::StaticScriptName());
    def.SetConstructor(&LuaConstruct<Button>);
    def.Build(StaticScriptName());
}

} // namespace TarnEngine
