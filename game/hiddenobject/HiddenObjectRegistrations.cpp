// Registrations of the hidden-object area; see HiddenObjectRegistrations.h.
#include "game/hiddenobject/HiddenObjectRegistrations.h"

#include "engine/scene/script/Preprocessor.h"
#include "engine/scene/script/ScriptRegistry.h"
#include "game/core/GameCursor.h"
#include "game/hiddenobject/DlgGuess.h"
#include "game/hiddenobject/HOScreen.h"
#include "game/hiddenobject/HUDLetters.h"
#include "game/hiddenobject/HUDList.h"
#include "game/hiddenobject/HUDListEntry.h"
#include "game/hiddenobject/ISpyBoard.h"
#include "game/hiddenobject/ISpyItem.h"
#include "game/hiddenobject/ISpyState.h"
#include "game/hiddenobject/ItemState.h"
#include "game/hiddenobject/PuzzleItem.h"
#include "game/hiddenobject/RechargableButton.h"

using namespace TarnEngine;

// The StaticClass calls run on every call, because an engine shutdown deletes class records. The
// script function and macros are published only once per process.
void RegisterHiddenObjectBoardClasses()
{
    // Class records are made whenever missing (an engine shutdown deletes them).
    BaseItem::StaticClass();
    ISpyItem::StaticClass();
    PuzzleItem::StaticClass();
    ISpyBoard::StaticClass();
    ItemState::StaticClass();

    // The flag lives for the whole process, so later calls only remake the class records.
    static bool published = false;
    if (published)
        return;
    published = true;
    // This makes SetupHitType callable by name from the board scripts.
    RegisterScriptFunction("SetupHitType", &SetupHitType);
    // Each pair maps a macro name to its item-state enum value. Each one is defined as an integer
    // system macro for the script preprocessor.
    for (auto [macro, value] :
         {std::pair{"ITEM_DISABLED", ITEM_DISABLED}, std::pair{"ITEM_ACTIVE", ITEM_ACTIVE},
          std::pair{"ITEM_HIDDEN", ITEM_HIDDEN}, std::pair{"ITEM_INVALID", ITEM_INVALID}})
        DefineSystemMacroInt(macro, value);
    // Every value is cast to int32_t so that all pairs in the braced list have one type; the
    // initializer list can only be deduced that way.
    for (auto [macro, value] :
         {std::pair{"CF_DEFAULT", int32_t(CF_DEFAULT)}, std::pair{"CF_DRAGGABLE", int32_t(CF_DRAGGABLE)},
          std::pair{"CF_DRAGGED", int32_t(CF_DRAGGED)}, std::pair{"CF_USE", int32_t(CF_USE)},
          std::pair{"CF_NOUSE", int32_t(CF_NOUSE)}, std::pair{"CF_CLICK", int32_t(CF_CLICK)},
          std::pair{"CF_CLOCK", int32_t(CF_CLOCK)}, std::pair{"CF_FREEZE", int32_t(CF_FREEZE)},
          std::pair{"CF_MAXID", int32_t(CF_MAXID)}})
        DefineSystemMacroInt(macro, value);
}

// The board part is registered first, so the whole area also gets the board classes, SetupHitType
// and the item and cursor constants. Its own flag is separate from the board part's flag.
void RegisterHiddenObject()
{
    RegisterHiddenObjectBoardClasses();
    RechargableButton::StaticClass();
    HUDListEntry::StaticClass();
    HUDList::StaticClass();
    HUDLetters::StaticClass();
    DlgGuess::StaticClass();
    HOScreen::StaticClass();
    ISpyState::StaticClass();

    static bool published = false;
    if (published)
        return;
    published = true;
    // The screen's mode enum values are cast to int32_t for the same single-type list.
    for (auto [macro, value] : {std::pair{"MODE_INVALID", int32_t(HOScreen::MODE_INVALID)},
                                std::pair{"MODE_HO", int32_t(HOScreen::MODE_HO)},
                                std::pair{"MODE_PUZZLE", int32_t(HOScreen::MODE_PUZZLE)}})
        DefineSystemMacroInt(macro, value);
}
