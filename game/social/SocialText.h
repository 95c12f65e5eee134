// The texts the social-network object reads and makes, as plain functions of their input: the first
// line of the distribution file and the SKU in it, a stored user id, the player's salt and the
// addresses a window may open. Nothing here touches the library, the profile or the display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace SocialText
{

// The longest first line of the distribution file that is read; more is cut off.
constexpr size_t MaxDistributionLine = 2048;
constexpr size_t SaltLength = 16;
// The longest stored salt that is taken: the relay's requests carry it in a block of fixed size,
// and one that does not fit would leave the permission check refused for good.
constexpr size_t MaxStoredSalt = 64;

// What the distribution file's first line names: the distribution's web address (a line that
// begins with "http") or else its SKU.
struct Distribution
{
    std::wstring url;
    int32_t sku = -1;
};

// The first line of the distribution file's bytes, each byte a character of the same value (not
// through the ANSI code page: the library escapes the low byte of each unit and turns larger ones
// into "?", so an address written in UTF-8 reaches the relay as written). The line ends at the first
// line feed or zero byte; a carriage return before it stays.
std::wstring FirstDistributionLine(const std::string& bytes);
Distribution ReadDistribution(const std::wstring& line);
// The SKU read from a first line: decimal, 0x hexadecimal or 0 octal, leading blanks and a sign
// allowed, up to the first character that does not fit; 0 without digits.
int32_t ReadSku(const std::wstring& line);

// A stored user id: the whole text a number (with its base prefix) that fits 64 bits.
bool ParseUserId(const std::wstring& text, int64_t& value);

// Fills out with random bytes; false when the source gives none.
using RandomSource = std::function<bool(uint8_t* out, size_t count)>;
// SaltLength characters from the digits and the ASCII letters, each equally likely; without bytes
// from the source, from the runtime's own random device (never the clock).
std::wstring MakeSalt(const RandomSource& source);
// Whether a stored salt is taken: not empty, and short enough for the relay's requests.
bool IsUsableSalt(const std::wstring& salt);

// Whether a status text is a page address (http or https) that a window may open.
bool IsPageAddress(const std::string& text);
// The ASCII letters in lower case; every other byte as it is.
std::string LowerAscii(std::string text);

} // namespace SocialText
