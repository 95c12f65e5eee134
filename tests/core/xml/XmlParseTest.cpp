/*
 * Checks how parsed text becomes a tree. Text and CDATA pieces merge around comments, the empty
 * flag follows content, and attribute values are decoded as UTF-8 while a name byte 0x80 becomes
 * the euro sign. Every attribute survives and is stored sorted. A failed parse leaves the target
 * untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/xml/XmlNode.h"
#include "tests/core/xml/XmlTestParse.h"

using namespace TarnEngine;

namespace
{

// "one", the CDATA "<two>" and "three" join into one text, and the comment adds nothing. An
// element with a child is not empty, while <k/> is.
TEST(XmlParse, ConversionMergesTextAndNamesAreAnsi)
{
    auto node = ParseForTest("<r a=\"1\" a2=\"caf\xC3\xA9\">one<![CDATA[<two>]]><!-- x -->three<k/></r>");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->text, L"one<two>three");
    EXPECT_FALSE(node->empty);
    ASSERT_EQ(node->children.size(), 1u);
    EXPECT_TRUE(node->children[0]->empty);
    EXPECT_EQ(node->attributes.at(L"a2"), L"caf\u00E9");

    // The same byte that UTF-8 would reject in a value reads in a name as U+20AC.
    auto ansi = ParseForTest("<n\x80 v=\"x\"/>");
    ASSERT_TRUE(ansi);
    EXPECT_EQ(ansi->name, L"n\u20AC");
}

TEST(XmlParse, EveryAttributeOfAnElementIsKept)
{
    // More attributes than fit one sorting batch, names out of order, names
    // that prefix one another, and a name outside ASCII among plain ones.
    std::string many = "<r";
    // Twenty-five attributes, k24 down to k0, are given in reverse order; "k10" sorts before "k2",
    // so sorted storage differs from numeric order.
    std::vector<std::pair<std::wstring, std::wstring>> manyExpected;
    for (int i = 24; i >= 0; --i)
    {
        many += " k" + std::to_string(i) + "=\"v" + std::to_string(i) + "\"";
        manyExpected.emplace_back(L"k" + std::to_wstring(i), L"v" + std::to_wstring(i));
    }
    many += "/>";
    struct Case
    {
        std::string text;
        std::vector<std::pair<std::wstring, std::wstring>> expected;
    } cases[] = {
        {many, manyExpected},
        {"<r zeta='1' alpha='caf\xC3\xA9' mid=''/>",
         {{L"zeta", L"1"}, {L"alpha", L"caf\u00E9"}, {L"mid", L""}}},
        {"<r abc='3' a='1' A='0' ab='2'/>", {{L"abc", L"3"}, {L"a", L"1"}, {L"A", L"0"}, {L"ab", L"2"}}},
        {"<r b='1' n\x80='euro' a='2'/>", {{L"b", L"1"}, {L"n\u20AC", L"euro"}, {L"a", L"2"}}},
    };
    for (const Case& c : cases)
    {
        auto node = ParseForTest(c.text.c_str());
        ASSERT_TRUE(node) << c.text;
        EXPECT_EQ(node->attributes.size(), c.expected.size()) << c.text;
        for (const auto& [name, value] : c.expected)
        {
            const std::wstring* found = node->FindAttribute(name);
            ASSERT_NE(found, nullptr) << c.text;
            EXPECT_EQ(*found, value) << c.text;
        }
        // The printer writes them in this order.
        EXPECT_TRUE(std::is_sorted(node->attributes.begin(), node->attributes.end())) << c.text;
    }
}

// The inputs cover empty text, an unclosed element, a mismatched end tag, bare text, an unclosed
// quote, trailing markup and a null pointer. After each failure the target's name and its one
// attribute must be unchanged.
TEST(XmlParse, MalformedTextLeavesTargetAlone)
{
    const char* bad[] = {"", "<a>", "<a></b>", "text only", "<a b=\"1></a>", "<a/><b", nullptr};
    for (const char* text : bad)
    {
        XmlNode target(L"keep");
        target.SetAttribute(L"x", L"y");
        EXPECT_FALSE(ParseXmlText(target, text, true)) << (text ? text : "null");
        EXPECT_EQ(target.name, L"keep");
        EXPECT_EQ(target.attributes.size(), 1u);
    }
}

} // namespace
