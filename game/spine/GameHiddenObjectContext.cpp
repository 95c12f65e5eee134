// The running game's hidden-object context; see GameHiddenObjectContext.h.
#include "game/spine/GameHiddenObjectContext.h"

#include "game/core/ProfileStore.h"
#include "game/media/LevelReport.h"
#include "game/media/SoundMgr.h"
#include "game/spine/Core.h"

// Each method below sends its call to the game object while one is attached, and to Standalone()
// once Detach has cleared the pointer, so screens still holding this context keep answering after
// the game object has shut down.
TarnEngine::XmlNode* GameHiddenObjectContext::GetCurrentProfile()
{
    return game ? game->GetProfileStore().FindCurrentProfile() : Standalone().GetCurrentProfile();
}

std::wstring GameHiddenObjectContext::GetCurrentLevelName()
{
    return game ? game->GetCurrentLevelName() : Standalone().GetCurrentLevelName();
}

void GameHiddenObjectContext::PlayAmbientScene(const std::wstring& fileName)
{
    if (!game)
        return Standalone().PlayAmbientScene(fileName);
    TarnEngine::AmbientSoundScene& ambient = game->GetSound().GetAmbient();
    // Play runs only when the scene file loaded; a failed load starts nothing.
    if (ambient.Load(fileName))
        ambient.Play();
}

// Unlike the other methods, the report goes to the global report function whether or not a game
// object is attached.
void GameHiddenObjectContext::ReportPowerUpUsed(const std::wstring& name, const std::wstring& value)
{
    ::ReportPowerUpUsed(name, value);
}

float GameHiddenObjectContext::GetBusyCountdown()
{
    return game ? game->GetBusyCountdown() : Standalone().GetBusyCountdown();
}

void GameHiddenObjectContext::StartBusyCursor(float seconds)
{
    if (!game)
        return Standalone().StartBusyCursor(seconds);
    game->StartBusyCursor(seconds);
}

void GameHiddenObjectContext::SetCursorIdx(int32_t index)
{
    if (!game)
        return Standalone().SetCursorIdx(index);
    game->SetCursorIdx(index);
}

void GameHiddenObjectContext::PlaySound(const std::wstring& soundName, float pan)
{
    if (!game)
        return Standalone().PlaySound(soundName, pan);
    game->GetSound().PlaySound(soundName, pan, false);
}
