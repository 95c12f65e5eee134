// The hidden-object area's part of the game's registration list: the classes of the board and its
// items and of the screen and its parts (screen, item list, recharging button, letter row, guess
// dialog, saved state), creatable by name; the script function "SetupHitType"; and the constants
// its scripts use, taken from its own enums: the item states ("ITEM_..."), the screen's modes
// ("MODE_...") and the game's cursor indices ("CF_...") that the boards' scripts choose from. Run
// before the script manager starts; calling it again changes nothing.
#pragma once

// The whole area: one call in the game's registration list.
void RegisterHiddenObject();
// The board and its items alone (a board driven on its own), with "SetupHitType" and the item and
// cursor constants.
void RegisterHiddenObjectBoardClasses();
