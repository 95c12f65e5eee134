// The protected form of the engine's settings and profile documents: a
// CRC-32 of the enciphered payload, then the payload (a UTF-16LE document
// text after its byte-order mark, padded to whole words) enciphered with the
// settings key. Reading also accepts a plain XML file in its place.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/xml/XmlNode.h"

namespace TarnEngine
{

class ByteBuffer;
class SettingsStore;

// The 128-bit key of every settings file, built from the given text (the
// engine's settings text by default); the same on every run, never stored.
std::array<uint32_t, 4> BuildSettingsKey(const std::wstring& text = std::wstring());

// Writes the document as a protected file of the store; false on any failure,
// the previous file then being unchanged.
bool SaveProtectedXml(const XmlNode& root, SettingsStore& store, const std::wstring& fileName, int location);

// Reads a protected (or plain XML) file of the store; null when missing,
// damaged or not XML. The caller owns the document.
std::unique_ptr<XmlNode> LoadProtectedXml(SettingsStore& store, const std::wstring& fileName, int location);

// Builds the protected file image of a document.
bool BuildProtectedXml(const XmlNode& root, ByteBuffer& out);
// The same from the document's printed text (WriteXmlText), for a caller
// that checks the text before it is stored.
bool BuildProtectedXmlText(const std::wstring& text, ByteBuffer& out);
// The same from the text's UTF-16LE bytes (WStringToUtf16Le, no mark), for a
// caller that has them already; `image` is replaced.
void BuildProtectedXmlUnits(const std::vector<uint8_t>& units, std::vector<uint8_t>& image);
// The size of the protected image of a text of that many UTF-16LE bytes.
uint64_t ProtectedXmlImageSize(size_t unitBytes);

// A protected image built in place, for a caller that writes the text's
// UTF-16LE bytes (no mark) straight into it: made with room for that many
// bytes, the text written at Text(), then Seal() enciphers it and adds the
// checksum. A profile can be tens of megabytes: nothing is copied on the way.
class ProtectedXmlImage
{
public:
    explicit ProtectedXmlImage(size_t unitBytes = 0);
    uint8_t* Text() { return bytes() + 6; }
    // Once, after the text is written; any thread.
    void Seal();
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(words.get()); }
    size_t Size() const { return size; }

private:
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(words.get()); }
    // The checksum's word, then the payload's.
    std::unique_ptr<uint32_t[]> words;
    size_t size = 0;
};
// The document of a protected (or plain XML) file image; null when neither.
// `parsedText`, when given, receives the UTF-8 text the document was parsed
// from; `replaced`, when given, whether reading replaced anything of the file
// that was not text (a byte that is no UTF-8, a lone UTF-16 surrogate) with
// U+FFFD, so that the document does not hold all the file held.
std::unique_ptr<XmlNode> ReadProtectedXml(const uint8_t* data, size_t size, std::string* parsedText = nullptr,
                                          bool* replaced = nullptr);

// Parses a buffer of document text: UTF-16LE after an FF FE mark, otherwise
// UTF-8 or 8-bit text up to its first zero byte.
std::unique_ptr<XmlNode> ParseXmlBuffer(ByteBuffer& buffer, std::string* parsedText = nullptr,
                                        bool* replaced = nullptr);

} // namespace TarnEngine
