// The game's registrations: the classes that definitions and scripts create
// by name, the game modes, the script constants (system macros) and the
// script functions. One explicit list, run by the program entry before the
// engine starts, the way the engine runs its own (EngineRegistrations): no
// static initialiser that a static library could drop.
//
// Each part of the game offers one registration function with its classes,
// script functions and constants (taken from its own enums), and the list
// calls them in the order of the layers: the services (RegisterServices),
// the areas (RegisterUi, RegisterHiddenObject, RegisterMiniGames,
// RegisterSocial), then the spine's own (the game manager, the modes, the
// "GAME_..." constants and the "GS" functions).
#pragma once

// Runs the list. The class records and the game modes every time (engine shutdown deletes the
// records, and the game manager's set-up takes the modes); script constants and functions once.
void RegisterGameStatics();

// The class records (and, the first time, the parts' functions and constants). Engine shutdown
// deletes every record; a process that starts an engine again (the tests) or makes game objects
// after a shutdown runs this first.
void RegisterGameClasses();

// The "GS" script functions of the game object ("GS.Cursor.SetCursorIdx", "GS.Tooltips.Show",
// "GS.Tooltips.Remove").
void RegisterCoreScriptFunctions();
