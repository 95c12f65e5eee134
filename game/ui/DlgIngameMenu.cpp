// The in-game menu; see DlgIngameMenu.h.
#include "game/ui/DlgIngameMenu.h"

#include "engine/core/diagnostics/Logger.h"
#include "engine/scene/script/LuaBinding.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "engine/scene/widgets/Button.h"
#include "game/core/Core.h"

using namespace TarnEngine;

// Scripts see this class by its own name, with RegisterLua run for it.
TARN_IMPLEMENT_RINSTANCECLASS(DlgIngameMenu, Screen, RObjectFactory<DlgIngameMenu>, L"DlgIngameMenu",
                              &DlgIngameMenu::RegisterLua)

void DlgIngameMenu::RegisterLua(lua_State* state)
{
    // The script class inherits Screen's script class and is built under its own name.
    LuaClassDef def(state);
    def.AddParent(Screen::StaticScriptName());
    def.SetConstructor(&LuaConstruct<DlgIngameMenu>);
    def.Build(StaticScriptName());
}

void DlgIngameMenu::OnScreenLoaded()
{
    // Loading only logs; no children are looked up.
    if (ILogger* logger = ILogger::Get())
        logger->Log(LogGame, __FILE__, __LINE__, L"%s", std::wstring(L"in-game menu shown"));
}

void DlgIngameMenu::HandleButtonPressed(Button* button)
{
    if (!button)
        return;
    // Buttons are told apart by name; any other name does nothing and never reaches the base
    // screen.
    const std::wstring& pressed = button->name;
    if (pressed == L"cancelButton")
        Close(false);
    else if (pressed == L"btn_options" || pressed == L"btn_help")
    {
        // Over the menu, which stays open below.
        if (ScreenMgr* screens = ScreenMgr::Get())
            screens->OpenScreen(pressed == L"btn_options" ? L"dlg_options" : L"dlg_help", L"", true, true);
    }
    else if (pressed == L"btn_exit")
    {
        // Quit is requested before closing, and the menu closes even when there is no Core.
        if (Core* core = Core::Get())
            core->GetGameMgr().RequestQuit();
        Close(false);
    }
}
