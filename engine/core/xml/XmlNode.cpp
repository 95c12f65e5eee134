// XmlNode and XmlAttributes themselves: building and editing a tree, and
// reading it back through path queries and typed attribute readers. Parsing
// (XmlParse.cpp, with the guards of XmlParseGuards.cpp) and printing
// (XmlPrint.cpp) live apart, so this file knows neither TinyXML nor escaping.
#include "engine/core/xml/XmlNode.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/text/TextHelpers.h"

namespace TarnEngine
{

namespace
{

// Walks a path as SplitString with trimming splits it on '/': blanks around
// steps are dropped, empty steps before the first real one are skipped.
template <typename Visit> bool forEachStep(const std::wstring& path, Visit visit)
{
    const size_t size = path.size();
    size_t pos = 0;
    bool any = false;
    // Leading and trailing blanks of each step are dropped. Empty steps before the first real one
    // are skipped, but later ones are visited: "/ a / b" visits "a" and "b", while "a//b" visits
    // "a", "" and "b".
    while (pos < size && std::iswspace(static_cast<wint_t>(path[pos])))
        ++pos;
    for (;;)
    {
        size_t end = path.find(L'/', pos);
        if (end == std::wstring::npos)
            end = size;
        size_t last = end;
        while (last > pos && std::iswspace(static_cast<wint_t>(path[last - 1])))
            --last;
        if (last > pos || any)
        {
            any = true;
            // The flag tells the visitor whether this is the final step. A false return stops the
            // walk and makes the whole walk return false.
            if (!visit(std::wstring_view(path.data() + pos, last - pos), end == size))
                return false;
        }
        // A path with no real step visits nothing and returns true.
        if (end == size)
            return true;
        pos = end + 1;
        while (pos < size && std::iswspace(static_cast<wint_t>(path[pos])))
            ++pos;
    }
}

XmlNode* firstNamed(const XmlNode& node, std::wstring_view step)
{
    // Compares names exactly, case included, and takes the first match.
    for (const auto& child : node.children)
        if (child->name == step)
            return child.get();
    return nullptr;
}

} // namespace

void XmlAttributes::clear()
{
    block.clear();
    entries = 0;
    copies.reset();
}

void XmlAttributes::checkLengths(size_t nameSize, size_t valueSize)
{
    // Each length is stored in a single wchar_t of the header as a 32-bit value, so a longer name
    // or value throws length_error.
    if (nameSize > UINT32_MAX || valueSize > UINT32_MAX)
        throw std::length_error("XmlAttributes");
}

XmlAttributes::const_iterator XmlAttributes::lowerBound(std::wstring_view name) const
{
    const_iterator it = begin();
    // A linear scan: entries are kept sorted by name, and it stops at the first entry whose name
    // is not less than name.
    for (const const_iterator last = end(); it != last && it->first < name; ++it)
    {
    }
    return it;
}

XmlAttributes::const_iterator XmlAttributes::find(std::wstring_view name) const
{
    const const_iterator it = lowerBound(name);
    return it != end() && it->first == name ? it : end();
}

const std::wstring* XmlAttributes::FindValue(std::wstring_view name) const
{
    const const_iterator it = find(name);
    if (it == end())
        return nullptr;
    // The packed block holds no std::wstring objects, so the value is copied out on first request
    // into a per-entry slot and the address of that copy is returned. The slots are dropped by
    // insert_or_assign and clear, which ends every pointer handed out.
    if (!copies)
        copies = std::make_unique<std::optional<std::wstring>[]>(entries);
    std::optional<std::wstring>& copy = copies[it.Index()];
    if (!copy)
        copy.emplace(it->second);
    return &*copy;
}

const std::wstring& XmlAttributes::at(std::wstring_view name) const
{
    const std::wstring* value = FindValue(name);
    if (!value)
        throw std::out_of_range("XmlAttributes::at");
    return *value;
}

void XmlAttributes::insert_or_assign(std::wstring_view name, std::wstring_view value)
{
    // When holds reports the name or the value, both are copied and the call is repeated on the
    // copies, because editing the block could move or overwrite what the views see.
    if (holds(name) || holds(value))
    {
        const std::wstring nameCopy(name), valueCopy(value);
        insert_or_assign(nameCopy, valueCopy);
        return;
    }
    checkLengths(name.size(), value.size());
    const const_iterator it = lowerBound(name);
    // Each entry is laid out as a header of kHeader units, whose first two hold the name length
    // and value length, then the name, then the value. The name therefore starts at at + kHeader.
    const size_t at = size_t(it.at - block.data());
    if (it != end() && it->first == name)
    {
        // An existing name keeps its place: the old value is replaced in place and its stored
        // length is updated.
        block.replace(at + kHeader + name.size(), it->second.size(), value);
        block[at + 1] = static_cast<wchar_t>(static_cast<uint32_t>(value.size()));
    }
    else
    {
        const wchar_t header[kHeader] = {static_cast<wchar_t>(static_cast<uint32_t>(name.size())),
                                         static_cast<wchar_t>(static_cast<uint32_t>(value.size()))};
        // The new entry goes in at the lower-bound position, so the block stays sorted by name.
        block.insert(at, header, kHeader);
        block.insert(at + kHeader, name);
        block.insert(at + kHeader + name.size(), value);
        ++entries;
    }
    // Offsets and indices may have shifted, so the cached copies are dropped.
    copies.reset();
}

bool XmlAttributes::operator==(const XmlAttributes& other) const
{
    // Entries are kept sorted, so two sets with the same pairs compare equal whatever order they
    // were inserted in.
    return entries == other.entries && block == other.block;
}

void XmlNode::AppendChild(std::unique_ptr<XmlNode> child)
{
    // A null child is ignored and leaves the empty flag as it was.
    if (!child)
        return;
    children.push_back(std::move(child));
    empty = false;
}

XmlNode* XmlNode::AddNewChild(const std::wstring& childName)
{
    auto child = std::make_unique<XmlNode>(childName);
    // The returned pointer is owned by children and lives as long as the child stays in the tree.
    XmlNode* raw = child.get();
    AppendChild(std::move(child));
    return raw;
}

void XmlNode::SetAttribute(const std::wstring& attributeName, const std::wstring& value)
{
    attributes.insert_or_assign(attributeName, value);
}

bool XmlNode::RemoveChild(size_t index)
{
    if (index >= children.size())
        return false;
    // The children after index move down by one.
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

// At each step it takes the first child with that exact name. A path with no real step returns
// this node itself.
XmlNode* XmlNode::GetChild(const std::wstring& path) const
{
    const XmlNode* node = this;
    bool found = forEachStep(path,
                             [&](std::wstring_view step, bool)
                             {
                                 node = firstNamed(*node, step);
                                 return node != nullptr;
                             });
    return found ? const_cast<XmlNode*>(node) : nullptr;
}

// out is cleared first. Each step before the last follows only the first matching child, the last
// step collects every child with its name, and a missing intermediate step leaves out empty.
void XmlNode::GetChildren(const std::wstring& path, std::vector<XmlNode*>& out) const
{
    out.clear();
    const XmlNode* node = this;
    forEachStep(path,
                [&](std::wstring_view step, bool last)
                {
                    if (!last)
                    {
                        node = firstNamed(*node, step);
                        return node != nullptr;
                    }
                    for (const auto& child : node->children)
                        if (child->name == step)
                            out.push_back(child.get());
                    return true;
                });
}

// Looks at direct children only, ignoring case, with no path splitting.
XmlNode* XmlNode::FindChild(const std::wstring& childName) const
{
    for (const auto& child : children)
        if (EqualsNoCase(child->name, childName))
            return child.get();
    return nullptr;
}

// A missing node and an empty text both give the empty string.
std::wstring XmlNode::GetChildText(const std::wstring& path) const
{
    const XmlNode* node = GetChild(path);
    return node ? node->text : std::wstring();
}

const std::wstring* XmlNode::FindAttribute(const std::wstring& attributeName) const
{
    return attributes.FindValue(attributeName);
}

bool XmlNode::GetAttribute(const std::wstring& attributeName, std::wstring& out) const
{
    const auto it = attributes.find(attributeName);
    if (it == attributes.end())
    {
        // out is cleared on a miss, so it never keeps a stale value.
        out.clear();
        return false;
    }
    out.assign(it->second);
    return true;
}

std::wstring XmlNode::GetStringAttribute(const std::wstring& attributeName, const std::wstring& defaultValue,
                                         bool* found) const
{
    const auto it = attributes.find(attributeName);
    if (found)
        *found = it != attributes.end();
    return it != attributes.end() ? std::wstring(it->second) : defaultValue;
}

// Only "true", "t", "yes", "y" and "1" count, ignoring case. Any other value that is present gives
// false, not the default.
bool XmlNode::GetBoolAttribute(const std::wstring& attributeName, bool defaultValue) const
{
    const auto it = attributes.find(attributeName);
    if (it == attributes.end())
        return defaultValue;
    const std::wstring lower = ToLower(it->second);
    return lower == L"true" || lower == L"t" || lower == L"yes" || lower == L"y" || lower == L"1";
}

double XmlNode::GetDoubleAttribute(const std::wstring& attributeName, double defaultValue) const
{
    const std::wstring* value = FindAttribute(attributeName);
    if (!value)
        return defaultValue;
    // The files write a decimal point whatever the player's locale.
    return WStringToDouble(*value);
}

float XmlNode::GetFloatAttribute(const std::wstring& attributeName, float defaultValue) const
{
    // The attribute is read as a double and then narrowed to float.
    return static_cast<float>(GetDoubleAttribute(attributeName, defaultValue));
}

namespace
{
// Signed base-10 conversion with the 32-bit range of the original runtime.
int readInt(const wchar_t* text, const wchar_t** end)
{
    wchar_t* stop = nullptr;
    errno = 0;
    // Reads in base 10 after any leading blanks. A value outside the int range is clamped to
    // INT_MAX or INT_MIN.
    long long v = std::wcstoll(text, &stop, 10);
    *end = stop;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}
} // namespace

// "3,4" gives {3, 4}, and any single character can separate the two, so "3x4" does too. "3" gives
// {3, 0}. A value with no leading number leaves end at the start, so "abc" reads its second number
// from "bc" and gives {0, 0}.
std::pair<int, int> XmlNode::GetIntPairAttribute(const std::wstring& attributeName, int defaultFirst,
                                                 int defaultSecond) const
{
    const std::wstring* value = FindAttribute(attributeName);
    if (!value)
        return {defaultFirst, defaultSecond};
    const wchar_t* end = nullptr;
    int first = readInt(value->c_str(), &end);
    // One separator character follows the first number; a value that ends
    // there has no second number, which then reads as 0.
    if (*end == L'\0')
        return {first, 0};
    int second = readInt(end + 1, &end);
    return {first, second};
}

} // namespace TarnEngine
