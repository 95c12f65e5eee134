// The player's social-network data and its place in the profile: the "FACEBOOK_DATA" child of a
// "PROFILE" element, with the user id, the salt and the switch. Written into the profile in memory;
// the game's save puts it on disk.
#pragma once

#include <cstdint>
#include <string>

namespace TarnEngine
{
class XmlNode;
}

struct FaceBookData
{
    int64_t userId = 0;
    std::wstring salt;
    bool enabled = false;

    // Into the profile's "FACEBOOK_DATA", made when missing; an element already there loses its
    // children.
    void Save(TarnEngine::XmlNode& profile) const;
    // From the profile's "FACEBOOK_DATA"; false without it, without a readable user id, or without a
    // usable salt (SocialText::IsUsableSalt). What was read before the first missing part is kept:
    // a user id without a salt is taken, the salt and the switch stay as they were.
    bool Load(const TarnEngine::XmlNode& profile);
};
