// Protected settings files; see ProtectedXmlFile.h.
#include "engine/core/files/ProtectedXmlFile.h"

#include <bit>
#include <cstring>
#include <vector>
#include <zlib.h>

#include "engine/core/base/ByteBuffer.h"
#include "engine/core/files/SettingsStore.h"
#include "engine/core/files/Xxtea.h"
#include "engine/core/text/TextConversion.h"
#include "engine/core/text/TextHelpers.h"

namespace TarnEngine
{

namespace
{
// The text the settings key is derived from. Changing it makes every stored
// settings and profile file unreadable.
const wchar_t kSettingsKeyText[] = L"Halcyra Games engine settings";

uint32_t crcOf(const uint8_t* data, size_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0)
    {
        const uInt chunk = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
        crc = crc32(crc, data, chunk);
        data += chunk;
        size -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

uint32_t readU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void writeU32(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}
} // namespace

std::array<uint32_t, 4> BuildSettingsKey(const std::wstring& text)
{
    const std::string bytes = WStringToUtf8(text.empty() ? std::wstring(kSettingsKeyText) : text);
    std::array<uint32_t, 4> key{};
    uLong chain = crc32(0L, Z_NULL, 0);
    for (size_t i = 0; i < key.size(); ++i)
    {
        // Each word continues the checksum over the text once more, so the
        // four words differ while depending only on the text.
        chain = crc32(chain, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
        key[i] = static_cast<uint32_t>(chain) ^ (0x9E3779B9u * static_cast<uint32_t>(i + 1));
    }
    return key;
}

bool BuildProtectedXml(const XmlNode& root, ByteBuffer& out)
{
    return BuildProtectedXmlText(WriteXmlText(root), out);
}

bool BuildProtectedXmlText(const std::wstring& text, ByteBuffer& out)
{
    std::vector<uint8_t> image;
    BuildProtectedXmlUnits(WStringToUtf16Le(text), image);
    return image.size() <= 0xFFFFFFFFu && out.Write(image.data(), static_cast<uint32_t>(image.size()));
}

uint64_t ProtectedXmlImageSize(size_t unitBytes)
{
    // The checksum, then the mark and the text padded to whole words.
    return 4 + (uint64_t(2) + unitBytes + 3) / 4 * 4;
}

ProtectedXmlImage::ProtectedXmlImage(size_t unitBytes)
    : words(new uint32_t[size_t(ProtectedXmlImageSize(unitBytes)) / 4]),
      size(size_t(ProtectedXmlImageSize(unitBytes)))
{
    // The padding after the text is zero; the text itself is the caller's.
    words[size / 4 - 1] = 0;
    uint8_t* payload = bytes() + 4;
    payload[0] = 0xFF;
    payload[1] = 0xFE;
}

void ProtectedXmlImage::Seal()
{
    uint8_t* payload = bytes() + 4;
    const size_t payloadSize = size - 4;
    uint32_t* payloadWords = words.get() + 1;
    const size_t count = payloadSize / 4;
    // The cipher works on little-endian words: on such a machine they are the
    // bytes as they lie.
    if constexpr (std::endian::native != std::endian::little)
        for (size_t i = 0; i < count; ++i)
            payloadWords[i] = readU32(payload + 4 * i);
    const std::array<uint32_t, 4> key = BuildSettingsKey();
    XxteaEncipher(uint32_t(count), payloadWords, key.data());
    if constexpr (std::endian::native != std::endian::little)
        for (size_t i = 0; i < count; ++i)
        {
            const uint32_t word = payloadWords[i];
            writeU32(payload + 4 * i, word);
        }
    writeU32(bytes(), crcOf(payload, payloadSize));
}

void BuildProtectedXmlUnits(const std::vector<uint8_t>& units, std::vector<uint8_t>& image)
{
    ProtectedXmlImage built(units.size());
    if (!units.empty())
        std::memcpy(built.Text(), units.data(), units.size());
    built.Seal();
    image.assign(built.Data(), built.Data() + built.Size());
}

bool SaveProtectedXml(const XmlNode& root, SettingsStore& store, const std::wstring& fileName, int location)
{
    ByteBuffer file;
    if (!BuildProtectedXml(root, file))
        return false;
    return WriteFileViaTemp(store, fileName, location, file);
}

namespace
{
// Whether UTF-16LE code units hold a surrogate without its partner.
bool hasLoneSurrogate(const uint8_t* data, size_t units)
{
    for (size_t i = 0; i < units; ++i)
    {
        const uint32_t u = uint32_t(data[2 * i]) | uint32_t(data[2 * i + 1]) << 8;
        if (u < 0xD800 || u > 0xDFFF)
            continue;
        const uint32_t next = i + 1 < units ? uint32_t(data[2 * i + 2]) | uint32_t(data[2 * i + 3]) << 8 : 0;
        if (u > 0xDBFF || next < 0xDC00 || next > 0xDFFF)
            return true;
        ++i;
    }
    return false;
}
} // namespace

std::unique_ptr<XmlNode> ParseXmlBuffer(ByteBuffer& buffer, std::string* parsedText, bool* replaced)
{
    const uint8_t zeros[2] = {0, 0};
    buffer.SetWritePosition(buffer.GetSize());
    if (!buffer.Write(zeros, 2))
        return nullptr;
    const uint8_t* data = buffer.GetData();
    const size_t size = buffer.GetSize();
    std::string text;
    if (data[0] == 0xFF && data[1] == 0xFE)
    {
        // The code units after the mark, up to the first zero unit.
        size_t units = 0;
        const size_t available = (size - 2) / 2;
        while (units < available && (data[2 + 2 * units] | data[3 + 2 * units]) != 0)
            ++units;
        text = WStringToUtf8(Utf16LeToWString(data + 2, units * 2));
        if (replaced)
            *replaced = hasLoneSurrogate(data + 2, units);
    }
    else
    {
        text.assign(reinterpret_cast<const char*>(data));
        // Bytes that are no UTF-8 are read as U+FFFD.
        if (replaced)
            *replaced = !IsValidUtf8(text);
    }
    // White space in texts is kept: these files hold the player's own data.
    auto root = std::make_unique<XmlNode>();
    if (!ParseXmlText(*root, text.c_str(), true))
        return nullptr;
    if (parsedText)
        *parsedText = std::move(text);
    return root;
}

std::unique_ptr<XmlNode> ReadProtectedXml(const uint8_t* data, size_t size, std::string* parsedText,
                                          bool* replaced)
{
    if (!data || size < 5 || size > 0x7FFFFFF0u)
        return nullptr;
    if (readU32(data) == crcOf(data + 4, size - 4))
    {
        ByteBuffer payload;
        if (payload.Write(data + 4, static_cast<uint32_t>(size - 4)))
        {
            const std::array<uint32_t, 4> key = BuildSettingsKey();
            if (payload.Decipher(key.data()))
                if (std::unique_ptr<XmlNode> root = ParseXmlBuffer(payload, parsedText, replaced))
                    return root;
        }
    }
    // Not a protected file (or not one of ours): perhaps plain XML.
    ByteBuffer plain;
    if (!plain.Write(data, static_cast<uint32_t>(size)))
        return nullptr;
    return ParseXmlBuffer(plain, parsedText, replaced);
}

std::unique_ptr<XmlNode> LoadProtectedXml(SettingsStore& store, const std::wstring& fileName, int location)
{
    ByteBuffer file;
    if (!store.ReadFile(location, fileName, file))
        return nullptr;
    return ReadProtectedXml(file.GetData(), file.GetSize());
}

} // namespace TarnEngine
