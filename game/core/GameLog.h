// One line on the game's log channel, with the caller's file and line: the game's classes log
// what the player did and what the game decided through this.
#pragma once

#include <string>

// The defaults name the caller (gcc and clang evaluate them where the call is written).
void LogGameLine(const std::wstring& text, const char* file = __builtin_FILE(), int line = __builtin_LINE());
