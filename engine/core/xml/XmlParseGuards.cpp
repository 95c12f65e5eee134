// The pre-parse guards; see XmlParseGuards.h.
#include "engine/core/xml/XmlParseGuards.h"

#include <cstring>
#include <string_view>

#include "engine/core/text/TextConversion.h"

namespace TarnEngine::XmlParseGuards
{

namespace
{

// Just past the first c (or terminator) at or after s; the end of the text when there is none.
const char* afterChar(const char* s, char c)
{
    const char* found = std::strchr(s, c);
    return found ? found + 1 : s + std::strlen(s);
}

const char* afterText(const char* s, const char* terminator, size_t length)
{
    const char* found = std::strstr(s, terminator);
    return found ? found + length : s + std::strlen(s);
}

bool startsWith(const char* s, const char* prefix)
{
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Whether the prolog holds a document type declaration, and whether it ends.
enum class DocumentType
{
    None,
    Found,
    Unterminated,
};

// TinyXML reads a declaration only up to its first '>', so an internal subset
// ("<!DOCTYPE a [<!ELEMENT a ANY>]>") leaves "]>" behind and no root is found.
// The declaration is found here, its quoted literals, comments and processing
// instructions stepped over, so that it can be cut out before parsing; the
// tree keeps no trace of it anyway.
DocumentType findDocumentType(const char* text, size_t& begin, size_t& end)
{
    const char* p = text;
    if (startsWith(p, "\xEF\xBB\xBF"))
        p += 3;
    for (;;)
    {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;
        if (startsWith(p, "<?"))
        {
            const char* close = std::strstr(p + 2, "?>");
            if (!close)
                return DocumentType::None;
            p = close + 2;
        }
        else if (startsWith(p, "<!--"))
        {
            const char* close = std::strstr(p + 4, "-->");
            if (!close)
                return DocumentType::None;
            p = close + 3;
        }
        else if (startsWith(p, "<!DOCTYPE"))
            break;
        else
            return DocumentType::None;
    }
    begin = size_t(p - text);
    p += 9;
    bool inSubset = false;
    while (*p)
    {
        const char c = *p;
        if (c == '"' || c == '\'')
        {
            const char* close = std::strchr(p + 1, c);
            if (!close)
                return DocumentType::Unterminated;
            p = close + 1;
        }
        else if (inSubset && startsWith(p, "<!--"))
        {
            const char* close = std::strstr(p + 4, "-->");
            if (!close)
                return DocumentType::Unterminated;
            p = close + 3;
        }
        else if (inSubset && startsWith(p, "<?"))
        {
            const char* close = std::strstr(p + 2, "?>");
            if (!close)
                return DocumentType::Unterminated;
            p = close + 2;
        }
        else if (!inSubset && c == '[')
        {
            inSubset = true;
            ++p;
        }
        else if (inSubset && c == ']')
        {
            inSubset = false;
            ++p;
        }
        else if (!inSubset && c == '>')
        {
            end = size_t(p + 1 - text);
            return DocumentType::Found;
        }
        else
            ++p;
    }
    return DocumentType::Unterminated;
}

// The bytes that end a step through a start tag.
struct TagStops
{
    bool stops[256] = {};
    constexpr TagStops()
    {
        stops[0] = true;
        stops[static_cast<unsigned char>('>')] = true;
        stops[static_cast<unsigned char>('/')] = true;
        stops[static_cast<unsigned char>('=')] = true;
    }
};
constexpr TagStops kTagStops;

bool nestingWithinLimit(const char* s)
{
    int depth = 0;
    for (;;)
    {
        s = std::strchr(s, '<');
        if (!s)
            return true;
        const char next = s[1];
        if (next == '!')
        {
            if (std::strncmp(s, "<!--", 4) == 0)
                s = afterText(s + 4, "-->", 3);
            else if (std::strncmp(s, "<![CDATA[", 9) == 0)
                s = afterText(s + 9, "]]>", 3);
            else
                s = afterChar(s + 2, '>');
            continue;
        }
        if (next == '?')
        {
            s = afterChar(s + 2, '>');
            continue;
        }
        if (next == '/')
        {
            depth = depth > 0 ? depth - 1 : 0;
            s = afterChar(s + 2, '>');
            continue;
        }
        // A start tag: quotes count only where an attribute value begins.
        if (++depth > kMaxParseDepth)
            return false;
        ++s;
        for (;;)
        {
            while (!kTagStops.stops[static_cast<unsigned char>(*s)])
                ++s;
            const char c = *s;
            if (c == '\0')
                return true;
            if (c == '>')
                break;
            ++s;
            if (c == '/')
            {
                if (*s == '>' && depth > 0)
                    --depth;
                continue;
            }
            // c is '='.
            while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r')
                ++s;
            if (*s == '"' || *s == '\'')
            {
                s = std::strchr(s + 1, *s);
                if (!s)
                    return true;
                ++s;
            }
        }
        ++s;
    }
}

// On well-formed UTF-8, TinyXML's UTF-8 mode reads differently from its
// default mode only at character references (above U+007F) and at the three
// sequences it steps over like white space (the byte-order mark, U+FFFE and
// U+FFFF, each led by 0xEF); it also takes a fifth longer. A text with
// neither reads the same either way, and is parsed in the default mode.
bool readsApartAsUtf8(std::string_view text)
{
    if (text.find('\xEF') != std::string_view::npos)
        return true;
    for (size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1))
        if (at + 1 < text.size() && text[at + 1] == '#')
            return true;
    return false;
}

} // namespace

const char* Guard(const char* text, Guarded& out)
{
    out.changed.clear();
    out.utf8 = false;
    // Whether out.changed already holds the text.
    bool copied = false;
    size_t length = std::strlen(text);
    size_t typeBegin = 0, typeEnd = 0;
    switch (findDocumentType(text, typeBegin, typeEnd))
    {
    case DocumentType::Unterminated:
        return "an unterminated document type declaration";
    case DocumentType::Found:
        out.changed.reserve(length - (typeEnd - typeBegin) + 4);
        out.changed.assign(text, typeBegin);
        out.changed.append(text + typeEnd, length - typeEnd);
        text = out.changed.c_str();
        length = out.changed.size();
        copied = true;
        break;
    case DocumentType::None:
        break;
    }
    if (!nestingWithinLimit(text))
        return "elements nested too deep";
    // TinyXML steps over a whole UTF-8 sequence at once, so a text cut inside
    // its last character would be read past its terminator: such a text is
    // parsed from a copy with room to spare.
    for (size_t back = 1; back <= 3 && back <= length; ++back)
    {
        if (static_cast<unsigned char>(text[length - back]) >= 0xC0)
        {
            if (!copied)
            {
                out.changed.reserve(length + 4);
                out.changed.assign(text, length);
            }
            out.changed.append(4, '\0');
            text = out.changed.c_str();
            break;
        }
    }
    // Left to guess, TinyXML takes UTF-8 only from a byte-order mark or a
    // declaration and otherwise stores a character reference above U+007F as
    // one byte, which the conversion then reads as broken UTF-8. Its output is
    // always read as UTF-8, so well-formed UTF-8 (every converted UTF-16 file
    // among it) is parsed as such; other bytes keep the guess, which steps
    // through them one at a time instead of swallowing the markup after them.
    const std::string_view whole(text, length);
    out.utf8 = IsValidUtf8(whole) && readsApartAsUtf8(whole);
    out.text = text;
    return nullptr;
}

} // namespace TarnEngine::XmlParseGuards
