// The player's social-network data; see FaceBookData.h.
#include "game/social/FaceBookData.h"

#include "engine/core/xml/XmlNode.h"
#include "game/social/SocialText.h"

#include <memory>

using TarnEngine::XmlNode;

namespace
{

const wchar_t* const kDataElement = L"FACEBOOK_DATA";
const wchar_t* const kUserId = L"UserID";
const wchar_t* const kSalt = L"Salt";
const wchar_t* const kEnabled = L"Enabled";

} // namespace

void FaceBookData::Save(XmlNode& profile) const
{
    XmlNode* data = profile.FindChild(kDataElement);
    if (!data)
    {
        auto created = std::make_unique<XmlNode>(kDataElement);
        data = created.get();
        profile.AppendChild(std::move(created));
    }
    else
        data->children.clear();
    data->SetAttribute(kUserId, std::to_wstring(userId));
    data->SetAttribute(kSalt, salt);
    data->SetAttribute(kEnabled, enabled ? L"1" : L"0");
}

bool FaceBookData::Load(const XmlNode& profile)
{
    const XmlNode* data = profile.FindChild(kDataElement);
    if (!data)
        return false;
    const std::wstring* storedId = data->FindAttribute(kUserId);
    int64_t readId = 0;
    // A user id that is no number or does not fit counts as missing, never as another player's.
    if (!storedId || !SocialText::ParseUserId(*storedId, readId))
        return false;
    userId = readId;
    const std::wstring* storedSalt = data->FindAttribute(kSalt);
    // Without a stored salt the fresh one stays: the player's secret is never empty, and never one
    // the relay's requests could not carry.
    if (!storedSalt || !SocialText::IsUsableSalt(*storedSalt))
        return false;
    salt = *storedSalt;
    enabled = data->GetBoolAttribute(kEnabled, true);
    return true;
}
