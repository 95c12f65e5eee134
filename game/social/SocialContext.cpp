// The social-network area's context; see SocialContext.h. The default below is the one place of the
// area that asks the running game.
#include "game/social/SocialContext.h"

#include "game/core/IGameHost.h"
#include "game/core/ProfileStore.h"

namespace
{

class GameSocialContext final : public SocialContext
{
public:
    TarnEngine::XmlNode* CurrentProfile() override
    {
        IGameHost* game = IGameHost::Get();
        return game ? game->GetProfileStore().FindCurrentProfile() : nullptr;
    }
    std::wstring CurrentProfileName() override
    {
        IGameHost* game = IGameHost::Get();
        return game ? game->GetProfileStore().GetCurrentProfileName() : std::wstring();
    }
    IFaceBook* FaceBook() override
    {
        IGameHost* game = IGameHost::Get();
        return game ? game->GetFaceBook() : nullptr;
    }
    void SaveGame() override
    {
        if (IGameHost* game = IGameHost::Get())
            game->SaveGame();
    }
    void ApplySettings() override
    {
        if (IGameHost* game = IGameHost::Get())
            game->ApplySettings();
    }
};

SocialContext* installed = nullptr;

} // namespace

SocialContext& SocialContext::Get()
{
    static GameSocialContext fallback;
    return installed ? *installed : fallback;
}

SocialContext* SocialContext::Install(SocialContext* context)
{
    SocialContext* previous = installed;
    installed = context;
    return previous;
}
