// The hidden-object context of the running game: the current profile of the game object's
// profile store, the game manager's level, the sound service's ambient scene and panned sounds,
// and the game object's busy cursor. The game object owns it and the hidden-object mode hands it
// over to the screen it makes. Once the game object has shut down it answers as the standalone
// context does (no profile, its own countdown).
#pragma once

#include "game/hiddenobject/HiddenObjectContext.h"

class Core;

class GameHiddenObjectContext final : public HiddenObjectContext
{
public:
    explicit GameHiddenObjectContext(Core& game) : game(&game) {}
    // The game object has shut down: what follows answers as the standalone context.
    void Detach() { game = nullptr; }

    TarnEngine::XmlNode* GetCurrentProfile() override;
    std::wstring GetCurrentLevelName() override;
    void PlayAmbientScene(const std::wstring& fileName) override;
    void ReportPowerUpUsed(const std::wstring& name, const std::wstring& value) override;
    float GetBusyCountdown() override;
    void StartBusyCursor(float seconds) override;
    void SetCursorIdx(int32_t index) override;
    void PlaySound(const std::wstring& soundName, float pan) override;

private:
    Core* game; // not owned
};
