// The services' part of the game's registration list: the player state's script class, the
// loading shield, the sound service's script class, the moving perspective and its classes, and
// the level-event report's script functions. One line in the game's registration list.
#pragma once

// The class records every time (an engine shutdown deletes them); functions once.
void RegisterServices();
