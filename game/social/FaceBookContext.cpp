// The social-network object's outside; see FaceBookContext.h.
#include "game/social/FaceBookContext.h"

#include "engine/scene/ui/ScreenMgr.h"
#include "game/social/SocialContext.h"
#include "game/ui/UIMessageBox.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/random.h>

#ifndef PELLWOOD_RELAY_URL
// The built-in address, used only when the build defines none.
#define PELLWOOD_RELAY_URL "http://relay.pellwood.invalid"
#endif

using namespace TarnEngine;

std::unique_ptr<LinkwellLibrary> FaceBookContext::LoadLibrary()
{
    return LoadLinkwellLibrary();
}

bool FaceBookContext::ReadDistributionFile(std::string& bytes, size_t maxBytes)
{
    std::FILE* file = std::fopen(DistributionFile, "rb");
    if (!file)
        return false;
    // The buffer starts at maxBytes and shrinks to what was read. A short or empty file still
    // returns true, and a read error looks like the end of the file.
    bytes.assign(maxBytes, '\0');
    const size_t read = std::fread(bytes.data(), 1, maxBytes, file);
    std::fclose(file);
    bytes.resize(read);
    return true;
}

std::string FaceBookContext::RelayAddress()
{
    const char* configured = std::getenv("PELLWOOD_RELAY_URL");
    // An empty PELLWOOD_RELAY_URL counts as unset.
    if (configured && *configured)
        return configured;
    return PELLWOOD_RELAY_URL;
}

bool FaceBookContext::MessageBoxOnTop()
{
    ScreenMgr* screens = ScreenMgr::Get();
    TarnEngine::Screen* top = screens ? screens->GetTopModalScreen() : nullptr;
    // False when there is no screen manager or no modal screen.
    return top && RObjectCast<UIMessageBox>(top) != nullptr;
}

bool FaceBookContext::RandomBytes(uint8_t* out, size_t count)
{
    size_t filled = 0;
    while (filled < count)
    {
        // getrandom may fill fewer bytes than asked, so the loop carries on from where it stopped
        // and retries on EINTR. Any other error returns false with out only partly filled.
        const ssize_t got = getrandom(out + filled, count - filled, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        filled += size_t(got);
    }
    return true;
}

XmlNode* FaceBookContext::CurrentProfile()
{
    return SocialContext::Get().CurrentProfile();
}
