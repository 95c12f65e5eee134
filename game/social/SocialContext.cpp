// The social-network area's context; see SocialContext.h. The default below is the one place of the
// area that asks the game object.
#include "game/social/SocialContext.h"

#include "game/core/Core.h"

namespace
{

// Every call asks Core::Get afresh, so it follows the game object as it comes and goes; without
// one each getter gives null or empty and each action does nothing.
class GameSocialContext final : public SocialContext
{
public:
    TarnEngine::XmlNode* CurrentProfile() override
    {
        Core* core = Core::Get();
        return core ? core->GetProfileStore().FindCurrentProfile() : nullptr;
    }
    std::wstring CurrentProfileName() override
    {
        Core* core = Core::Get();
        return core ? core->GetProfileStore().GetCurrentProfileName() : std::wstring();
    }
    IFaceBook* FaceBook() override
    {
        Core* core = Core::Get();
        return core ? core->GetFaceBook() : nullptr;
    }
    void SaveGame() override
    {
        if (Core* core = Core::Get())
            core->GetGameMgr().Save();
    }
    void ApplySettings() override
    {
        if (Core* core = Core::Get())
            core->ApplySettings();
    }
};

// Not owned here: Get dereferences it on every call, so it must outlive its installation.
SocialContext* installed = nullptr;

} // namespace

SocialContext& SocialContext::Get()
{
    // Made on the first Get and used whenever nothing is installed.
    static GameSocialContext fallback;
    return installed ? *installed : fallback;
}

SocialContext* SocialContext::Install(SocialContext* context)
{
    // Returning the previous one lets a caller put it back with Install(previous).
    SocialContext* previous = installed;
    installed = context;
    return previous;
}
