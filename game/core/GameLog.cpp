// The game's log line; see GameLog.h.
#include "game/core/GameLog.h"

#include "engine/core/diagnostics/Logger.h"

using namespace TarnEngine;

void LogGameLine(const std::wstring& text, const char* file, int line)
{
    if (ILogger* logger = ILogger::Get())
        logger->Log(LogGame, file, line, L"%s", text);
}
