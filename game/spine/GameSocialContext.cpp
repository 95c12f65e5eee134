// The running game's social-network context; see GameSocialContext.h.
#include "game/spine/GameSocialContext.h"

#include "game/core/ProfileStore.h"
#include "game/spine/Core.h"

// Every method forwards to the game object held by reference, with no detached fallback, so each
// call needs that game object still alive.
TarnEngine::XmlNode* GameSocialContext::CurrentProfile()
{
    return game.GetProfileStore().FindCurrentProfile();
}

std::wstring GameSocialContext::CurrentProfileName()
{
    return game.GetProfileStore().GetCurrentProfileName();
}

IFaceBook* GameSocialContext::FaceBook()
{
    return game.GetFaceBook();
}

void GameSocialContext::SaveGame()
{
    game.SaveGame();
}

void GameSocialContext::ApplySettings()
{
    game.ApplySettings();
}
