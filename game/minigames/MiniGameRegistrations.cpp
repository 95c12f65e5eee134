// The mini-games' registrations; see MiniGameRegistrations.h.
#include "game/minigames/MiniGameRegistrations.h"

#include "engine/scene/script/ScriptRegistry.h"
#include "game/minigames/OctaneAnimController.h"
#include "game/minigames/OctaneBoard.h"
#include "game/minigames/TypeBoard.h"
#include "game/minigames/TypeLetter.h"
#include "game/minigames/TypeWord.h"

void RegisterMiniGames()
{
    // These calls repeat on every registration, because the records can be deleted between runs;
    // the nested button container has its own record.
    TypeLetter::StaticClass();
    TypeWord::StaticClass();
    TypeBoard::StaticClass();
    OctaneAnimController::StaticClass();
    OctaneBoard::OctaneBtnContainer::StaticClass();
    OctaneBoard::StaticClass();

    // The function-local static limits the script function to one registration per process,
    // however often this runs.
    static bool functionsRegistered = false;
    if (functionsRegistered)
        return;
    functionsRegistered = true;
    TarnEngine::RegisterScriptFunction("EnterOctanePuzzle", &LuaEnterOctanePuzzle);
}
