// The player's settings: the "SETTINGS_KEY" element of the current profile in the profile file.
// Every part of the game that reads or writes a setting goes through here (the game object that
// applies them, the options and speech screens, the board's effects switch), so that they agree
// on the names, on the value that stands for a missing or unreadable attribute, and on the values
// a new element is made with.
//
// The profile file is the player's to edit: a volume is read as a number kept to 0..100, and a flag
// only as the "1" or "0" the game writes; anything else in an attribute reads as its default, as
// a missing attribute does.
#pragma once

#include <cstddef>
#include <string>

namespace TarnEngine
{
class XmlNode;
}

class ProfileStore;

// The name of the element.
extern const wchar_t* const kSettingsNodeName;

// The settings, in the order of their table.
enum class SettingId
{
    MusicVolume,
    SoundVolume,
    VoiceVolume,
    Tutorials,
    Effects,
    CustomCursor,
    Portraits,
    Subtitles,
    VoiceOvers,
    SlowDetection,
    WideFix,
};
constexpr size_t kSettingCount = size_t(SettingId::WideFix) + 1;

// The attribute's name ("SETTINGS_MUSIC_VOL", ...).
const wchar_t* SettingName(SettingId setting);
// Whether the setting is a volume in percent; the others are flags.
bool IsVolumeSetting(SettingId setting);
// What a missing or unreadable attribute reads as: 0 for the volumes; on for portraits,
// subtitles and voice-overs; off for the other flags.
float DefaultVolumeSetting(SettingId setting);
bool DefaultFlagSetting(SettingId setting);
// The text a new element holds; null for the one that a new element leaves out.
const wchar_t* CreatedSettingText(SettingId setting);

// A volume: the attribute as a number (surrounding blanks allowed) held to 0..100, else the
// default.
float ReadVolumeSetting(const TarnEngine::XmlNode& settings, SettingId setting);
// A flag: "1" on, "0" off, anything else the default.
bool ReadFlagSetting(const TarnEngine::XmlNode& settings, SettingId setting);
// Written as the game writes them: a volume with "%f" (six decimals), a flag as "1" or "0".
void WriteVolumeSetting(TarnEngine::XmlNode& settings, SettingId setting, float volume);
void WriteFlagSetting(TarnEngine::XmlNode& settings, SettingId setting, bool on);
std::wstring FormatVolumeSetting(float volume);

// The settings element of the current profile, or null without a current profile or element.
// The store defaults to the game object's.
TarnEngine::XmlNode* FindSettingsNode(const ProfileStore* store = nullptr);
// The same, appending an empty element when the profile has none; null only without a current
// profile.
TarnEngine::XmlNode* GetOrCreateSettingsNode(ProfileStore* store = nullptr);
// The element of this profile; made with the values of a new element, and appended, when the
// profile has none.
TarnEngine::XmlNode& GetOrCreateDefaultSettings(TarnEngine::XmlNode& profile);

// Everything the element holds, read as above.
struct PlayerSettings
{
    float musicVolume = 0.0f;
    float soundVolume = 0.0f;
    float voiceVolume = 0.0f;
    bool tutorials = false;
    bool effects = false;
    bool customCursor = false;
    bool portraits = true;
    bool subtitles = true;
    bool voiceOvers = true;
    bool slowDetection = false;
};
PlayerSettings ReadPlayerSettings(const TarnEngine::XmlNode& settings);
