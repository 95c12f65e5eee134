// The standalone context and the handover; see HiddenObjectContext.h.
#include "game/hiddenobject/HiddenObjectContext.h"

#include "engine/media/sound/ISoundManager.h"
#include "game/core/GameCursor.h"
#include "game/media/LevelReport.h"

namespace
{

// The context used when no game object is running: it keeps its own busy countdown and cursor
// choice, has no profile or level name, and ignores ambient scenes.
class StandaloneContext final : public HiddenObjectContext
{
public:
    TarnEngine::XmlNode* GetCurrentProfile() override { return nullptr; }
    std::wstring GetCurrentLevelName() override { return {}; }
    void PlayAmbientScene(const std::wstring&) override {}
    void ReportPowerUpUsed(const std::wstring& name, const std::wstring& value) override
    {
        ::ReportPowerUpUsed(name, value);
    }
    float GetBusyCountdown() override { return countdown; }
    void StartBusyCursor(float seconds) override
    {
        countdown = seconds;
        cursor = CF_FREEZE;
    }
    void SetCursorIdx(int32_t index) override
    {
        // The negated comparison also treats a NaN countdown as not running, so the cursor choice
        // is kept in that case.
        if (!(countdown > 0.0f))
            cursor = index;
    }
    void PlaySound(const std::wstring& soundName, float pan) override
    {
        TarnEngine::ISoundManager* sounds = TarnEngine::ISoundManager::Get();
        if (!sounds)
            return;
        // The pan is set only when the sound manager returns a playing sound; otherwise the
        // request is dropped silently.
        if (TarnEngine::ISound* sound = sounds->PlaySoundWithParams(soundName, false, false).Get())
            sound->SetPan(pan);
    }

private:
    float countdown = 0.0f;
    int32_t cursor = CF_DEFAULT;
};

// g_handed holds the innermost live Handover's context; g_runningGame holds what SetRunningGame
// last stored.
HiddenObjectContext* g_handed = nullptr;
HiddenObjectContext* g_runningGame = nullptr;

} // namespace

HiddenObjectContext& HiddenObjectContext::Standalone()
{
    // A function-local static, so it is built on the first call and shared by every caller after
    // that.
    static StandaloneContext context;
    return context;
}

// The lookup order is the current handover first, then the running game, then the standalone
// context.
HiddenObjectContext& HiddenObjectContext::Handed()
{
    if (g_handed)
        return *g_handed;
    return g_runningGame ? *g_runningGame : Standalone();
}

void HiddenObjectContext::SetRunningGame(HiddenObjectContext* context)
{
    g_runningGame = context;
}

// Handovers nest: each one saves the outer context and restores it when destroyed, so they must
// end in reverse order of creation. A null context makes Handed fall through to the running game,
// and only then to the standalone context.
HiddenObjectContext::Handover::Handover(HiddenObjectContext* context) : previous(g_handed)
{
    g_handed = context;
}

HiddenObjectContext::Handover::~Handover()
{
    g_handed = previous;
}
