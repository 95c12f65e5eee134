// ParseXmlText: a text through the pre-parse guards and TinyXML, and TinyXML's
// tree converted into XmlNode. Apart from the node's own code because it is
// the one place that knows TinyXML, and the loader's hot path: the conversion
// sorts and widens attributes so that each element's block is filled once.
#include "engine/core/xml/XmlNode.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include <tinyxml.h>

#include "engine/core/text/TextConversion.h"
#include "engine/core/xml/XmlParseGuards.h"

namespace TarnEngine
{

namespace
{

bool isAscii(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < n; ++i)
        if (p[i] & 0x80)
            return false;
    return true;
}

std::wstring wideFromUtf8(const std::string& text)
{
    std::wstring out(text.size(), L'\0');
    out.resize(Utf8ToWideChars(text, out.data()));
    return out;
}

bool asciiLess(const std::string& a, const std::string& b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return a[i] < b[i];
    return a.size() < b.size();
}

// Names are widened from the code page (the parser reads them as bytes).
// Short ones, nearly every name, go through a buffer on the stack.
template <typename Use> void withWideName(const std::string& name, Use use)
{
    wchar_t buffer[64];
    if (name.size() <= std::size(buffer))
    {
        AnsiToWideChars(name, buffer);
        use(std::wstring_view(buffer, name.size()));
    }
    else
        use(std::wstring_view(AnsiToWString(name)));
}

// Values are decoded straight into the element's block; a UTF-8 value never
// has more characters than bytes.
void appendValue(XmlAttributes& target, std::wstring_view name, const std::string& value)
{
    target.AppendInOrder(name, value.size(), [&](wchar_t* out) { return Utf8ToWideChars(value, out); });
}

// The attributes are filled in name order, each appended at the end, which
// spares the search and the moves. ASCII names sort as bytes the same way as
// wide text, so the few TinyXML attributes are ordered before they are
// widened; the names of any other element are widened first and then sorted.
// TinyXML refuses a repeated attribute name, so no key is ever met twice.
void convertAttributes(const TiXmlElement& source, XmlNode& target)
{
    const size_t kMaxSorted = 16;
    const TiXmlAttribute* sorted[kMaxSorted];
    size_t count = 0;
    size_t characters = 0;
    bool plain = true;
    for (const TiXmlAttribute* a = source.FirstAttribute(); a; a = a->Next())
    {
        if (count < kMaxSorted)
            sorted[count] = a;
        ++count;
        characters += a->NameTStr().size() + a->ValueStr().size();
        plain = plain && isAscii(a->NameTStr());
    }
    if (count == 0)
        return;
    target.attributes.reserve(count, characters);
    if (count > kMaxSorted || !plain)
    {
        // Widened first, since code page names need not sort as their bytes.
        std::vector<std::pair<std::wstring, const TiXmlAttribute*>> named;
        named.reserve(count);
        for (const TiXmlAttribute* a = source.FirstAttribute(); a; a = a->Next())
            named.emplace_back(AnsiToWString(a->NameTStr()), a);
        std::stable_sort(named.begin(), named.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < named.size(); ++i)
            if (i + 1 == named.size() || named[i].first != named[i + 1].first)
                appendValue(target.attributes, named[i].first, named[i].second->ValueStr());
        return;
    }
    for (size_t i = 1; i < count; ++i)
        for (size_t j = i; j > 0 && asciiLess(sorted[j]->NameTStr(), sorted[j - 1]->NameTStr()); --j)
            std::swap(sorted[j], sorted[j - 1]);
    for (size_t i = 0; i < count; ++i)
        withWideName(sorted[i]->NameTStr(), [&](std::wstring_view name)
                     { appendValue(target.attributes, name, sorted[i]->ValueStr()); });
}

// False when the elements nest deeper than XmlParseGuards::kMaxParseDepth (the root is level
// 1): such a document is refused whole rather than cut short.
bool convertElement(const TiXmlElement& source, XmlNode& target, int depth)
{
    target.empty = true;
    withWideName(source.ValueStr(), [&](std::wstring_view name) { target.name.assign(name); });
    convertAttributes(source, target);
    // Room for the child elements of a small element at once; a long list
    // grows as it is filled rather than being walked twice.
    size_t elements = 0;
    for (const TiXmlNode* child = source.FirstChild(); child && elements < 16; child = child->NextSibling())
        elements += child->Type() == TiXmlNode::TINYXML_ELEMENT;
    target.children.reserve(elements);
    for (const TiXmlNode* child = source.FirstChild(); child; child = child->NextSibling())
    {
        switch (child->Type())
        {
        case TiXmlNode::TINYXML_ELEMENT:
        {
            target.empty = false;
            if (depth >= XmlParseGuards::kMaxParseDepth)
                return false;
            std::unique_ptr<XmlNode> node(new XmlNode);
            if (!convertElement(*child->ToElement(), *node, depth + 1))
                return false;
            target.children.push_back(std::move(node));
            break;
        }
        case TiXmlNode::TINYXML_TEXT:
            target.empty = false;
            if (target.text.empty())
                target.text = wideFromUtf8(child->ValueStr());
            else
                target.text += wideFromUtf8(child->ValueStr());
            break;
        default:
            break;
        }
    }
    return true;
}

// Each thread's own: the profile writer proves its saves with the parser while the game thread reads.
std::string& lastParseError()
{
    thread_local std::string error;
    return error;
}

bool parseFailed(const char* why)
{
    lastParseError() = why ? why : "";
    return false;
}

} // namespace

const std::string& LastXmlParseError()
{
    return lastParseError();
}

void ClearLastXmlParseError()
{
    lastParseError().clear();
}

bool ParseXmlText(XmlNode& target, const char* text, bool keepWhiteSpace)
{
    lastParseError().clear();
    if (!text)
        return parseFailed("no text");
    XmlParseGuards::Guarded guarded;
    if (const char* why = XmlParseGuards::Guard(text, guarded))
        return parseFailed(why);
    // TinyXML's mode is global: set once, so that later parses on other threads only read it.
    if (keepWhiteSpace && TiXmlBase::IsWhiteSpaceCondensed())
        TiXmlBase::SetCondenseWhiteSpace(false);
    TiXmlDocument document;
    // Rows and columns are never asked for; tracking them costs a quarter of the parse.
    document.SetTabSize(0);
    document.Parse(guarded.text, nullptr, guarded.utf8 ? TIXML_ENCODING_UTF8 : TIXML_DEFAULT_ENCODING);
    if (document.Error())
        return parseFailed(document.ErrorDesc());
    const TiXmlElement* root = document.RootElement();
    if (!root)
        return parseFailed("no root element");
    XmlNode filled;
    if (!convertElement(*root, filled, 1))
        return parseFailed("an element that cannot be read");
    target.children = std::move(filled.children);
    target.name = std::move(filled.name);
    target.text = std::move(filled.text);
    target.attributes = std::move(filled.attributes);
    target.empty = filled.empty;
    return true;
}

} // namespace TarnEngine
