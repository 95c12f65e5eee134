// UTF-8 to and from wide text: round trips, malformed input (each bad stretch one U+FFFD, never
// dropped) and the encoder's plain-text fast path.
#include "platform/system/Utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace Platform
{
namespace
{

TEST(Utf8, RoundTripsEveryPlane)
{
    const std::wstring text = L"A\u00e9\u0800\uFFFD\U00010000\U0001F600\U0010FFFF z";
    const std::string utf8 = WStringToUtf8(text);
    EXPECT_EQ(utf8, "A\xC3\xA9\xE0\xA0\x80\xEF\xBF\xBD\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF z");
    EXPECT_EQ(Utf8ToWString(utf8), text);
    EXPECT_EQ(Utf8ToWString(utf8.c_str()), text);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_TRUE(IsValidUtf8(""));
}

TEST(Utf8, MalformedInputBecomesReplacementCharacters)
{
    const wchar_t R = kReplacementChar;
    struct Case
    {
        std::string input;
        std::wstring expected;
    } cases[] = {
        {"\x80", {R}},                         // lone continuation byte
        {"a\xC3", {L'a', R}},                  // truncated at the end
        {"\xC3\x28", {R, L'('}},               // bad continuation is not swallowed
        {"\xC0\xAF", {R, R}},                  // overlong '/'
        {"\xE0\x80\xAF", {R, R, R}},           // overlong three-byte form
        {"\xED\xA0\x80", {R, R, R}},           // encoded surrogate
        {"\xF4\x90\x80\x80", {R, R, R, R}},    // beyond U+10FFFF
        {"\xF0\x9F\x98", {R}},                 // one truncated four-byte sequence
        {"\xFF\xFEok", {R, R, L'o', L'k'}},    // bytes that never occur
        {"\xE2\x82\xAC\xE2\x82", {0x20AC, R}}, // valid then truncated
        {"a\x80"
         "b",
         {L'a', R, L'b'}},        // a stray continuation byte between letters
        {"\xE2\x82z", {R, L'z'}}, // a truncated sequence before a letter
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Utf8ToWString(c.input), c.expected) << c.input;
        EXPECT_EQ(Utf8ToWString(c.input.c_str()), c.expected) << c.input;
        EXPECT_FALSE(IsValidUtf8(c.input)) << c.input;
        // The same after a run of plain text that both pass eight bytes at a time.
        EXPECT_EQ(Utf8ToWString("0123456789abcdef" + c.input), L"0123456789abcdef" + c.expected) << c.input;
        EXPECT_FALSE(IsValidUtf8("0123456789abcdef" + c.input)) << c.input;
    }
    EXPECT_EQ(Utf8ToWString(static_cast<const char*>(nullptr)), L"");
}

TEST(Utf8, ValuesThatAreNoCharactersEncodeAsReplacements)
{
    const std::wstring bad = {wchar_t(0xD800), L'a', wchar_t(0x110000)};
    EXPECT_EQ(WStringToUtf8(bad), "\xEF\xBF\xBD"
                                  "a"
                                  "\xEF\xBF\xBD");
}

// Plain text is encoded eight characters at a time: any other character, at
// any place within or across those groups, must come out as it does alone.
TEST(Utf8, OneCharacterAmongPlainTextEncodesTheSameAnywhere)
{
    const wchar_t others[] = {wchar_t(0x7F),     wchar_t(0x80),   wchar_t(0x7FF),   wchar_t(0x800),
                              wchar_t(0xD800),   wchar_t(0xFFFF), wchar_t(0x10000), wchar_t(0x10FFFF),
                              wchar_t(0x110000), wchar_t(-1)};
    const std::wstring plain = L"abcdefghijklmnopqrstu";
    for (const wchar_t other : others)
    {
        const std::string alone = WStringToUtf8(std::wstring(1, other));
        for (size_t at = 0; at <= plain.size(); ++at)
        {
            const std::wstring text = plain.substr(0, at) + other + plain.substr(at);
            const std::string expected =
                WStringToUtf8(plain.substr(0, at)) + alone + WStringToUtf8(plain.substr(at));
            EXPECT_EQ(WStringToUtf8(text), expected) << int(other) << " at " << at;
        }
    }
    EXPECT_EQ(WStringToUtf8(std::wstring(1, wchar_t(-1))), "\xEF\xBF\xBD");
    EXPECT_EQ(WStringToUtf8(plain), "abcdefghijklmnopqrstu");
}

// Long texts with plain stretches of every length between other characters:
// the sixteen-character groups are tried again only after a group that was not
// plain, and nothing may be skipped or written twice on the way.
TEST(Utf8, MixedTextEncodesAsItsCharactersOneByOne)
{
    const wchar_t others[] = {wchar_t(0xE9), wchar_t(0x4E2D), wchar_t(0x1F600), wchar_t(0xDC00)};
    uint32_t seed = 12345;
    for (int round = 0; round < 50; ++round)
    {
        std::wstring text;
        std::string expected;
        while (text.size() < 300)
        {
            seed = seed * 1664525u + 1013904223u;
            const size_t plainRun = (seed >> 16) % 40;
            for (size_t i = 0; i < plainRun; ++i)
            {
                text += wchar_t(L'a' + (i % 26));
                expected += char('a' + (i % 26));
            }
            const wchar_t other = others[(seed >> 8) % 4];
            text += other;
            expected += WStringToUtf8(std::wstring(1, other));
        }
        ASSERT_EQ(WStringToUtf8(text), expected) << "round " << round;
    }
}

} // namespace
} // namespace Platform
