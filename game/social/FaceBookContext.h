// What the social-network object takes from the rest of the program, beside the modal window's
// display (ModalWindowContext): the library, the distribution file, the relay's address, whether a
// message box is on top, the system's random source and the current profile. The defaults reach the
// platform, the screens and the social-network area's context; each is a seam for the tests.
#pragma once

#include "game/social/LinkwellModule.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace TarnEngine
{
class XmlNode;
}

class FaceBookContext
{
public:
    static constexpr const char* DistributionFile = "lwcache.bin";

    virtual ~FaceBookContext() = default;
    // LoadLinkwellLibrary: beside the program first; null when missing.
    virtual std::unique_ptr<LinkwellLibrary> LoadLibrary();
    // The distribution file "lwcache.bin" of the current directory; false when it cannot be read.
    // At most maxBytes are read: only the first line counts.
    virtual bool ReadDistributionFile(std::string& bytes, size_t maxBytes);
    // The built-in relay address; PELLWOOD_RELAY_URL replaces it when set.
    virtual std::string RelayAddress();
    // Whether a message box is the top-most modal screen.
    virtual bool MessageBoxOnTop();
    // Random bytes from the system's source; false when it gives none.
    virtual bool RandomBytes(uint8_t* out, size_t count);
    // The current player's profile element (SocialContext); null without one.
    virtual TarnEngine::XmlNode* CurrentProfile();
};
