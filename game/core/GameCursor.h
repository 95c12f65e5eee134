// The game's cursor indices ("CF_..." to the scripts), in the order in which the game object
// registers its cursor resources (Core::CursorIds).
#pragma once

#include <cstdint>

enum GameCursor : int32_t
{
    CF_DEFAULT = 0,
    CF_DRAGGABLE = 1,
    CF_DRAGGED = 2,
    CF_USE = 3,
    CF_NOUSE = 4,
    CF_CLICK = 5,
    CF_CLOCK = 6,
    CF_FREEZE = 7,
    CF_MAXID = 8,
};
