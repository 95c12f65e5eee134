// URL escaping of the relay protocol (see UrlEscape.h).
#include "linkwell/http/UrlEscape.h"

namespace linkwell
{

namespace
{

bool isAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F')
    {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::string EscapeBytes(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Three bytes per input byte is the worst case, when nothing is a letter or digit.
    out.reserve(bytes.size() * 3);
    for (char ch : bytes)
    {
        auto c = static_cast<unsigned char>(ch);
        if (isAlnum(c))
        {
            out.push_back(ch);
        }
        else
        {
            out.push_back('%');
            // High nibble then low nibble from the upper-case table: a space (0x20) becomes "%20".
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

std::string UnescapeBytes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Both hex digits must lie inside the text, so "%4" at the end is copied as written.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0)
        {
            // E.g. "%4a" gives 4*16+10 = 74, the byte 'J'; the loop's own increment then steps
            // past the last digit.
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        }
        else
        {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string NarrowUnits(const char16_t* text)
{
    std::string out;
    if (text == nullptr)
    {
        return out;
    }
    for (; *text != 0; ++text)
    {
        // Units are taken one at a time, so each half of a surrogate pair also becomes "?".
        out.push_back(*text <= 0xFF ? static_cast<char>(*text) : '?');
    }
    return out;
}

} // namespace linkwell
