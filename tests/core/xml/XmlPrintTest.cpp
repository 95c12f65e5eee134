/*
 * Tests the XML printer's output and its round trip through the parser. One test checks the exact
 * printed form: indentation, attribute order, escaping and self-closing elements. Others print a
 * tree, convert it to UTF-8 and parse it back, requiring identical text and attributes. Those
 * trees hold characters the parser skips, random text with markup, controls and astral characters,
 * and unsigned values stored in signed form.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/text/TextConversion.h"
#include "engine/core/text/TextHelpers.h"
#include "engine/core/xml/XmlNode.h"

using namespace TarnEngine;

namespace
{

// Children are indented four spaces and attributes are printed sorted, "a" before "b". Quotes,
// ampersands and angle brackets in values become entities, and a node without children or text
// closes itself.
TEST(XmlPrint, PrintForms)
{
    XmlNode root(L"Root");
    XmlNode* single = root.AddNewChild(L"Single");
    single->SetAttribute(L"b", L"say \"hi\" & <bye>");
    single->SetAttribute(L"a", L"0");
    single->SetAttribute(L"a", L"1"); // replaces, never adds a second "a"
    XmlNode* text = root.AddNewChild(L"Text");
    text->text = L"line";
    text->empty = false;
    EXPECT_EQ(WriteXmlText(root), L"<Root>\n"
                                  L"    <Single a=\"1\" b=\"say &quot;hi&quot; &amp; &lt;bye&gt;\"/>\n"
                                  L"    <Text>line</Text>\n"
                                  L"</Root>\n");
    XmlNode leaf(L"Leaf");
    EXPECT_EQ(WriteXmlText(leaf), L"<Leaf/>\n");
    // Text set while empty is still true is printed anyway, so text takes precedence over the
    // flag.
    leaf.text = L"set without clearing empty";
    EXPECT_EQ(WriteXmlText(leaf), L"<Leaf>set without clearing empty</Leaf>\n");
    // After index 0 is removed only one child is left, so index 1 is out of range and RemoveChild
    // returns false without changing anything.
    EXPECT_TRUE(root.RemoveChild(0));
    EXPECT_FALSE(root.RemoveChild(1));
    EXPECT_EQ(root.children.size(), 1u);
}

// The byte-order mark U+FEFF and the non-characters U+FFFE and U+FFFF are skipped by the parser
// when they appear raw. The printed text must still bring them back, alone or among other
// characters.
TEST(XmlPrint, TextOfCharactersTheParserSkipsReadsBack)
{
    for (const std::wstring value : {L"\uFEFF", L" \uFFFE\t", L"\uFFFF", L"\uFEFFx"})
    {
        XmlNode root(L"r");
        XmlNode* child = root.AddNewChild(L"t");
        child->text = value;
        child->empty = false;
        const std::string utf8 = WStringToUtf8(WriteXmlText(root));
        XmlNode back;
        ASSERT_TRUE(ParseXmlText(back, utf8.c_str(), true)) << utf8;
        ASSERT_EQ(back.children.size(), 1u);
        EXPECT_EQ(back.children[0]->text, value) << utf8;
    }
}

// Random text of every kind the printer must protect: markup characters,
// control characters, white space alone, characters beyond the BMP.
std::wstring randomText(std::mt19937& rng)
{
    // Markup characters, both quote marks, ';' and '#', which appear in references, the whitespace
    // and control characters, DEL, and ']', which can begin the CDATA terminator "]]>".
    static const wchar_t kSpecial[] = {L'&',  L'<',  L'>',  L'"', L'\'',   L';',    L'#',    L'\t', L'\n',
                                       L'\r', L'\v', L'\f', L' ', L'\x01', L'\x1F', L'\x7F', L']'};
    std::uniform_int_distribution<int> length(0, 24);
    // Kinds 0 and 1 give special characters, 2 printable ASCII, 3 the BMP, and 4 and 5 astral code
    // points, so each of the special and astral kinds takes about a third.
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_int_distribution<int> special(0, sizeof(kSpecial) / sizeof(kSpecial[0]) - 1);
    std::uniform_int_distribution<int> ascii(0x20, 0x7E);
    std::uniform_int_distribution<int> bmp(0xA0, 0xFFFD);
    std::uniform_int_distribution<int> astral(0x10000, 0x10FFFF);
    std::wstring out;
    int n = length(rng);
    for (int i = 0; i < n; ++i)
    {
        switch (kind(rng))
        {
        case 0:
        case 1:
            out += kSpecial[special(rng)];
            break;
        case 2:
            out += wchar_t(ascii(rng));
            break;
        case 3:
        {
            int c = bmp(rng);
            // Surrogate code points are not characters on their own, so any draw in D800 to DFFF
            // is swapped for one fixed ordinary BMP character. The BMP range already stops at
            // FFFD, leaving out FFFE and FFFF.
            if (c >= 0xD800 && c < 0xE000)
                c = 0x4E2D;
            out += wchar_t(c);
            break;
        }
        default:
            // The whole code point fits in one wchar_t only where wchar_t is 32 bits wide.
            out += wchar_t(astral(rng));
        }
    }
    return out;
}

// Four children each get a random attribute and a random text. After printing, UTF-8 conversion
// and parsing, both must read back exactly, and printing the parsed tree must give the same output
// again.
TEST(XmlPrint, AnyTextAndAttributeReadsBackIdentical)
{
    std::mt19937 rng(20261210);
    for (int round = 0; round < 400; ++round)
    {
        XmlNode root(L"Profile");
        std::vector<std::wstring> values;
        for (int i = 0; i < 4; ++i)
        {
            XmlNode* child = root.AddNewChild(L"Item");
            values.push_back(randomText(rng));
            values.push_back(randomText(rng));
            child->SetAttribute(L"value", values[values.size() - 2]);
            child->text = values.back();
            // A child with empty text is marked empty so it prints self-closed, as a parsed empty
            // element would.
            child->empty = child->text.empty();
        }
        const std::string utf8 = WStringToUtf8(WriteXmlText(root));
        XmlNode back;
        ASSERT_TRUE(ParseXmlText(back, utf8.c_str(), true)) << utf8;
        ASSERT_EQ(back.children.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(back.children[i]->attributes.at(L"value"), values[2 * i]) << utf8;
            EXPECT_EQ(back.children[i]->text, values[2 * i + 1]) << utf8;
        }
        EXPECT_EQ(WriteXmlText(back), WriteXmlText(root));
    }
}

// Unsigned members are stored as "%d" (so 2^31 and up appear negative, as in
// every stored profile); the readers' unsigned conversion must give them back.
TEST(XmlPrint, UnsignedValuesRoundTripThroughStoredText)
{
    // The values run across the sign boundary: 0x7FFFFFFF prints positive, while 0x80000000 and
    // above print negative, 0xFFFFFFFF as "-1".
    const uint32_t values[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (uint32_t value : values)
    {
        std::wstring type;
        XmlNode root(L"ItemState");
        XmlNode* state = root.AddNewChild(L"m_state");
        // SerializeUIntValue returns the value text and fills type, which must come back as
        // "uint".
        state->SetAttribute(L"value", SerializeUIntValue(value, type));
        state->SetAttribute(L"type", type);
        const std::string text = WStringToUtf8(WriteXmlText(root));
        XmlNode back;
        // This parse drops whitespace, and FindChild's case-blind match finds "m_state" under the
        // name "M_STATE".
        ASSERT_TRUE(ParseXmlText(back, text.c_str(), false));
        const XmlNode* read = back.FindChild(L"M_STATE");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetStringAttribute(L"type", L""), L"uint");
        // WStringToInt must turn "-1" back into 0xFFFFFFFF, and the plain unsigned spelling
        // "4294967295" into the same value.
        EXPECT_EQ(WStringToInt(read->GetStringAttribute(L"value", L"")), value) << text;
        // A value written in unsigned form by hand reads the same.
        EXPECT_EQ(WStringToInt(std::to_wstring(value)), value);
    }
}

} // namespace
