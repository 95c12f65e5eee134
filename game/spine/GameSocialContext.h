// The social-network area's context of the running game: the current profile and its name from the
// game object's profile store, the game's social-network object, its save and its settings. The
// game object owns it and installs it for its lifetime.
#pragma once

#include "game/social/SocialContext.h"

class Core;

class GameSocialContext final : public SocialContext
{
public:
    explicit GameSocialContext(Core& game) : game(game) {}

    TarnEngine::XmlNode* CurrentProfile() override;
    std::wstring CurrentProfileName() override;
    IFaceBook* FaceBook() override;
    void SaveGame() override;
    void ApplySettings() override;

private:
    Core& game;
};
