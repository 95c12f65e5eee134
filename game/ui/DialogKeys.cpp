// Keys on the game's dialogs; see DialogKeys.h.
#include "game/ui/DialogKeys.h"

#include "engine/scene/ui/Screen.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "engine/scene/widgets/Button.h"

using namespace TarnEngine;

// False when there is no screen manager.
bool DialogTakesKeys(const Screen& dialog)
{
    const ScreenMgr* screens = ScreenMgr::Get();
    return screens && screens->GetTopModalScreen() == &dialog && dialog.GetScreenState() == Screen::StateOpen;
}

bool PressAsClicked(Button* button)
{
    if (!button || !button->visible || !button->enabled)
        return false;
    button->SetState(2);
    // Setting the state first and then sending a mouse-up at the button's own hit area sends the
    // press down the same path a pointer click takes.
    button->OnMouseUp(button->GetHitArea(), 0);
    return true;
}
