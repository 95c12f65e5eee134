// Fuzz target: the game's reader of a profile's "SETTINGS_KEY" with arbitrary attribute values.
// Input starting with '<' is a profile document (its first SETTINGS_KEY below a PROFILE is read);
// any other input is split at line ends into the values of the settings
// attributes, in order, an attribute being left out when its line is missing. Every volume read
// must be finite and within 0 to 100, and a flag must read as its default unless it is "1" or "0".
#include "engine/core/text/TextConversion.h"
#include "engine/core/xml/XmlNode.h"
#include "game/core/SettingsNode.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{

void check(float volume)
{
    if (!std::isfinite(volume) || volume < 0.0f || volume > 100.0f)
        std::abort();
}

void readAll(const TarnEngine::XmlNode& settings)
{
    const PlayerSettings read = ReadPlayerSettings(settings);
    check(read.musicVolume);
    check(read.soundVolume);
    check(read.voiceVolume);
    for (size_t i = 0; i < kSettingCount; ++i)
    {
        const SettingId setting = SettingId(i);
        if (IsVolumeSetting(setting))
            continue;
        const std::wstring* text = settings.FindAttribute(SettingName(setting));
        const bool written = text && (*text == L"1" || *text == L"0");
        if (!written && ReadFlagSetting(settings, setting) != DefaultFlagSetting(setting))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace TarnEngine;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!text.empty() && text[0] == '<')
    {
        XmlNode root;
        if (!ParseXmlText(root, text.c_str(), false))
            return 0;
        const XmlNode* profile = root.FindChild(L"PROFILE");
        if (const XmlNode* settings = profile ? profile->FindChild(L"SETTINGS_KEY") : nullptr)
            readAll(*settings);
        return 0;
    }
    XmlNode settings(L"SETTINGS_KEY");
    size_t start = 0;
    for (size_t i = 0; i < kSettingCount; ++i)
    {
        const wchar_t* name = SettingName(SettingId(i));
        if (start > text.size())
            break;
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        settings.SetAttribute(name, Utf8ToWString(text.substr(start, end - start)));
        start = end + 1;
    }
    readAll(settings);
    return 0;
}
