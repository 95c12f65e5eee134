/*
 * Tests XmlNode path lookups, child collection and typed attribute readers, and the sorted
 * XmlAttributes block. The node tests parse the shared kDocument through ParseForTest and check
 * each query against the ids written into it. The attribute-block test applies the same random
 * edits to an XmlAttributes and a std::map, then requires both to hold the same names, order and
 * values after every step. No test shares state with another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/text/TextHelpers.h"
#include "engine/core/xml/XmlNode.h"
#include "tests/core/xml/XmlTestParse.h"

using namespace TarnEngine;

namespace
{

// Two "a" elements, where only the second holds a "b", show that a path follows the first match
// only. "Entry" and "entry" tell the case-sensitive GetChild apart from the case-blind FindChild.
const char* kDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- a comment -->
<Root kind="test">
    <a id="1"><c/></a>
    <a id="2"><b id="inner"/></a>
    <Entry id="e1"><Text>first</Text></Entry>
    <Entry id="e2"><Text>second</Text></Entry>
    <entry id="lower"/>
</Root>)";

// As the cases require: blanks and leading slashes are ignored, and an empty path gives the root
// itself. Each step takes the first child of that name with no backtracking, so "a/b" fails. Names
// match case-sensitively, and a trailing slash or an empty inner step gives null.
TEST(XmlNode, PathQueries)
{
    auto root = ParseForTest(kDocument);
    ASSERT_TRUE(root);
    struct Case
    {
        const wchar_t* path;
        const wchar_t* id; // null: no element; empty: the root itself
    } cases[] = {
        {L"", L""},
        {L"/", L""},
        {L"  ", L""},
        {L"Entry", L"e1"},
        {L"/Entry", L"e1"},
        {L" / Entry ", L"e1"},
        {L"//Entry", L"e1"},
        {L"a", L"1"},
        {L"a/b", nullptr}, // the first "a" has no "b"
        {L"entry", L"lower"},
        {L"ENTRY", nullptr},
        {L"Entry/", nullptr},
        {L"Entry//Text", nullptr},
        {L"missing", nullptr},
    };
    for (const Case& c : cases)
    {
        XmlNode* found = root->GetChild(c.path);
        if (!c.id)
        {
            EXPECT_EQ(found, nullptr) << c.path;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.path;
        // An empty id, unlike a null one, means the path must resolve to the root node itself.
        if (*c.id == 0)
            EXPECT_EQ(found, root.get()) << c.path;
        else
            EXPECT_EQ(found->GetStringAttribute(L"id", L""), c.id) << c.path;
    }
    // GetChildText follows the same path rules and gives an empty string when the path leads
    // nowhere.
    EXPECT_EQ(root->GetChildText(L"/Entry/Text"), L"first");
    EXPECT_EQ(root->GetChildText(L"Entry/Nothing"), L"");
    // FindChild ignores case and returns the first match in document order, so "ENTRY" finds e1
    // rather than the later "entry".
    ASSERT_NE(root->FindChild(L"ENTRY"), nullptr);
    EXPECT_EQ(root->FindChild(L"ENTRY")->GetStringAttribute(L"id", L""), L"e1");
    EXPECT_EQ(root->FindChild(L"nothing"), nullptr);
}

// Each step before the last follows the first match only; the last step collects every match. That
// is why "Entry/Text" yields one node although each of the two Entry elements has a Text. An empty
// path yields nothing here, unlike GetChild, which returns the root.
TEST(XmlNode, GetChildrenTakesEveryMatchOfTheLastStep)
{
    auto root = ParseForTest(kDocument);
    ASSERT_TRUE(root);
    // Seeding out with the root shows that GetChildren replaces the vector's contents instead of
    // appending to them.
    std::vector<XmlNode*> out{root.get()};
    root->GetChildren(L"/Entry", out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->GetStringAttribute(L"id", L""), L"e1");
    EXPECT_EQ(out[1]->GetStringAttribute(L"id", L""), L"e2");
    root->GetChildren(L"Entry/Text", out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->text, L"first");
    root->GetChildren(L"missing/Text", out);
    EXPECT_TRUE(out.empty());
    root->GetChildren(L"", out);
    EXPECT_TRUE(out.empty());
}

// Any present attribute is parsed and never falls back to the default. "maybe", "" and "0" read as
// false even with a default of true, and only an absent name gives the default.
TEST(XmlNode, TypedAttributeReaders)
{
    auto node = ParseForTest(R"(<n t1="TRUE" t2="Yes" t3="y" t4="1" f1="no" f2="maybe" f3="" f4="0"
        d1=" 2.5x" d2="abc" d3="-1e3" p1="12,34" p2="12x34" p3=",34" p4="7" p5="-3;-4" p6="99999999999,1"/>)");
    ASSERT_TRUE(node);
    // True spellings are accepted in any case: "TRUE", "Yes", "y" and "1".
    for (const wchar_t* name : {L"t1", L"t2", L"t3", L"t4"})
        EXPECT_TRUE(node->GetBoolAttribute(name, false)) << name;
    for (const wchar_t* name : {L"f1", L"f2", L"f3", L"f4"})
        EXPECT_FALSE(node->GetBoolAttribute(name, true)) << name;
    EXPECT_TRUE(node->GetBoolAttribute(L"absent", true));
    EXPECT_FALSE(node->GetBoolAttribute(L"absent", false));

    // A leading blank is skipped and trailing junk is ignored, so " 2.5x" gives 2.5. Text with no
    // number gives 0.0, not the default, and an exponent is read, so "-1e3" gives -1000.
    struct DoubleCase
    {
        const wchar_t* name;
        double value;
    } doubles[] = {{L"d1", 2.5}, {L"d2", 0.0}, {L"d3", -1000.0}, {L"absent", 7.25}};
    for (const DoubleCase& c : doubles)
    {
        EXPECT_EQ(node->GetDoubleAttribute(c.name, 7.25), c.value) << c.name;
        EXPECT_EQ(node->GetFloatAttribute(c.name, 7.25f), float(c.value)) << c.name;
    }

    // Any non-digit separates the two numbers, as "12x34" reads like "12,34". A missing half reads
    // as 0, so ",34" gives {0,34} and "7" gives {7,0}. A value too large for int is clamped to
    // 2147483647.
    struct PairCase
    {
        const wchar_t* name;
        std::pair<int, int> value;
    } pairs[] = {{L"p1", {12, 34}}, {L"p2", {12, 34}},        {L"p3", {0, 34}},   {L"p4", {7, 0}},
                 {L"p5", {-3, -4}}, {L"p6", {2147483647, 1}}, {L"absent", {5, 6}}};
    for (const PairCase& c : pairs)
        EXPECT_EQ(node->GetIntPairAttribute(c.name, 5, 6), c.value) << c.name;

    // found starts out true so the test can see it cleared on a miss and set again on a hit.
    bool found = true;
    EXPECT_EQ(node->GetStringAttribute(L"absent", L"dflt", &found), L"dflt");
    EXPECT_FALSE(found);
    EXPECT_EQ(node->GetStringAttribute(L"t2", L"dflt", &found), L"Yes");
    EXPECT_TRUE(found);
    // On a miss GetAttribute empties its out string rather than leaving the old text.
    std::wstring out = L"old";
    EXPECT_FALSE(node->GetAttribute(L"absent", out));
    EXPECT_EQ(out, L"");
    EXPECT_EQ(node->FindAttribute(L"T1"), nullptr); // names are case-sensitive
}

TEST(XmlNode, NumbersReadTheSameInEveryLocale)
{
    XmlNode node;
    node.SetAttribute(L"alpha", L" 0.75");
    // A locale with a decimal comma, when the machine has one, must not change the reading.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale may overwrite the string it returned on a later call, so the name is copied before
    // the locale changes.
    const std::string saved = previous ? previous : "C";
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C"})
    {
        // Locales the machine lacks are skipped, and "C" always runs, so the loop checks at least
        // one locale.
        if (std::setlocale(LC_NUMERIC, name) == nullptr)
            continue;
        EXPECT_DOUBLE_EQ(node.GetDoubleAttribute(L"alpha", 1.0), 0.75) << name;
        EXPECT_FLOAT_EQ(node.GetFloatAttribute(L"alpha", 1.0f), 0.75f) << name;
    }
    // The old numeric locale is restored so later tests in the process read numbers as before.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// Random edits against a map: the block keeps every name once, in order, with
// its latest value, and the strings FindValue hands out hold what they should.
TEST(XmlAttributes, EditsMatchAMapOfTheSameEdits)
{
    // A fixed seed makes every failing sequence of edits reproducible.
    std::mt19937 rng(20261211);
    // The names include the empty name, names that prefix one another, a non-ASCII name and one
    // outside the BMP. Together they test ordering and exact matching.
    const std::wstring names[] = {L"",        L"a",     L"ab",        L"abc",     L"b",          L"key",
                                  L"keytype", L"value", L"valuetype", L"n\u20AC", L"\U0001F600", L"zz"};
    // The values include an empty value, a long value and one with an embedded NUL, which survives
    // only because the constructor is given the length 6.
    const std::wstring values[] = {
        L"", L"1", L"1.000000", L"caf\u00E9 & <x>", std::wstring(300, L'v'), std::wstring(L"nul\0in", 6)};
    std::uniform_int_distribution<size_t> pickName(0, std::size(names) - 1);
    std::uniform_int_distribution<size_t> pickValue(0, std::size(values) - 1);
    // Edit 0 appends, edit 1 copies a value out of the block, and edits 2 and 3 both take the
    // default insert_or_assign, so plain inserts are half of all edits.
    std::uniform_int_distribution<int> pickEdit(0, 3);
    for (int round = 0; round < 200; ++round)
    {
        XmlAttributes attributes;
        std::map<std::wstring, std::wstring> model;
        for (int step = 0; step < 12; ++step)
        {
            const std::wstring& name = names[pickName(rng)];
            const std::wstring& value = values[pickValue(rng)];
            switch (pickEdit(rng))
            {
            case 0:
                // AppendInOrder is only given a name that sorts strictly after every present name,
                // the greatest key being model.rbegin(). This keeps the block sorted; an equal
                // name is skipped.
                if (model.empty() || model.rbegin()->first < name)
                {
                    attributes.AppendInOrder(name, value);
                    model[name] = value;
                }
                break;
            case 1:
                // A value taken from the block itself, which the insertion moves.
                if (!attributes.empty())
                {
                    // step % size picks an existing entry, and source->second refers into the
                    // block itself. The map is updated from a copy first, so it holds the right
                    // value even though the insertion may move the referenced string.
                    const auto source =
                        std::next(attributes.begin(), std::ptrdiff_t(step % attributes.size()));
                    model[name] = std::wstring(source->second);
                    attributes.insert_or_assign(name, source->second);
                }
                break;
            default:
                attributes.insert_or_assign(name, value);
                model[name] = value;
                break;
            }
            // This pointer is kept across the checks below, which only read the block, to show
            // that lookups do not move stored strings.
            const std::wstring* looked = attributes.FindValue(name);
            ASSERT_EQ(looked != nullptr, model.count(name) == 1);
            ASSERT_EQ(attributes.size(), model.size());
            auto expected = model.begin();
            // Iteration must follow the map's sorted order exactly, and FindValue must reach every
            // stored key.
            for (const auto& [key, held] : attributes)
            {
                EXPECT_EQ(key, expected->first);
                EXPECT_EQ(held, expected->second);
                const std::wstring* found = attributes.FindValue(key);
                ASSERT_NE(found, nullptr);
                EXPECT_EQ(*found, expected->second);
                ++expected;
            }
            // Strings handed out earlier stay put while only lookups follow.
            if (looked)
                EXPECT_EQ(*looked, model[name]);
        }
        // A copy compares equal, and a moved-from block is left empty, with begin() equal to
        // end().
        const XmlAttributes copy = attributes;
        EXPECT_TRUE(copy == attributes);
        XmlAttributes moved = std::move(attributes);
        EXPECT_TRUE(moved == copy);
        EXPECT_TRUE(attributes.empty());
        EXPECT_EQ(attributes.begin(), attributes.end());
    }
}

// at() throws std::out_of_range for an absent name, as std::map does. Inserting "b" before "a"
// still leaves both findable. After clear() the block accepts AppendInOrder again from empty.
TEST(XmlAttributes, LookupsOfAbsentNamesAndClear)
{
    XmlAttributes attributes;
    EXPECT_EQ(attributes.FindValue(L"a"), nullptr);
    EXPECT_THROW((void)attributes.at(L"a"), std::out_of_range);
    attributes.insert_or_assign(L"b", L"2");
    attributes.insert_or_assign(L"a", L"1");
    EXPECT_EQ(attributes.at(L"a"), L"1");
    EXPECT_EQ(attributes.count(L"b"), 1u);
    EXPECT_EQ(attributes.count(L"c"), 0u);
    EXPECT_EQ(attributes.find(L"c"), attributes.end());
    EXPECT_EQ(attributes.find(L"b")->second, L"2");
    attributes.clear();
    EXPECT_TRUE(attributes.empty());
    EXPECT_EQ(attributes.FindValue(L"a"), nullptr);
    attributes.AppendInOrder(L"x", L"after clear");
    EXPECT_EQ(attributes.at(L"x"), L"after clear");
}

} // namespace
