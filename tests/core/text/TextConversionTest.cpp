// Conversions between wide text, UTF-16 and Windows-1252, and the engine's use of the platform's
// UTF-8 codec (whose own tests are tests/platform/Utf8Test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/text/TextConversion.h"
#include "platform/system/Utf8.h"

using namespace TarnEngine;

TEST(TextConversion, EmptyAndNullInputs)
{
    // Null or empty input, or a zero length, gives an empty string. WideToUtf8Alloc gives null in
    // those cases rather than an empty allocation.
    EXPECT_EQ(Utf8ToWString(static_cast<const char*>(nullptr)), L"");
    EXPECT_EQ(AnsiToWString(static_cast<const char*>(nullptr)), L"");
    EXPECT_EQ(WideToUtf8Alloc(nullptr), nullptr);
    EXPECT_EQ(WideToUtf8Alloc(L""), nullptr);
    EXPECT_EQ(WideToUtf8Alloc(L"abc", 0), nullptr);
    EXPECT_EQ(WideToAnsiN(L"abc", 0), "");
}

// The engine reads UTF-8 by the platform's rule: a malformed stretch is one U+FFFD, never dropped,
// the same in a script string or a data file as in a window title or typed text.
TEST(TextConversion, MalformedUtf8GivesReplacementCharactersAsOnThePlatform)
{
    // In "\xE2\x82z", E2 opens a three-byte sequence, 82 continues it and z breaks it, so E2 82 is
    // one stretch and one U+FFFD. C0 can never begin a valid sequence, so C0 and AF each become a
    // replacement. The same reasoning gives three replacements for ED A0 80.
    const wchar_t R = kReplacementChar;
    const struct
    {
        std::string input;
        std::wstring expected;
    } cases[] = {
        {"a\x80"
         "b",
         {L'a', R, L'b'}},
        {"\xE2\x82z", {R, L'z'}},
        {"\xC0\xAF/", {R, R, L'/'}},
        {"\xED\xA0\x80k", {R, R, R, L'k'}},
        {"caf\xE9", {L'c', L'a', L'f', R}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Utf8ToWString(c.input), c.expected) << c.input;
        // The engine's decoding must match the platform codec case for case.
        EXPECT_EQ(Utf8ToWString(c.input), Platform::Utf8ToWString(c.input)) << c.input;
        EXPECT_FALSE(IsValidUtf8(c.input)) << c.input;
    }
    // FF becomes U+FFFD, which encodes as the three bytes EF BF BD.
    EXPECT_EQ(WStringToUtf8(Utf8ToWString("\xFF")), "\xEF\xBF\xBD");
}

TEST(TextConversion, WideToUtf8AllocHonoursTheLength)
{
    const auto whole = WideToUtf8Alloc(L"h\u00e9llo");
    ASSERT_NE(whole, nullptr);
    EXPECT_STREQ(whole.get(), "h\xC3\xA9llo");
    // The length counts wide characters: 'h' and U+00E9 give 1 + 2 UTF-8 bytes.
    const auto part = WideToUtf8Alloc(L"h\u00e9llo", 2);
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part.get(), "h\xC3\xA9");
}

TEST(TextConversion, WideValuesThatAreNotCharactersBecomeReplacements)
{
    // 0xD800 is a lone surrogate and 0x110000 lies above U+10FFFF; each becomes one U+FFFD.
    const std::wstring bad = {wchar_t(0xD800), L'a', wchar_t(0x110000)};
    EXPECT_EQ(WStringToUtf16(bad), (std::u16string{0xFFFD, u'a', 0xFFFD}));
}

TEST(TextConversion, Utf16PairsJoinAndLoneSurrogatesAreReplaced)
{
    const std::wstring text = L"x\U0001F600\u00e9";
    const std::u16string units = WStringToUtf16(text);
    // U+1F600 splits into the pair D83D DE00.
    EXPECT_EQ(units, (std::u16string{u'x', 0xD83D, 0xDE00, 0x00E9}));
    EXPECT_EQ(Utf16ToWString(units), text);

    // A high surrogate followed by a non-surrogate, a lone low surrogate and a high surrogate at
    // the end each give one replacement.
    EXPECT_EQ(Utf16ToWString(std::u16string{0xD83D, u'a'}), (std::wstring{kReplacementChar, L'a'}));
    EXPECT_EQ(Utf16ToWString(std::u16string{0xDE00}), (std::wstring{kReplacementChar}));
    EXPECT_EQ(Utf16ToWString(std::u16string{u'a', 0xD83D}), (std::wstring{L'a', kReplacementChar}));
}

TEST(TextConversion, Utf16LittleEndianBytes)
{
    const std::wstring text = L"A\U0001F600";
    const std::vector<uint8_t> bytes = WStringToUtf16Le(text);
    // Each unit is stored low byte first: 'A' gives 41 00 and D83D gives 3D D8.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));
    EXPECT_EQ(Utf16LeToWString(bytes.data(), bytes.size()), text);
    // Three bytes hold one full unit plus a half; the odd trailing byte becomes one replacement.
    EXPECT_EQ(Utf16LeToWString(bytes.data(), 3), (std::wstring{L'A', kReplacementChar}));
}

TEST(TextConversion, Windows1252)
{
    // The special block 0x80-0x9F, Latin-1 above it, and the unassigned bytes kept as themselves.
    EXPECT_EQ(AnsiToWString("\x80\x8C\x99\x9F\xE9\xFF\x81"), L"\u20AC\u0152\u2122\u0178\u00E9\u00FF\u0081");
    EXPECT_EQ(WStringToAnsi(L"\u20AC\u0152\u2122\u0178\u00E9\u00FF\u0081"), "\x80\x8C\x99\x9F\xE9\xFF\x81");
    // A character with no Windows-1252 byte becomes one '?', including the one outside the Basic
    // Multilingual Plane.
    EXPECT_EQ(WStringToAnsi(L"a\u4E2D\U0001F600"), "a??");
    std::string all;
    // Every byte from 1 to 255 round-trips, including the unassigned ones such as 0x81, which map
    // to the same code point.
    for (int b = 1; b < 256; ++b)
        all += char(b);
    EXPECT_EQ(WStringToAnsi(AnsiToWString(all)), all);
}

TEST(TextConversion, AnsiCountsStopAtTheTerminator)
{
    // The count is a maximum; the terminator stops reading sooner.
    EXPECT_EQ(AnsiToWStringN("abcdef", 3), L"abc");
    EXPECT_EQ(AnsiToWStringN("ab", 10), L"ab");
    // A narrow std::string is read as Windows-1252, so E9 becomes U+00E9.
    EXPECT_EQ(ToWideString(std::string("x\xE9")), L"x\u00E9");
    const wchar_t buffer[] = L"abc";
    EXPECT_EQ(WideToAnsiN(buffer, 2), "ab");
}
