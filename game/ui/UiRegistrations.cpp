// The screens' registrations; see UiRegistrations.h.
#include "game/ui/UiRegistrations.h"

#include "game/ui/CreditsPad.h"
#include "game/ui/DlgCredits.h"
#include "game/ui/DlgHelp.h"
#include "game/ui/DlgIngameMenu.h"
#include "game/ui/HintManager.h"
#include "game/ui/HintPopup.h"
#include "game/ui/HintTracker.h"
#include "game/ui/LuaScreen.h"
#include "game/ui/ProfileButton.h"
#include "game/ui/UIMessageBox.h"
#include "game/ui/UINewProfile.h"
#include "game/ui/UIOptions.h"
#include "game/ui/UIProfile.h"
#include "game/ui/UISpeechParams.h"
#include "game/ui/WarpedText.h"

// The function takes nothing and returns nothing; all its work lands in engine-wide tables.
void RegisterUi()
{
    // Each StaticClass call is made only for its effect, and its result is dropped. Fourteen
    // classes are listed, from the message box to the script-driven screen.
    UIMessageBox::StaticClass();
    HintPopup::StaticClass();
    DlgHelp::StaticClass();
    HintTracker::StaticClass();
    WarpedText::StaticClass();
    CreditsPad::StaticClass();
    DlgCredits::StaticClass();
    UISpeechParams::StaticClass();
    UIOptions::StaticClass();
    ProfileButton::StaticClass();
    UIProfile::StaticClass();
    UINewProfile::StaticClass();
    DlgIngameMenu::StaticClass();
    LuaScreen::StaticClass();
    // Each once; the message box also becomes the way the game's questions are shown.
    RegisterMessageBoxScript();
    // The two script registrations come after every class record above has been made.
    RegisterHintScript();
}
