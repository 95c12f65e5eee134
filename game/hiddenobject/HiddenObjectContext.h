// What the hidden-object screen, its board and their parts need of the rest of the game: the
// current player's profile (the level's saved state, the effects setting), the level's name, the
// ambient sound scene, the busy cursor and the cursor choice, panned sounds and the level-event
// report of a word guess. The game mode that makes the screen hands its context over (Handover,
// around the call that makes it); the screen hands the same context to its board. A screen or a
// board made outside a handover (by a script) gets the running game's context, which the game
// object sets for its lifetime; without a running game, the standalone context: it keeps the busy
// countdown itself, plays through the engine's sound manager and knows no profile and no level.
// Tests hand over a recording one.
#pragma once

#include <cstdint>
#include <string>

namespace TarnEngine
{
class XmlNode;
}

class HiddenObjectContext
{
public:
    virtual ~HiddenObjectContext() = default;

    // The current player's profile element (written on the next profile save), or null.
    virtual TarnEngine::XmlNode* GetCurrentProfile() = 0;
    // The name of the level being played; empty when none.
    virtual std::wstring GetCurrentLevelName() = 0;
    // Loads the ambient sound scene file and plays it.
    virtual void PlayAmbientScene(const std::wstring& fileName) = 0;
    // The level-event report of a power-up ("guess" with "correct" or "wrong").
    virtual void ReportPowerUpUsed(const std::wstring& name, const std::wstring& value) = 0;
    // Seconds left of the busy cursor; above 0 while it shows.
    virtual float GetBusyCountdown() = 0;
    // Sets the countdown and shows the busy cursor (CF_FREEZE).
    virtual void StartBusyCursor(float seconds) = 0;
    // Shows that cursor unless the busy countdown runs.
    virtual void SetCursorIdx(int32_t index) = 0;
    // Plays the named sound once with that pan (-1 left to 1 right).
    virtual void PlaySound(const std::wstring& soundName, float pan) = 0;

    // The context of a screen or board made without one.
    static HiddenObjectContext& Standalone();
    // The context handed over to the screens and boards made now; outside a handover the running
    // game's, or the standalone one.
    static HiddenObjectContext& Handed();
    // The running game's context (not owned; null when the game goes).
    static void SetRunningGame(HiddenObjectContext* context);

    // While it lives, the screens and boards made take this context (null: the standalone one).
    class Handover
    {
    public:
        explicit Handover(HiddenObjectContext* context);
        ~Handover();
        Handover(const Handover&) = delete;
        Handover& operator=(const Handover&) = delete;

    private:
        HiddenObjectContext* previous;
    };
};
