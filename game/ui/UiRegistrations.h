// The screens' part of the game's registration list: the class records of the message box, the
// hints and help, the credits, the player's own screens (options, speech settings, profile choice
// and creation, the in-game menu, script-driven screens), so that definitions and scripts can name
// them; the script functions "MsgBox" and "ShowHintPopup"; the constants "MB_LEFT", "MB_CENTER"
// and "MB_RIGHT"; and the message box as the way the game's questions are shown. One line in the
// game's registration list.
#pragma once

// The class records every time (an engine shutdown deletes them); functions and constants once.
void RegisterUi();
