// The UTF-16 and Windows-1252 conversions of TextConversion.h, written out by hand (UTF-8 is the
// platform's codec). Malformed input follows the same rule as UTF-8's: U+FFFD.
#include "engine/core/text/TextConversion.h"

#include <cstring>
#include <cwchar>

namespace TarnEngine
{

namespace
{

// A Unicode scalar value is any code point up to 0x10FFFF outside the surrogate range 0xD800 to
// 0xDFFF, so 0xD800 and 0x110000 both fail.
bool isScalar(uint32_t c)
{
    return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
}

// Windows-1252 characters of the bytes 0x80 to 0x9F; the unassigned ones keep their own value.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The byte-to-wide table is built at compile time. Bytes 0x80 to 0x9F take their character from
// kCp1252High, and every other byte maps to the code point of the same value.
struct Cp1252Table
{
    wchar_t wide[256];
    // The member initializer zero-fills the array before the loop, which a constexpr constructor
    // needs before it can assign elements.
    constexpr Cp1252Table() : wide()
    {
        for (unsigned b = 0; b < 256; ++b)
            wide[b] = (b >= 0x80 && b < 0xA0) ? wchar_t(kCp1252High[b - 0x80]) : wchar_t(b);
    }
};
constexpr Cp1252Table kCp1252;

// Inverts kCp1252: values below 0x80 and from 0xA0 to 0xFF map to the byte of the same value, and
// the switch lists each entry of kCp1252High with its byte. A wide value from 0x80 to 0x9F that
// the switch does not list becomes '?', because that byte stands for another character.
char wideToAnsiChar(wchar_t w)
{
    const uint32_t c = uint32_t(w);
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    switch (c)
    {
    case 0x20AC:
        return char(0x80);
    case 0x0081:
        return char(0x81);
    case 0x201A:
        return char(0x82);
    case 0x0192:
        return char(0x83);
    case 0x201E:
        return char(0x84);
    case 0x2026:
        return char(0x85);
    case 0x2020:
        return char(0x86);
    case 0x2021:
        return char(0x87);
    case 0x02C6:
        return char(0x88);
    case 0x2030:
        return char(0x89);
    case 0x0160:
        return char(0x8A);
    case 0x2039:
        return char(0x8B);
    case 0x0152:
        return char(0x8C);
    case 0x008D:
        return char(0x8D);
    case 0x017D:
        return char(0x8E);
    case 0x008F:
        return char(0x8F);
    case 0x0090:
        return char(0x90);
    case 0x2018:
        return char(0x91);
    case 0x2019:
        return char(0x92);
    case 0x201C:
        return char(0x93);
    case 0x201D:
        return char(0x94);
    case 0x2022:
        return char(0x95);
    case 0x2013:
        return char(0x96);
    case 0x2014:
        return char(0x97);
    case 0x02DC:
        return char(0x98);
    case 0x2122:
        return char(0x99);
    case 0x0161:
        return char(0x9A);
    case 0x203A:
        return char(0x9B);
    case 0x0153:
        return char(0x9C);
    case 0x009D:
        return char(0x9D);
    case 0x017E:
        return char(0x9E);
    case 0x0178:
        return char(0x9F);
    default:
        return '?';
    }
}

// Lone surrogates and values above 0x10FFFF become U+FFFD first. For example, 0x1F600 minus
// 0x10000 is 0xF600, which gives the high unit 0xD800|0x3D = 0xD83D and the low unit 0xDC00|0x200
// = 0xDE00.
void appendUtf16(std::u16string& out, wchar_t w)
{
    uint32_t c = uint32_t(w);
    if (!isScalar(c))
        c = kReplacementChar;
    if (c < 0x10000)
        out += char16_t(c);
    else
    {
        c -= 0x10000;
        out += char16_t(0xD800 | (c >> 10));
        out += char16_t(0xDC00 | (c & 0x3FF));
    }
}

// Decodes UTF-16 units fetched by unit(i); a lone surrogate becomes U+FFFD.
template <class Fetch> std::wstring decodeUtf16(size_t count, Fetch unit)
{
    std::wstring out;
    // There are never fewer units than code points, so count is an upper bound on the output
    // length.
    out.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t u = unit(i);
        // A high surrogate pairs only when another unit follows it. D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, and both units are consumed.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count)
        {
            const uint32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF)
            {
                out += wchar_t(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A high surrogate without a low one, or a low surrogate on its own, becomes one U+FFFD
        // per unit. Every other unit is copied as it is.
        out += (u >= 0xD800 && u <= 0xDFFF) ? kReplacementChar : wchar_t(u);
    }
    return out;
}

} // namespace

// A zero length, a length below -1 and a null text give null. The block is copied with its
// terminating NUL (size + 1), and the caller owns it through the unique_ptr.
std::unique_ptr<char[]> WideToUtf8Alloc(const wchar_t* text, int length)
{
    if (text == nullptr || length == 0 || length < -1)
        return nullptr;
    const size_t n = length == -1 ? std::wcslen(text) : size_t(length);
    const std::string utf8 = WStringToUtf8(std::wstring_view(text, n));
    // An all-empty result also gives null, so a caller cannot tell empty text from a rejected
    // argument.
    if (utf8.empty())
        return nullptr;
    std::unique_ptr<char[]> block(new char[utf8.size() + 1]);
    std::memcpy(block.get(), utf8.c_str(), utf8.size() + 1);
    return block;
}

std::wstring Utf16ToWString(std::u16string_view text)
{
    return decodeUtf16(text.size(), [&](size_t i) { return uint32_t(text[i]); });
}

std::u16string WStringToUtf16(std::wstring_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (const wchar_t w : text)
        appendUtf16(out, w);
    return out;
}

// Each pair of bytes is read low byte first, so 41 00 gives U+0041. A null pointer gives the empty
// string, and a trailing odd byte adds one U+FFFD after the decoded text.
std::wstring Utf16LeToWString(const void* bytes, size_t byteCount)
{
    if (bytes == nullptr)
        return {};
    const auto* b = static_cast<const unsigned char*>(bytes);
    std::wstring out =
        decodeUtf16(byteCount / 2, [&](size_t i) { return uint32_t(b[2 * i] | (b[2 * i + 1] << 8)); });
    if (byteCount % 2 != 0)
        out += kReplacementChar;
    return out;
}

std::vector<uint8_t> WStringToUtf16Le(std::wstring_view text)
{
    const std::u16string units = WStringToUtf16(text);
    // Each unit is written as two bytes, low byte first, and no byte-order mark is written.
    std::vector<uint8_t> out(units.size() * 2);
    for (size_t i = 0; i < units.size(); ++i)
    {
        out[2 * i] = uint8_t(units[i] & 0xFF);
        out[2 * i + 1] = uint8_t(units[i] >> 8);
    }
    return out;
}

wchar_t AnsiCharToWide(unsigned char c)
{
    // Every unsigned char is below 256, so any byte indexes the table safely.
    return kCp1252.wide[c];
}

std::wstring AnsiToWString(const char* text)
{
    if (text == nullptr)
        return {};
    return AnsiToWString(std::string_view(text));
}

std::wstring AnsiToWString(std::string_view text)
{
    // Each byte becomes exactly one wide character, so the output is sized to text.size() up
    // front.
    std::wstring out(text.size(), L'\0');
    AnsiToWideChars(text, out.data());
    return out;
}

// out must have room for text.size() characters. No terminator is written.
void AnsiToWideChars(std::string_view text, wchar_t* out)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = kCp1252.wide[s[i]];
}

std::wstring AnsiToWStringN(const char* text, size_t count)
{
    if (text == nullptr)
        return {};
    // strnlen stops at the first NUL or after count bytes, whichever comes first.
    return AnsiToWString(std::string_view(text, strnlen(text, count)));
}

std::wstring ToWideString(const std::string& text)
{
    return AnsiToWString(std::string_view(text));
}

std::string WideToAnsiN(const wchar_t* text, size_t count)
{
    if (text == nullptr)
        return {};
    // The count is taken as it stands, so embedded NULs are converted to NUL bytes rather than
    // ending the text.
    return WStringToAnsi(std::wstring_view(text, count));
}

std::string WStringToAnsi(std::wstring_view text)
{
    // Each character gives exactly one byte. Anything outside the code page, including any
    // character above the Basic Multilingual Plane, gives '?'.
    std::string out(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = wideToAnsiChar(text[i]);
    return out;
}

} // namespace TarnEngine
