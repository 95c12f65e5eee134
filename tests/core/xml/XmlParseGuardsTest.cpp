#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "engine/core/xml/XmlNode.h"
#include "tests/core/xml/XmlTestParse.h"

using namespace TarnEngine;

namespace
{

TEST(XmlParseGuards, DocumentTypeDeclarationsAreSkipped)
{
    // Each prolog goes before the same element; the tree is the same as without it.
    const char* const body = "<a x=\"1\">t<b/></a>";
    const char* prologs[] = {
        "<!DOCTYPE a>",
        "<!DOCTYPE a [<!ELEMENT a ANY>]>",
        "<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<!DOCTYPE a [\n  <!ELEMENT a (#PCDATA|b)*>\n]>\n",
        "\xEF\xBB\xBF<!DOCTYPE a[<!ATTLIST a x CDATA '>'>]>",
        "<!DOCTYPE a PUBLIC \"-//Example//DTD A//EN\" \"a>b.dtd\" [<!ENTITY e \"]>\">]  >",
        "<!DOCTYPE a [<!-- ]> ' --><?pi ]> \"?><!ENTITY % p 'x'>%p;]>",
        "<?xml-stylesheet href=\"a.xsl\"?><!DOCTYPE a SYSTEM 'a.dtd'>",
    };
    const auto plain = ParseForTest(body);
    ASSERT_TRUE(plain);
    for (const char* prolog : prologs)
    {
        const std::string text = std::string(prolog) + body;
        const auto node = ParseForTest(text.c_str());
        ASSERT_TRUE(node) << text;
        EXPECT_EQ(WriteXmlText(*node), WriteXmlText(*plain)) << text;
    }

    // A declaration that never ends leaves no document after it.
    const char* unterminated[] = {
        "<!DOCTYPE a [<!ELEMENT a ANY>",
        "<!DOCTYPE a [<!ENTITY e \"]>\n",
        "<!DOCTYPE a SYSTEM \"a.dtd>",
        "<!DOCTYPE a [<!-- ]>",
    };
    for (const char* prolog : unterminated)
    {
        const std::string text = std::string(prolog) + body;
        EXPECT_FALSE(ParseForTest(text.c_str())) << text;
    }
    // After the root it is no prolog: left to the parser, as any other markup there.
    EXPECT_TRUE(ParseForTest("<a/><!DOCTYPE a>"));
}

TEST(XmlParseGuards, DeepNestingIsRefused)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a x='>' y=\"/>\">";
    XmlNode target;
    EXPECT_FALSE(ParseXmlText(target, deep.c_str(), true));

    std::string wide = "<r>";
    for (int i = 0; i < 5000; ++i)
        wide += "<a v=\"/\"/><b></b><!-- <c> --><![CDATA[<d>]]>";
    wide += "</r>";
    EXPECT_TRUE(ParseXmlText(target, wide.c_str(), true));
    EXPECT_EQ(target.children.size(), 10000u);
}

TEST(XmlParseGuards, NestingLimitCountsOnlyOpenElements)
{
    // Quoted '>' and "/>", blanks around '=', empty elements and comments
    // between the levels must not move the count; a document within the limit
    // keeps every level, one beyond it is refused whole.
    auto nested = [](int depth)
    {
        std::string text;
        for (int i = 0; i < depth; ++i)
        {
            text += "<a x = '>' y=\"/>\">";
            if (i < depth - 1)
                text += "<e/><!-- <c> -->";
        }
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        return text;
    };
    struct Case
    {
        int depth;
        bool parses;
    } cases[] = {{1, true}, {300, true}, {512, true}, {513, false}};
    for (const Case& c : cases)
    {
        XmlNode target;
        ASSERT_EQ(ParseXmlText(target, nested(c.depth).c_str(), true), c.parses) << c.depth;
        if (!c.parses)
            continue;
        int levels = 1;
        for (const XmlNode* node = &target; (node = node->GetChild(L"a")) != nullptr;)
            ++levels;
        EXPECT_EQ(levels, c.depth);
    }
}

TEST(XmlParseGuards, TextCutInsideACharacterIsNotReadPastItsEnd)
{
    // Each text ends right before an unreadable page: reading one byte past
    // its terminator faults.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(pages) + page, page, PROT_NONE), 0);
    const std::string bom = "\xEF\xBB\xBF";
    const std::string cases[] = {
        bom + "<S><Text>caf\xC3",
        bom + "<S><Text>\xE2\x82",
        bom + "<S><Text>\xF0\x9F\x98",
        bom + "<S a=\"\xF0",
        bom + "<S\xE2",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><S>\xC3",
        bom + "<S>\xC3\xA9</S>\xF0",
    };
    for (const std::string& text : cases)
    {
        char* at = static_cast<char*>(pages) + page - (text.size() + 1);
        std::memcpy(at, text.c_str(), text.size() + 1);
        XmlNode target;
        ParseXmlText(target, at, true); // parsed or refused; it must not fault
    }
    munmap(pages, 2 * page);
}

// Well-formed UTF-8 is read as UTF-8 whatever the text holds: character
// references above U+007F, the byte-order mark and the two non-characters
// the parser steps over, a declaration naming another encoding, or none of
// these (plain multi-byte text).
TEST(XmlParseGuards, Utf8TextReadsAsUtf8WithOrWithoutReferences)
{
    struct Case
    {
        const char* text;
        const wchar_t* attribute;
        const wchar_t* body;
    };
    const Case cases[] = {
        {"<a v=\"caf\xC3\xA9 \xE2\x82\xAC\">\xF0\x9F\x98\x80 &amp; &lt;x&gt;</a>", L"caf\u00E9 \u20AC",
         L"\U0001F600 & <x>"},
        {"<a v=\"&#233;&#x20AC;\">&#x1F600;</a>", L"\u00E9\u20AC", L"\U0001F600"},
        {"<a v=\"&#65;&#x42;\xC3\xA9\">&#x9;t</a>", L"AB\u00E9", L"\tt"},
        {"<a v=\"\xC3\xA9\"><![CDATA[\xEF\xBB\xBF]]>x\xC3\xA9</a>", L"\u00E9", L"\uFEFFx\u00E9"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"\xC3\xA9\">\xC3\xA9</a>", L"\u00E9",
         L"\u00E9"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"&#233;\">\xC3\xA9</a>", L"\u00E9", L"\u00E9"},
    };
    for (const Case& c : cases)
    {
        const std::unique_ptr<XmlNode> node = ParseForTest(c.text);
        ASSERT_NE(node, nullptr) << c.text;
        EXPECT_EQ(node->GetStringAttribute(L"v", L"?"), c.attribute) << c.text;
        EXPECT_EQ(node->text, c.body) << c.text;
    }
}

} // namespace
