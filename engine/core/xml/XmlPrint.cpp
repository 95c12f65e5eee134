// XmlNode::Print and WriteXmlText: a tree back to text that ParseXmlText
// reads to the same tree. Every file the game saves (profiles, settings) goes
// through here, so the text is measured first and then written into one
// block; the escaping rules live in one table that the measure and the
// writer both read.
#include "engine/core/xml/XmlNode.h"

#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>

namespace TarnEngine
{

using namespace std::string_view_literals;

namespace
{

// How many characters more than one the printer writes for a character
// below 0x80: 0 for one written as it is, else the length of its entity or
// character reference less one. Line breaks and tabs are written as they are
// in text only. Kept in a table, since the printer asks for every character.
struct EscapeTable
{
    uint8_t extra[2][0x80] = {};
    constexpr EscapeTable()
    {
        for (int attribute = 0; attribute < 2; ++attribute)
        {
            for (int c = 0; c < 0x20; ++c)
                extra[attribute][c] = attribute || (c != '\n' && c != '\t') ? 5 : 0;
            extra[attribute][unsigned('&')] = 4;
            extra[attribute][unsigned('<')] = 3;
            extra[attribute][unsigned('>')] = 3;
            extra[attribute][unsigned('"')] = 5;
        }
    }
};
constexpr EscapeTable kEscapes;

// The characters beyond the table print as they are, except those a signed
// wchar_t holds below zero, which get a reference like control characters.
inline size_t escapeExtra(wchar_t c, bool attribute)
{
    const uint32_t u = static_cast<uint32_t>(c);
    return u < 0x80 ? kEscapes.extra[attribute][u] : (c < 0 ? 5 : 0);
}

inline bool printsAsIs(wchar_t c, bool attribute)
{
    return escapeExtra(c, attribute) == 0;
}

size_t printedLength(std::wstring_view value, bool attribute)
{
    size_t length = value.size();
    for (wchar_t c : value)
        length += escapeExtra(c, attribute);
    return length;
}

// The parser drops a text that is only white space, unless it comes as CDATA. Reading UTF-8, it
// skips byte-order marks and the two non-characters U+FFFE and U+FFFF with the white space.
bool isParserBlank(const std::wstring& value)
{
    for (wchar_t c : value)
        if (c != L' ' && c != L'\t' && c != L'\n' && c != L'\r' && c != L'\v' && c != L'\f' && c != 0xFEFF &&
            c != 0xFFFE && c != 0xFFFF)
            return false;
    return true;
}

// The length of what XmlNode::Print appends, so that the text is written into
// one block instead of being copied each time it outgrows its room.
size_t printedLength(const XmlNode& node, int depth)
{
    const size_t indent = static_cast<size_t>(depth) * 4;
    size_t length = indent + 1 + node.name.size() + 2;
    for (const auto& [key, value] : node.attributes)
        length += 1 + key.size() + 2 + printedLength(value, true) + 1;
    if (node.empty && node.text.empty() && node.children.empty())
        return length + 1;
    length += 1 + 2 + node.name.size();
    if (node.children.empty())
    {
        if (!node.text.empty() && isParserBlank(node.text))
            return length + 9 + node.text.size() + 3;
        return length + printedLength(node.text, false);
    }
    length += 1 + indent;
    for (const auto& child : node.children)
        length += printedLength(*child, depth + 1);
    return length;
}

// Writes what printedLength measured through a pointer, with no checks of
// room on the way: a saved document is many short pieces.
class PrintWriter
{
public:
    explicit PrintWriter(wchar_t* out) : o(out) {}
    void put(wchar_t c) { *o++ = c; }
    void put(std::wstring_view text)
    {
        std::char_traits<wchar_t>::copy(o, text.data(), text.size());
        o += text.size();
    }
    void indent(int depth)
    {
        std::char_traits<wchar_t>::assign(o, static_cast<size_t>(depth) * 4, L' ');
        o += static_cast<size_t>(depth) * 4;
    }
    // Runs of characters that print as themselves are copied whole.
    void escaped(std::wstring_view value, bool attribute)
    {
        static const wchar_t kHex[] = L"0123456789ABCDEF";
        const wchar_t* p = value.data();
        const wchar_t* const end = p + value.size();
        for (;;)
        {
            const wchar_t* run = p;
            while (p != end && printsAsIs(*p, attribute))
                ++p;
            put(std::wstring_view(run, size_t(p - run)));
            if (p == end)
                return;
            const wchar_t c = *p++;
            switch (c)
            {
            case L'&':
                put(L"&amp;"sv);
                break;
            case L'<':
                put(L"&lt;"sv);
                break;
            case L'>':
                put(L"&gt;"sv);
                break;
            case L'"':
                put(L"&quot;"sv);
                break;
            default:
            {
                const wchar_t reference[] = {L'&', L'#', L'x', kHex[(c >> 4) & 0xF], kHex[c & 0xF], L';'};
                put(std::wstring_view(reference, 6));
            }
            }
        }
    }
    void node(const XmlNode& node, int depth)
    {
        indent(depth);
        put(L'<');
        put(node.name);
        for (const auto& [key, value] : node.attributes)
        {
            put(L' ');
            put(key);
            put(L"=\""sv);
            escaped(value, true);
            put(L'"');
        }
        // A node given text or children without clearing `empty` still prints
        // them: dropping them would lose what the caller meant to save.
        if (node.empty && node.text.empty() && node.children.empty())
            put(L'/');
        else
        {
            put(L'>');
            if (node.children.empty())
            {
                if (!node.text.empty() && isParserBlank(node.text))
                {
                    put(L"<![CDATA["sv);
                    put(node.text);
                    put(L"]]>"sv);
                }
                else
                    escaped(node.text, false);
            }
            else
            {
                put(L'\n');
                for (const auto& child : node.children)
                    this->node(*child, depth + 1);
                indent(depth);
            }
            put(L"</"sv);
            put(node.name);
        }
        put(L">\n"sv);
    }
    wchar_t* at() const { return o; }

private:
    wchar_t* o;
};

} // namespace

void XmlNode::Print(std::wstring& out, int depth) const
{
    const size_t length = printedLength(*this, depth);
    const size_t start = out.size();
    out.resize(start + length);
    PrintWriter writer(out.data() + start);
    writer.node(*this, depth);
    // The measure and the writer follow the same rules, piece by piece.
    assert(writer.at() == out.data() + out.size());
}

std::wstring WriteXmlText(const XmlNode& node)
{
    std::wstring out;
    node.Print(out, 0);
    return out;
}

} // namespace TarnEngine
