// The settings element and its checked reads; see SettingsNode.h.
#include "game/core/SettingsNode.h"

#include "engine/core/xml/XmlNode.h"
#include "game/core/IGameHost.h"
#include "game/core/ProfileStore.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <memory>

using namespace TarnEngine;

// Shared by the find, get-or-create and default-element paths below, so all three look for and
// make the same child.
const wchar_t* const kSettingsNodeName = L"SETTINGS_KEY";

namespace
{

struct SettingInfo
{
    // Not consulted by info(), which indexes the table by position, so each row has to sit at its
    // SettingId's index.
    SettingId setting;
    const wchar_t* name;
    bool volume;
    // A volume's default is 0; this is a flag's.
    bool flagDefault;
    // Null: a new element leaves it out.
    const wchar_t* created;
};

// Missing flags: the speech screen's "on" for portraits, subtitles and voice-overs, which a new
// element also holds; the game would otherwise play no voice while the screens show it ticked.
const SettingInfo kSettings[kSettingCount] = {
    {SettingId::MusicVolume, L"SETTINGS_MUSIC_VOL", true, false, L"50"},
    {SettingId::SoundVolume, L"SETTINGS_SOUND_VOL", true, false, L"75"},
    {SettingId::VoiceVolume, L"SETTINGS_VOICE_VOL", true, false, L"75"},
    {SettingId::Tutorials, L"SETTINGS_TUTORIALS_ON", false, false, L"1"},
    {SettingId::Effects, L"SETTINGS_FX_ON", false, false, L"1"},
    {SettingId::CustomCursor, L"SETTINGS_CUSTCURSOR_ON", false, false, L"0"},
    {SettingId::Portraits, L"SETTINGS_PORTRAITS_ON", false, true, L"1"},
    {SettingId::Subtitles, L"SETTINGS_SUBS_ON", false, true, L"1"},
    {SettingId::VoiceOvers, L"SETTINGS_VOICEOVERS_ON", false, true, L"1"},
    {SettingId::SlowDetection, L"SLOW_DETECTION_ON", false, false, L"1"},
    {SettingId::WideFix, L"SETTINGS_WIDE_FIX", false, false, nullptr},
};

const SettingInfo& info(SettingId setting)
{
    // An id past the table falls back to row 0: SettingId(11) gives index 11, not below 11, so it
    // reads as MusicVolume instead of past the array.
    const size_t index = size_t(setting);
    return kSettings[index < kSettingCount ? index : 0];
}

const ProfileStore* storeOr(const ProfileStore* store)
{
    // A null store means the game host's profile store; with no host as well the result is null,
    // and callers then return null.
    if (store)
        return store;
    IGameHost* game = IGameHost::Get();
    return game ? &game->GetProfileStore() : nullptr;
}

} // namespace

const wchar_t* SettingName(SettingId setting)
{
    return info(setting).name;
}

bool IsVolumeSetting(SettingId setting)
{
    return info(setting).volume;
}

float DefaultVolumeSetting(SettingId)
{
    // Every volume reads as 0 when missing; the table's 50, 75 and 75 are only the texts a new
    // element starts with.
    return 0.0f;
}

bool DefaultFlagSetting(SettingId setting)
{
    return info(setting).flagDefault;
}

const wchar_t* CreatedSettingText(SettingId setting)
{
    return info(setting).created;
}

float ReadVolumeSetting(const XmlNode& settings, SettingId setting)
{
    const float fallback = DefaultVolumeSetting(setting);
    const std::wstring* text = settings.FindAttribute(SettingName(setting));
    if (!text)
        return fallback;
    const wchar_t* start = text->c_str();
    wchar_t* end = nullptr;
    const double value = std::wcstod(start, &end);
    // Nothing parsed (empty text or leading words): wcstod leaves end at start.
    if (end == start)
        return fallback;
    // wcstod already skipped leading blanks; this allows trailing ones.
    while (std::iswspace(wint_t(*end)))
        ++end;
    // Trailing words, "nan" and "inf" read as the default; anything else is kept in range.
    if (*end != L'\0' || !std::isfinite(value))
        return fallback;
    // For example "150" gives 100, "-3" gives 0 and " 42.5 " gives 42.5.
    return float(std::clamp(value, 0.0, 100.0));
}

bool ReadFlagSetting(const XmlNode& settings, SettingId setting)
{
    const std::wstring* text = settings.FindAttribute(SettingName(setting));
    // Exact match only: "true", " 1" or "01" fall through to the table's default.
    if (text && *text == L"1")
        return true;
    if (text && *text == L"0")
        return false;
    return DefaultFlagSetting(setting);
}

std::wstring FormatVolumeSetting(float volume)
{
    wchar_t buffer[64];
    // %f prints six decimals for a finite value, so 50 becomes "50.000000"; even the largest float
    // prints in under 50 characters, within the buffer.
    std::swprintf(buffer, 64, L"%f", double(volume));
    return buffer;
}

void WriteVolumeSetting(XmlNode& settings, SettingId setting, float volume)
{
    settings.SetAttribute(SettingName(setting), FormatVolumeSetting(volume));
}

void WriteFlagSetting(XmlNode& settings, SettingId setting, bool on)
{
    settings.SetAttribute(SettingName(setting), on ? L"1" : L"0");
}

XmlNode* FindSettingsNode(const ProfileStore* store)
{
    const ProfileStore* profiles = storeOr(store);
    // Null at each step (no store, no current profile, no settings child); nothing is created
    // here.
    XmlNode* profile = profiles ? profiles->FindCurrentProfile() : nullptr;
    return profile ? profile->FindChild(kSettingsNodeName) : nullptr;
}

XmlNode* GetOrCreateSettingsNode(ProfileStore* store)
{
    const ProfileStore* profiles = storeOr(store);
    XmlNode* profile = profiles ? profiles->FindCurrentProfile() : nullptr;
    if (!profile)
        return nullptr;
    if (XmlNode* found = profile->FindChild(kSettingsNodeName))
        return found;
    // The new element is empty, so its volumes read as 0 and its flags as their defaults, not the
    // texts GetOrCreateDefaultSettings writes.
    return profile->AddNewChild(kSettingsNodeName);
}

XmlNode& GetOrCreateDefaultSettings(XmlNode& profile)
{
    if (XmlNode* found = profile.FindChild(kSettingsNodeName))
        return *found;
    auto created = std::make_unique<XmlNode>(kSettingsNodeName);
    // WideFix's created text is null, so a new element holds the other ten attributes and WideFix
    // stays missing.
    for (const SettingInfo& entry : kSettings)
        if (entry.created)
            created->SetAttribute(entry.name, entry.created);
    // Taken before the move, because created is empty once the profile owns the node.
    XmlNode& kept = *created;
    profile.AppendChild(std::move(created));
    return kept;
}

PlayerSettings ReadPlayerSettings(const XmlNode& settings)
{
    // WideFix has no field here and is never read into the struct; every other field is
    // overwritten below.
    PlayerSettings read;
    read.musicVolume = ReadVolumeSetting(settings, SettingId::MusicVolume);
    read.soundVolume = ReadVolumeSetting(settings, SettingId::SoundVolume);
    read.voiceVolume = ReadVolumeSetting(settings, SettingId::VoiceVolume);
    read.tutorials = ReadFlagSetting(settings, SettingId::Tutorials);
    read.effects = ReadFlagSetting(settings, SettingId::Effects);
    read.customCursor = ReadFlagSetting(settings, SettingId::CustomCursor);
    read.portraits = ReadFlagSetting(settings, SettingId::Portraits);
    read.subtitles = ReadFlagSetting(settings, SettingId::Subtitles);
    read.voiceOvers = ReadFlagSetting(settings, SettingId::VoiceOvers);
    read.slowDetection = ReadFlagSetting(settings, SettingId::SlowDetection);
    return read;
}
