// The social-network object's texts; see SocialText.h.
#include "game/social/SocialText.h"

#include <algorithm>
#include <climits>
#include <random>

namespace SocialText
{

namespace
{

// 62 characters: ten digits, then the lower and the upper case letters.
const char kSaltCharacters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
// 248 is 4 × 62, so bytes 0 to 247 give each character exactly four times; bytes 5, 67, 129 and
// 191 all give '5'.
constexpr unsigned kSaltAlphabet = 62;
// Bytes from here up are drawn again, so that every one of the 62 characters is equally likely.
constexpr uint8_t kFirstUnevenByte = 248;

// value is written before the base check: '9' in base 8 sets it to 9 and returns false; letters
// past 'f' or 'F' are never digits.
bool isDigitOf(wchar_t c, int base, int& value)
{
    if (c >= L'0' && c <= L'9')
        value = c - L'0';
    else if (c >= L'a' && c <= L'f')
        value = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F')
        value = c - L'A' + 10;
    else
        return false;
    return value < base;
}

bool isBlank(wchar_t c)
{
    // The six whitespace characters of the C locale, the ones strtol skips.
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f';
}

size_t skipBlanks(const std::wstring& text, size_t at)
{
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

// Past the leading blanks, the sign and the base prefix, as strtol reads them: where the digits
// start.
size_t readNumberStart(const std::wstring& text, bool& negative, int& base)
{
    // Example "  -0x1F": the blanks are skipped, negative is set, and "0x" followed by a hex digit
    // gives base 16 with at on the '1'.
    size_t at = skipBlanks(text, 0);
    negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-'))
        negative = text[at++] == L'-';
    base = 10;
    if (at < text.size() && text[at] == L'0')
    {
        int digit = 0;
        // A hex digit must follow "0x": "0x" or "0xg" stays base 8 with at on the '0', so it reads
        // as 0 and stops at the 'x'.
        if (at + 2 < text.size() && (text[at + 1] == L'x' || text[at + 1] == L'X') &&
            isDigitOf(text[at + 2], 16, digit))
        {
            base = 16;
            at += 2;
        }
        else
            base = 8;
    }
    return at;
}

} // namespace

std::wstring FirstDistributionLine(const std::string& bytes)
{
    // A zero byte ends the line too: nothing past it could cross as text.
    const size_t end = std::min(bytes.find('\n'), bytes.find('\0'));
    const std::string line = bytes.substr(0, end);
    std::wstring wide;
    wide.reserve(line.size());
    for (char c : line)
        wide.push_back(wchar_t(static_cast<unsigned char>(c)));
    return wide;
}

Distribution ReadDistribution(const std::wstring& line)
{
    Distribution read;
    // A prefix test, since rfind from position 0 only matches at the start; a url leaves sku at
    // -1, a SKU leaves url empty.
    if (line.rfind(L"http", 0) == 0)
        read.url = line;
    else
        read.sku = ReadSku(line);
    return read;
}

int32_t ReadSku(const std::wstring& line)
{
    bool negative = false;
    int base = 10;
    size_t at = readNumberStart(line, negative, base);
    int64_t value = 0;
    int digit = 0;
    for (; at < line.size() && isDigitOf(line[at], base, digit); ++at)
        value = std::min<int64_t>(value * base + digit, int64_t(INT32_MAX) + 1);
    if (negative)
        value = -value;
    // Out of range saturates, as the runtime's reader does.
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

bool ParseUserId(const std::wstring& text, int64_t& result)
{
    bool negative = false;
    int base = 10;
    size_t at = readNumberStart(text, negative, base);
    uint64_t magnitude = 0;
    int digit = 0;
    size_t digits = 0;
    // The negative side reaches one further: "-9223372036854775808" fits, the same digits without
    // the sign do not.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    for (; at < text.size() && isDigitOf(text[at], base, digit); ++at, ++digits)
    {
        // Checked before multiplying: this holds exactly when magnitude * base + digit would pass
        // limit, so magnitude never exceeds it.
        if (magnitude > (limit - uint64_t(digit)) / uint64_t(base))
            return false;
        magnitude = magnitude * uint64_t(base) + uint64_t(digit);
    }
    at = skipBlanks(text, at);
    // Trailing blanks are allowed, anything else after the digits is not: "12 " passes, "12a" and
    // "" fail.
    if (digits == 0 || at != text.size())
        return false;
    // The subtraction is unsigned, so a magnitude of 2^63 becomes INT64_MIN without a signed
    // overflow.
    result = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
    return true;
}

std::wstring MakeSalt(const RandomSource& source)
{
    std::wstring made;
    made.reserve(SaltLength);
    uint8_t bytes[64];
    while (made.size() < SaltLength)
    {
        // A missing or failing source falls back to the random device for this batch of 64 bytes;
        // the source is asked again on the next batch.
        if (!source || !source(bytes, sizeof bytes))
        {
            std::random_device device;
            for (uint8_t& b : bytes)
                b = uint8_t(device());
        }
        for (uint8_t b : bytes)
            if (b < kFirstUnevenByte && made.size() < SaltLength)
                made.push_back(wchar_t(kSaltCharacters[b % kSaltAlphabet]));
    }
    return made;
}

bool IsUsableSalt(const std::wstring& salt)
{
    // Only the length is checked, not the characters: any stored salt of 1 to 64 characters is
    // taken.
    return !salt.empty() && salt.size() <= MaxStoredSalt;
}

bool IsPageAddress(const std::string& text)
{
    const std::string lower = LowerAscii(text.substr(0, 8));
    return (lower.rfind("http://", 0) == 0 && text.size() > 7) ||
           (lower.rfind("https://", 0) == 0 && text.size() > 8);
}

std::string LowerAscii(std::string text)
{
    // Bytes outside 'A' to 'Z', UTF-8 ones included, are left as they are.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

} // namespace SocialText
