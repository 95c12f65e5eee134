// Path helpers, folder chains, the user folders under XDG variables pointed at a temporary folder, the
// case-blind path lookup and the wildcard matcher.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "engine/core/app/AppPaths.h"
#include "tests/core/FileTestSupport.h"

using namespace TarnEngine;
using FileTest::ScopedEnv;
using FileTest::TempFolder;

// Each case checks that both separator kinds are accepted, "." parts are dropped, ".." removes the
// part before it, doubled separators collapse and the result is spelled with backslashes and no
// trailing separator. For example, "C:\Games\Pellwood" + "./..\other/x.xml" drops ".", lets ".."
// remove "Pellwood" and gives "C:\Games\other\x.xml"; an empty relative part returns the base
// unchanged.
TEST(AppPaths, ResolvePath)
{
    struct Case
    {
        const wchar_t* base;
        const wchar_t* relative;
        const wchar_t* expected;
    } cases[] = {
        {L"C:\\Games\\Pellwood", L"./..\\other/x.xml", L"C:\\Games\\other\\x.xml"},
        {L"C:\\Games\\Pellwood", L"data/./..\\x.xml", L"C:\\Games\\Pellwood\\x.xml"},
        {L"C:\\Games\\", L"data", L"C:\\Games\\data"},
        {L"C:/Games/Pellwood/", L"../data/", L"C:\\Games\\data"},
        {L"\\home\\user", L"..\\..\\x", L"\\x"},
        {L"\\home\\user\\", L"./a//b", L"\\home\\user\\a\\b"},
        {L"\\home", L"", L"\\home"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolvePath(c.base, c.relative), c.expected) << c.base << L" + " << c.relative;
}

// RemoveLastPathPart keeps a trailing separator on the parent only when the path had one
// ("C:\a\b\c\" gives "C:\a\b\"). It leaves a name with no separator as it is and turns forward
// slashes into backslashes.
TEST(AppPaths, RemoveAndAppendPathParts)
{
    struct Case
    {
        const wchar_t* path;
        const wchar_t* parent;
    } parents[] = {
        {L"C:\\a\\b\\c\\", L"C:\\a\\b\\"},
        {L"C:/a/b/c", L"C:\\a\\b"},
        {L"name", L"name"},
        {L"\\top\\", L"\\"},
    };
    for (const Case& c : parents)
    {
        std::wstring path = c.path;
        RemoveLastPathPart(path);
        EXPECT_EQ(path, c.parent) << c.path;
    }

    // AppendPathPart puts exactly one backslash between the parts, whether the path ends in a
    // separator or the part starts with one.
    struct Join
    {
        const wchar_t* path;
        const wchar_t* part;
        const wchar_t* expected;
    } joins[] = {
        {L"a", L"b/c", L"a\\b\\c"},
        {L"a\\", L"b", L"a\\b"},
        {L"a", L"\\b", L"a\\b"},
    };
    for (const Join& j : joins)
    {
        std::wstring path = j.path;
        AppendPathPart(path, j.part);
        EXPECT_EQ(path, j.expected);
    }
}

// FindFileNamePart gives npos when the path ends in a separator, when its last part is "." or
// "..", and for a bare "\\server\share". Otherwise it gives the index just after the last
// separator or drive colon: "C:file" gives 2 and "a/b\\c" gives 5.
TEST(AppPaths, FileNamePartFolderPartAndExtension)
{
    struct Case
    {
        const wchar_t* path;
        size_t position;
    } cases[] = {
        {L"", std::wstring::npos},
        {L"a\\b\\", std::wstring::npos},
        {L"a\\b\\..", std::wstring::npos},
        {L"a/b/.", std::wstring::npos},
        {L"\\\\server\\share\\file.txt", 15},
        {L"\\\\server\\share", std::wstring::npos},
        {L"C:file", 2},
        {L"a/b\\\\c", 5},
        {L"plain", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindFileNamePart(c.path), c.position) << c.path;

    // The folder part keeps its trailing separator, and a path that is only a folder comes back
    // whole.
    EXPECT_EQ(GetFolderPart(L"saves\\profile.tmp"), L"saves\\");
    EXPECT_EQ(GetFolderPart(L"saves\\"), L"saves\\");
    // Only the text after the last dot counts as the extension.
    EXPECT_EQ(RemoveExtension(L"picture.large.png"), L"picture.large");
    EXPECT_EQ(RemoveExtension(L"noextension"), L"noextension");
}

TEST(AppPaths, AbsolutePathsAndPlainNames)
{
    EXPECT_TRUE(HasColon(L"C:\\x"));
    EXPECT_FALSE(HasColon(L"\\x"));
    EXPECT_TRUE(IsAbsolutePath(L"C:\\x"));
    EXPECT_TRUE(IsAbsolutePath(L"\\home\\x"));
    EXPECT_TRUE(IsAbsolutePath(L"/home/x"));
    EXPECT_FALSE(IsAbsolutePath(L"input\\x"));
    EXPECT_FALSE(IsAbsolutePath(L""));

    // The cases reject empty names, a leading dot, any separator, a colon, ".." anywhere inside
    // and an embedded NUL. The last case uses the length-taking constructor so the NUL stays
    // inside the string instead of ending it.
    struct Case
    {
        std::wstring name;
        bool plain;
    } cases[] = {
        {L"System.prefs", true},
        {L"profile_1.xml", true},
        {L"", false},
        {L".hidden", false},
        {L"..", false},
        {L"/etc/passwd", false},
        {L"\\x", false},
        {L"C:x", false},
        {L"sub\\System.prefs", false},
        {L"sub/System.prefs", false},
        {L"a..b", false},
        {std::wstring(L"a\0b", 3), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPlainRelativeName(c.name), c.plain) << c.name;
}

namespace
{

// The matcher as first written: recursion at every '*'. Exponential on some patterns, but it defines
// the answers the linear matcher must give.
bool referenceMatch(const wchar_t* t, const wchar_t* p)
{
    // An empty pattern matches only empty text.
    if (*p == 0)
        return *t == 0;
    if (*p == L'*')
    {
        // A run of '*' and '?' is taken in one pass: each '?' must consume one character and the
        // stars allow any number more, so "*?*?" over "a" fails at the second '?'.
        while (*p == L'*' || *p == L'?')
        {
            if (*p == L'?')
            {
                if (*t == 0)
                    return false;
                ++t;
            }
            ++p;
        }
        // A run that ends the pattern lets the rest of the text match, whatever it holds.
        if (*p == 0)
            return true;
        // The rest of the pattern is retried at every later position holding its next literal;
        // this retry under each star is what grows exponentially.
        for (; *t != 0; ++t)
            if (*t == *p && referenceMatch(t, p))
                return true;
        return false;
    }
    // A literal must equal the character and '?' takes any one character, but neither matches past
    // the end of the text.
    if (*t == 0 || (*p != L'?' && *p != *t))
        return false;
    return referenceMatch(t + 1, p + 1);
}

} // namespace

// "*ab?" matches "abcabd" with the star taking "abc". "*?*?*?*" needs at least three characters,
// so "aaa" matches and "aa" does not. '*' matches across '/', and the case-blind comparison also
// folds the accented capitals.
TEST(AppPaths, WildcardMatchCases)
{
    struct Case
    {
        const wchar_t* text;
        const wchar_t* pattern;
        bool caseSensitive;
        bool match;
    } cases[] = {
        {L"PICTURE.PNG", L"*.png", false, true},
        {L"PICTURE.PNG", L"*.png", true, false},
        {L"anything", L"", true, true},
        {L"anything", L"*", true, true},
        {L"", L"*", true, true},
        {L"", L"?", true, false},
        {L"ab", L"a?", true, true},
        {L"a", L"a?", true, false},
        {L"abc", L"a?", true, false},
        {L"fonts/x/y.xml", L"fonts/*.xml", false, true},
        {L"abcabd", L"*ab?", true, true},
        {L"abcabe", L"*abd", true, false},
        {L"aaa", L"*?*?*?*", true, true},
        {L"aa", L"*?*?*?*", true, false},
        {L"\u00C9T\u00C9.TXT", L"\u00E9t\u00E9.*", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WildcardMatch(c.text, c.pattern, c.caseSensitive), c.match)
            << c.text << L" ~ " << c.pattern;
}

// The fixed seed gives the same 20000 pairs on every run: texts of 0 to 8 letters and patterns of
// 1 to 7 symbols, in which '*' is drawn twice as often as each other symbol. referenceMatch has no
// case-blind mode, so only the case-sensitive path is compared.
TEST(AppPaths, WildcardMatchAgreesWithTheRecursiveMatcher)
{
    std::mt19937 random(12345);
    const wchar_t textLetters[] = L"ab";
    const wchar_t patternLetters[] = L"ab?**";
    for (int round = 0; round < 20000; ++round)
    {
        std::wstring text, pattern;
        for (int n = int(random() % 9); n > 0; --n)
            text += textLetters[random() % 2];
        for (int n = 1 + int(random() % 7); n > 0; --n)
            pattern += patternLetters[random() % 5];
        ASSERT_EQ(WildcardMatch(text, pattern, true), referenceMatch(text.c_str(), pattern.c_str()))
            << text << L" ~ " << pattern;
    }
}

TEST(AppPaths, WildcardMatchOnPatternsThatDefeatBacktracking)
{
    // The recursive matcher needs on the order of n^5 steps here; this one a few hundred thousand.
    const std::wstring text(600, L'a');
    // With no 'b' in 600 letters the last literal can never match, which forces the recursive
    // approach through every placement of the five stars.
    EXPECT_FALSE(WildcardMatch(text, L"*a*a*a*a*a*b", true));
    EXPECT_TRUE(WildcardMatch(text + L'b', L"*a*a*a*a*a*b", true));
}

// Only parts followed by a separator are made into folders: "three" without a trailing separator
// is taken as a file name, so only "one/two" exists until the form ending in '/' is used.
TEST(AppPaths, CreateFolderChain)
{
    TempFolder temp;
    EXPECT_TRUE(CreateFolderChain(temp.Engine("one\\two\\three")));
    EXPECT_TRUE(std::filesystem::is_directory(temp.Os("one/two")));
    EXPECT_FALSE(std::filesystem::exists(temp.Os("one/two/three")));

    EXPECT_TRUE(CreateFolderChain(temp.Engine("one/two/three/")));
    EXPECT_TRUE(std::filesystem::is_directory(temp.Os("one/two/three")));
    EXPECT_TRUE(CreateFolderChain(L""));

    temp.Write("file", "x");
    // A chain fails when a file stands where a folder is needed, or when a part is 5000 characters
    // long.
    EXPECT_FALSE(CreateFolderChain(temp.Engine("file\\below\\")));
    EXPECT_FALSE(CreateFolderChain(temp.Engine(std::string(5000, 'n') + "/")));

    // With false, EnsureFolder only checks that the folder already exists; with true it creates
    // it.
    EXPECT_TRUE(EnsureFolder(temp.Engine("one\\two\\"), false));
    EXPECT_FALSE(EnsureFolder(temp.Engine("file"), false));
    EXPECT_FALSE(EnsureFolder(temp.Engine("missing\\"), false));
    EXPECT_TRUE(EnsureFolder(temp.Engine("made\\"), true));
    EXPECT_TRUE(std::filesystem::is_directory(temp.Os("made")));
}

// Each part that exists on disk is replaced by its real spelling, whatever case was asked for.
// From the first missing part on, the rest is kept as asked: "audio/missing.xml" gives
// "Audio/missing.xml".
TEST(AppPaths, CaseBlindLookupOfOperatingSystemPaths)
{
    TempFolder temp;
    temp.Write("Audio/audio.xml", "x");
    struct Case
    {
        const char* asked;
        const char* found;
    } cases[] = {
        {"audio/Audio.xml", "Audio/audio.xml"},     {"AUDIO\\AUDIO.XML", "Audio/audio.xml"},
        {"Audio/audio.xml", "Audio/audio.xml"},     {"audio/missing.xml", "Audio/missing.xml"},
        {"nothing/Audio.xml", "nothing/Audio.xml"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToOsPath(temp.Engine(c.asked)), temp.Os(c.found)) << c.asked;
}

namespace
{
std::wstring pellwood()
{
    return L"Pellwood";
}
} // namespace

// The ScopedEnv objects put HOME and both XDG variables back when the test ends, even after the
// unsetenv calls below.
TEST(AppPaths, UserFoldersFollowTheXdgFolders)
{
    TempFolder temp;
    ScopedEnv home("HOME", temp.Os("home"));
    ScopedEnv data("XDG_DATA_HOME", temp.Os("data"));
    ScopedEnv config("XDG_CONFIG_HOME", temp.Os("config"));

    // An empty application name yields an empty folder even when creation is asked for.
    SetApplicationName(std::wstring());
    EXPECT_EQ(GetLocalDataFolder(true), L"");

    SetApplicationName(pellwood());
    // Without creation, the folder is empty until it exists; once the call with true has made it,
    // the same path comes back.
    EXPECT_EQ(GetSavedGamesFolder(false), L"");
    const std::wstring saved = GetSavedGamesFolder(true);
    EXPECT_EQ(saved, temp.Engine("data") + L"\\Halcyra Games\\Pellwood\\");
    EXPECT_TRUE(std::filesystem::is_directory(temp.Os("data/Halcyra Games/Pellwood")));
    EXPECT_EQ(GetSavedGamesFolder(false), saved);

    const std::wstring local = GetLocalDataFolder(true);
    EXPECT_EQ(local, temp.Engine("config") + L"\\Halcyra Games\\Pellwood\\");
    EXPECT_TRUE(std::filesystem::is_directory(temp.Os("config/Halcyra Games/Pellwood")));

    // Without the XDG variables the folders lie under the home folder.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(GetSavedGamesFolder(true), temp.Engine("home/.local/share") + L"\\Halcyra Games\\Pellwood\\");
    EXPECT_EQ(GetLocalDataFolder(true), temp.Engine("home/.config") + L"\\Halcyra Games\\Pellwood\\");
    EXPECT_EQ(GetSpecialFolder(kShellFolderProfile, false), temp.Engine("home"));
    // A folder number the code does not know gives an empty result.
    EXPECT_EQ(GetSpecialFolder(0x7777, true), L"");
    // The application name is process-wide, so it is cleared here to keep it out of later tests.
    SetApplicationName(std::wstring());
}

TEST(AppPaths, CurrentFolderAndProgram)
{
    EXPECT_EQ(GetCurrentFolder(), FromOsPath(std::filesystem::current_path().string()));
    EXPECT_TRUE(IsAbsolutePath(GetModulePath()));
    // The relative path is joined to the current folder with one backslash.
    EXPECT_EQ(ResolveFromCurrentFolder(L"x\\y"), GetCurrentFolder() + L"\\x\\y");
}
