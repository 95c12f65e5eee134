// What the social-network area takes from the rest of the game: the player's data (the current
// profile, where "FACEBOOK_DATA" lives, and the player's name), the social-network object the game
// made, the game's save and its settings. Asked through this small interface so that the area never
// reaches into the game object itself: the game installs its own; without one the default asks the
// running game object and does nothing without it. Tests install one of their own.
#pragma once

#include <string>

namespace TarnEngine
{
class XmlNode;
}

class IFaceBook;

class SocialContext
{
public:
    virtual ~SocialContext() = default;

    // The current player's "PROFILE" element, kept in memory and written by the game's save; null
    // without a current player.
    virtual TarnEngine::XmlNode* CurrentProfile() = 0;
    // The current player's name as typed; empty without one.
    virtual std::wstring CurrentProfileName() = 0;
    // The game's social-network object; null while the game runs without the feature.
    virtual IFaceBook* FaceBook() = 0;
    // The game saved (the player's choice in the dialog kept).
    virtual void SaveGame() = 0;
    // The current profile's settings applied again.
    virtual void ApplySettings() = 0;

    // The installed context, or the default.
    static SocialContext& Get();
    // Installs a context (not owned; null goes back to the default). Returns the previous one.
    static SocialContext* Install(SocialContext* context);
};
