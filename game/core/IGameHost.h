// The running game as its areas (the screens, the hidden-object and mini-game levels, the
// social-network dialog) and its services see it: the profile store, the sound service, the
// level being played and the few requests that only the game object can carry out. The game
// object (game/spine/Core) implements it and installs itself for its lifetime, so that nothing
// below the spine includes the spine; without a running game Get() gives null and the callers
// do without, as they always have.
#pragma once

#include <string>

class IFaceBook;
class PlayerState;
class ProfileStore;
class SoundMgr;

class IGameHost
{
public:
    // The running game, or null.
    static IGameHost* Get();

    virtual ProfileStore& GetProfileStore() = 0;
    virtual SoundMgr& GetSound() = 0;
    virtual PlayerState& GetPlayerState() = 0;
    // The name of the level being played; empty when none.
    virtual std::wstring GetCurrentLevelName() const = 0;
    // Loads the definition library of that name once; false when it does not load.
    virtual bool EnsureLibraryLoaded(const std::wstring& name) = 0;
    // The current profile's settings applied again (broadcasts "SETTINGS").
    virtual void ApplySettings() = 0;
    // The game saved as play goes (the profile writer's thread then writes).
    virtual void SaveGame() = 0;
    // The level finished: the game goes on to what follows it.
    virtual void EndLevel() = 0;
    // The player asked to leave the game (the question comes first).
    virtual void RequestQuit() = 0;
    // The social-network object; null when the game runs without it.
    virtual IFaceBook* GetFaceBook() const = 0;
    // Opens the social-network dialog to connect.
    virtual void OpenSocialNetworkConnect() = 0;

protected:
    IGameHost() = default;
    IGameHost(const IGameHost&) = delete;
    IGameHost& operator=(const IGameHost&) = delete;
    ~IGameHost() = default;
    // The game object installs itself while it lives (null when it goes).
    static void Install(IGameHost* host);
};
