// The social-network area's context; see SocialContext.h.
#include "game/social/SocialContext.h"

namespace
{

// Without a running game there is no player, no social-network object and nothing to save.
class NoGameSocialContext final : public SocialContext
{
public:
    TarnEngine::XmlNode* CurrentProfile() override { return nullptr; }
    std::wstring CurrentProfileName() override { return {}; }
    IFaceBook* FaceBook() override { return nullptr; }
    void SaveGame() override {}
    void ApplySettings() override {}
};

SocialContext* installed = nullptr;

} // namespace

SocialContext& SocialContext::Get()
{
    static NoGameSocialContext fallback;
    return installed ? *installed : fallback;
}

SocialContext* SocialContext::Install(SocialContext* context)
{
    SocialContext* previous = installed;
    installed = context;
    return previous;
}
