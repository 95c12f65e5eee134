/*
 * Tests the system preferences: ReadPrefs and WritePrefs on XML trees, the chain
 * LoadSystemPreferences walks from a stored "System.prefs" to a shipped default and then to
 * built-in values, deletion of a settings file, the full-screen decision from the command line,
 * held keys and the stored preference, the process-wide held-keys source, and the options report.
 * Start gives each chain case a fresh temporary folder as every settings location, and an
 * in-memory set of shipped files whose reads are counted.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "engine/core/app/CommandLine.h"
#include "engine/core/app/SystemPreferences.h"
#include "engine/core/base/ByteBuffer.h"
#include "engine/core/diagnostics/FernlinkClient.h"
#include "engine/core/files/ProtectedXmlFile.h"
#include "engine/core/files/SettingsStore.h"
#include "engine/core/text/TextHelpers.h"
#include "engine/core/xml/XmlDocumentCache.h"
#include "platform/window/ScriptedWindowSystem.h"
#include "tests/core/FileTestSupport.h"

using namespace TarnEngine;

namespace
{

// Records a test failure with the text when parsing fails, yet still returns the node, so a bad
// case goes on with whatever was parsed.
std::unique_ptr<XmlNode> parse(const char* text)
{
    auto node = std::make_unique<XmlNode>();
    EXPECT_TRUE(ParseXmlText(*node, text, false)) << text;
    return node;
}

TEST(SystemPreferences, ReadPrefsTable)
{
    // Expected values are listed as fullscreen, audioEnabled, softwareDevice, autoDetectSoftware,
    // the order WritePrefs shows below. The passing rows show that the root name is not checked,
    // "0x2" and "02" both read as version 2, a nonzero flag such as 7 or 3 reads as 1, and "yes"
    // or an empty or missing AutoDetectSoftware reads as 0. Version 3, a missing Version or
    // SoftwareDevice, and an empty Fullscreen all fail.
    struct Case
    {
        const char* xml;
        bool ok;
        SystemPreferences prefs; // expected when ok
    } cases[] = {
        {"<Settings><Version>2</Version><Fullscreen>0</Fullscreen><AudioEnabled>1</AudioEnabled>"
         "<SoftwareDevice>0</SoftwareDevice></Settings>",
         true,
         {0, 1, 0, 0}},
        {"<Any><Version>0x2</Version><Fullscreen>7</Fullscreen><AudioEnabled>yes</AudioEnabled>"
         "<SoftwareDevice>1</SoftwareDevice><AutoDetectSoftware>3</AutoDetectSoftware></Any>",
         true,
         {1, 0, 1, 1}},
        {"<S><Version>02</Version><Fullscreen>1</Fullscreen><AudioEnabled>0</AudioEnabled>"
         "<SoftwareDevice>0</SoftwareDevice><AutoDetectSoftware></AutoDetectSoftware></S>",
         true,
         {1, 0, 0, 0}},
        {"<S><Version>3</Version><Fullscreen>1</Fullscreen><AudioEnabled>1</AudioEnabled>"
         "<SoftwareDevice>0</SoftwareDevice></S>",
         false,
         {}},
        {"<S><Fullscreen>1</Fullscreen><AudioEnabled>1</AudioEnabled><SoftwareDevice>0</SoftwareDevice></S>",
         false,
         {}},
        {"<S><Version>2</Version><Fullscreen>1</Fullscreen><AudioEnabled>1</AudioEnabled></S>", false, {}},
        {"<S><Version>2</Version><Fullscreen></Fullscreen><AudioEnabled>1</AudioEnabled>"
         "<SoftwareDevice>0</SoftwareDevice></S>",
         false,
         {}},
    };
    for (const Case& c : cases)
    {
        // Every field starts at 9, so a field ReadPrefs leaves unwritten cannot match the expected
        // 0 or 1.
        SystemPreferences prefs{9, 9, 9, 9};
        EXPECT_EQ(ReadPrefs(*parse(c.xml), prefs), c.ok) << c.xml;
        // A failed read is checked only for its result; whatever it left in prefs is not compared.
        if (!c.ok)
            continue;
        EXPECT_EQ(prefs.fullscreen, c.prefs.fullscreen) << c.xml;
        EXPECT_EQ(prefs.audioEnabled, c.prefs.audioEnabled) << c.xml;
        EXPECT_EQ(prefs.softwareDevice, c.prefs.softwareDevice) << c.xml;
        EXPECT_EQ(prefs.autoDetectSoftware, c.prefs.autoDetectSoftware) << c.xml;
    }
}

// Version 2 and three fields are written; autoDetectSoftware, 1 here, is not, so reading the tree
// back gives 0 for it.
TEST(SystemPreferences, WritePrefsLeavesAutoDetectOut)
{
    auto root = WritePrefs(SystemPreferences{1, 0, 1, 1});
    EXPECT_EQ(WriteXmlText(*root), L"<Settings>\n"
                                   L"    <Version>2</Version>\n"
                                   L"    <Fullscreen>1</Fullscreen>\n"
                                   L"    <AudioEnabled>0</AudioEnabled>\n"
                                   L"    <SoftwareDevice>1</SoftwareDevice>\n"
                                   L"</Settings>\n");
    SystemPreferences back;
    ASSERT_TRUE(ReadPrefs(*root, back));
    EXPECT_EQ(back.autoDetectSoftware, 0);
}

// A local-data folder on disk and the shipped files in memory.
struct Start
{
    // Fresh for each Start, so each chain case begins with an empty folder.
    FileTest::TempFolder folder;
    // Both path functions ignore the create flag and return the temp folder with a trailing
    // separator, so every location the store resolves is that one folder.
    SettingsStore store{[this](bool) { return TarnEngine::FromOsPath(folder.Os() + "/"); },
                        [this](bool) { return TarnEngine::FromOsPath(folder.Os() + "/"); }};
    std::map<std::wstring, std::string> shipped;
    // Counts every request made through the cache's loader, found or not, so a case can tell
    // whether a shipped default was looked for at all.
    int shippedReads = 0;
    XmlDocumentCache cache{[this](const std::wstring& name, std::vector<uint8_t>& out)
                           {
                               ++shippedReads;
                               auto it = shipped.find(name);
                               // An unknown name reports failure; this is how a case with no
                               // shipped default appears.
                               if (it == shipped.end())
                                   return false;
                               out.assign(it->second.begin(), it->second.end());
                               return true;
                           }};

    void WriteRaw(const std::string& bytes)
    {
        // Written raw and in binary, outside the protected form, so the loader sees exactly these
        // bytes, plain XML or garbage.
        std::ofstream(std::filesystem::path(folder.Os("System.prefs")), std::ios::binary) << bytes;
    }
    // Saves in the protected form, as SaveProtectedXml writes it; an ASSERT failure here returns
    // only from this helper, not from the test.
    void WriteProtected(const char* xml)
    {
        auto root = std::make_unique<XmlNode>();
        ASSERT_TRUE(ParseXmlText(*root, xml, false));
        ASSERT_TRUE(SaveProtectedXml(*root, store, L"System.prefs", SettingsStore::LocalData));
    }
    bool PrefsExist() const
    {
        return std::filesystem::exists(std::filesystem::path(folder.Os("System.prefs")));
    }
};

// A valid version-2 file asking for a window with audio off; kOutdated differs only by version 3,
// which ReadPrefs rejects.
const char kWindowed[] =
    "<Settings><Version>2</Version><Fullscreen>0</Fullscreen><AudioEnabled>0</AudioEnabled>"
    "<SoftwareDevice>0</SoftwareDevice></Settings>";
const char kOutdated[] =
    "<Settings><Version>3</Version><Fullscreen>0</Fullscreen><AudioEnabled>0</AudioEnabled>"
    "<SoftwareDevice>0</SoftwareDevice></Settings>";

TEST(SystemPreferences, PreferenceChain)
{
    enum Stored
    {
        None,
        ProtectedWindowed,
        ProtectedOutdated,
        PlainWindowed,
        Garbage
    };
    // Read together, the rows show that a readable stored file, protected or plain, wins and the
    // shipped file is not read. An outdated stored file is deleted and the built-in values, full
    // screen and audio on, are used without reading the shipped file. With no stored file, the
    // shipped one is used if it reads, else the built-in values. An unreadable stored file is kept
    // and the shipped file is used.
    struct Case
    {
        const char* what;
        Stored stored;
        const char* shipped; // null: no default file
        uint8_t fullscreen;
        uint8_t audio;
        // Whether "System.prefs" still exists after loading.
        bool prefsKept;
        // Whether the shipped default was requested at least once.
        bool shippedRead;
    } cases[] = {
        {"stored windowed", ProtectedWindowed, kOutdated, 0, 0, true, false},
        {"hand-edited plain file", PlainWindowed, nullptr, 0, 0, true, false},
        {"outdated stored file", ProtectedOutdated, kWindowed, 1, 1, false, false},
        {"no stored file, shipped windowed", None, kWindowed, 0, 0, false, true},
        {"no stored file, shipped outdated", None, kOutdated, 1, 1, false, true},
        {"nothing at all", None, nullptr, 1, 1, false, true},
        {"damaged stored file", Garbage, kWindowed, 0, 0, true, true},
    };
    for (const Case& c : cases)
    {
        // A new Start per case gives a fresh folder and an empty shipped map.
        Start start;
        if (c.shipped)
            start.shipped[L"DefaultSystemPreferences.xml"] = c.shipped;
        switch (c.stored)
        {
        case ProtectedWindowed:
            start.WriteProtected(kWindowed);
            break;
        case ProtectedOutdated:
            start.WriteProtected(kOutdated);
            break;
        case PlainWindowed:
            start.WriteRaw(kWindowed);
            break;
        case Garbage:
            start.WriteRaw("\x01\x02\x03\x04garbage");
            break;
        case None:
            break;
        }
        // The second argument is true in every row; DefaultsFollowTheStartUpRecord shows that it
        // sets the built-in full-screen value.
        SystemPreferences prefs = LoadSystemPreferences(start.store, true);
        EXPECT_EQ(prefs.fullscreen, c.fullscreen) << c.what;
        EXPECT_EQ(prefs.audioEnabled, c.audio) << c.what;
        // No file in these rows asks for the software device, so it is 0 in each.
        EXPECT_EQ(prefs.softwareDevice, 0) << c.what;
        EXPECT_EQ(start.PrefsExist(), c.prefsKept) << c.what;
        EXPECT_EQ(start.shippedReads > 0, c.shippedRead) << c.what;
    }
}

// With nothing stored and nothing shipped, the built-in full-screen value is 0 when the argument
// is false and 1 when it is true.
TEST(SystemPreferences, DefaultsFollowTheStartUpRecord)
{
    Start start;
    EXPECT_EQ(LoadSystemPreferences(start.store, false).fullscreen, 0);
    EXPECT_EQ(LoadSystemPreferences(start.store, true).fullscreen, 1);
}

// A file saved with autoDetectSoftware 1 loads back with 0, since WritePrefs leaves that field
// out, and the shipped default is never asked for once the stored file reads.
TEST(SystemPreferences, WrittenAtExitAndReadAtNextStart)
{
    Start start;
    ASSERT_TRUE(SaveSystemPreferences(start.store, SystemPreferences{0, 1, 0, 1}));
    SystemPreferences prefs = LoadSystemPreferences(start.store, true);
    EXPECT_EQ(prefs.fullscreen, 0);
    EXPECT_EQ(prefs.audioEnabled, 1);
    EXPECT_EQ(prefs.autoDetectSoftware, 0);
    EXPECT_EQ(start.shippedReads, 0);
}

TEST(SystemPreferences, DeleteOnlyWhenBothFoldersExist)
{
    FileTest::TempFolder folder;
    std::ofstream(std::filesystem::path(folder.Os("System.prefs"))) << "x";
    // The first path function returns an empty path, and with it the file in the second location
    // survives the delete.
    SettingsStore noSaves([](bool) { return std::wstring(); },
                          [&](bool) { return TarnEngine::FromOsPath(folder.Os() + "/"); });
    DeleteSettingsFile(noSaves, L"System.prefs");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder.Os("System.prefs"))));

    bool created = false;
    // Both functions give the folder and record whether either was ever asked to create it. The
    // file goes and nothing was created, so deleting looks the folders up without making them.
    SettingsStore both(
        [&](bool create)
        {
            created = created || create;
            return TarnEngine::FromOsPath(folder.Os() + "/");
        },
        [&](bool create)
        {
            created = created || create;
            return TarnEngine::FromOsPath(folder.Os() + "/");
        });
    DeleteSettingsFile(both, L"System.prefs");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.Os("System.prefs"))));
    EXPECT_FALSE(created);
}

TEST(SystemPreferences, DisplayModeDecision)
{
    // The rows give the order of the rules. Any "-window" option, matched without regard to case,
    // means a window and beats both -fullscreen and Ctrl+Shift. Shift alone means a window, even
    // with -fullscreen. Ctrl+Shift, or -fullscreen, means full screen. Ctrl alone changes nothing.
    // Otherwise the stored preference decides.
    struct Case
    {
        const wchar_t* line;
        bool ctrl;
        bool shift;
        bool preference;
        bool fullscreen;
    } cases[] = {
        {L"p", false, false, true, true},
        {L"p", false, false, false, false},
        {L"p -windowed", false, false, true, false},
        {L"p -WINDOW", false, false, true, false},
        {L"p -fullscreen", false, false, false, true},
        {L"p -fullscreen -windowed", false, false, true, false},
        {L"p -fullscreen", false, true, true, false}, // Shift alone wins over -fullscreen
        {L"p", true, true, false, true},
        {L"p -windowed", true, true, true, false},
        {L"p -window", true, true, true, false},
        {L"p", true, false, false, false}, // Ctrl alone changes nothing
        {L"p", true, false, true, true},
    };
    for (const Case& c : cases)
    {
        HeldKeys keys;
        keys.ctrl = c.ctrl;
        keys.shift = c.shift;
        EXPECT_EQ(DecideFullscreen(CommandLine(c.line), keys, c.preference), c.fullscreen)
            << c.line << " ctrl " << c.ctrl << " shift " << c.shift << " preference " << c.preference;
        // Asked lazily, the keys give the same answer, and are not asked at all when the
        // command line asks for a window (asking costs a display connection at start-up).
        int asked = 0;
        // Counts how often the decision asks for the keys; it returns the same keys as the direct
        // call above.
        const HeldKeysSource source = [&]
        {
            ++asked;
            return keys;
        };
        EXPECT_EQ(DecideFullscreen(CommandLine(c.line), source, c.preference), c.fullscreen) << c.line;
        // Lower-casing first makes "-WINDOW" match, and "-window" also matches "-windowed"; such
        // lines must not ask for the keys, and every other line asks exactly once.
        const std::wstring lower = ToLower(c.line);
        const bool windowed = lower.find(L"-window") != std::wstring::npos;
        EXPECT_EQ(asked, windowed ? 0 : 1) << c.line;
    }
    // A default-constructed source counts as no key held, so the preference, true here, decides.
    EXPECT_TRUE(DecideFullscreen(CommandLine(L"p"), HeldKeysSource(), true)) << "no source: no key held";
}

TEST(SystemPreferences, HeldKeysComeFromTheInstalledSource)
{
    // Relies on no source being installed when the test starts; the last line uninstalls the one
    // it sets, so later tests see the same state.
    EXPECT_FALSE(SampleHeldKeys().shift);
    SetHeldKeysSource([] { return HeldKeys{true, true}; });
    EXPECT_TRUE(SampleHeldKeys().ctrl);
    EXPECT_TRUE(SampleHeldKeys().shift);
    SetHeldKeysSource(nullptr);
    EXPECT_FALSE(SampleHeldKeys().ctrl);
}

TEST(SystemPreferences, HeldKeysOfTheWindowSystem)
{
    Platform::ScriptedWindowSystem windows;
    // Made once and called after each SetHeldModifiers, so it reads the modifiers at call time;
    // the left and the right variants both count.
    HeldKeysSource source = HeldKeysOf(windows);
    struct Case
    {
        uint16_t modifiers;
        bool ctrl;
        bool shift;
    } cases[] = {{0, false, false},
                 {KMOD_LSHIFT, false, true},
                 {KMOD_RCTRL, true, false},
                 {KMOD_LCTRL | KMOD_RSHIFT, true, true}};
    for (const Case& c : cases)
    {
        windows.SetHeldModifiers(c.modifiers);
        HeldKeys keys = source();
        EXPECT_EQ(keys.ctrl, c.ctrl) << c.modifiers;
        EXPECT_EQ(keys.shift, c.shift) << c.modifiers;
    }
}

// What the report hook last received; the hook lambda captures nothing, so it writes here instead.
struct SentReport
{
    std::wstring category;
    double time = 0;
    std::vector<std::wstring> keys, values;
    int count = 0, last = 0;
};
SentReport g_sent;

TEST(SystemPreferences, OptionsReportGoesToTheReportingModule)
{
    // Copies each key and value into wstrings so they can still be compared after the call
    // returns.
    fernlinkHooks.report = [](const wchar_t* category, double time, const wchar_t* const* keys,
                              const wchar_t* const* values, int32_t count, int32_t last)
    {
        g_sent.category = category;
        g_sent.time = time;
        g_sent.count = count;
        g_sent.last = last;
        for (int i = 0; i < count; ++i)
        {
            g_sent.keys.push_back(keys[i]);
            g_sent.values.push_back(values[i]);
        }
    };
    // The first flag becomes FullScreen and the second 16Bit; SoftwareMode and ForcedSoftware come
    // out "0" here and in BuildOptionsReport below.
    ReportOptions(true, true, 12.5);
    // Reset before the checks, so a failed check cannot leave this hook installed for later tests.
    ResetFernlinkHooks();
    EXPECT_EQ(g_sent.category, L"Options");
    EXPECT_EQ(g_sent.time, 12.5);
    EXPECT_EQ(g_sent.count, 4);
    EXPECT_EQ(g_sent.last, -1);
    EXPECT_EQ(g_sent.keys,
              (std::vector<std::wstring>{L"FullScreen", L"SoftwareMode", L"ForcedSoftware", L"16Bit"}));
    EXPECT_EQ(g_sent.values, (std::vector<std::wstring>{L"1", L"0", L"0", L"1"}));
}

TEST(SystemPreferences, OptionsReport)
{
    // Takes the same two flags: (true, false) sets only FullScreen and (false, true) only 16Bit.
    OptionsReport report = BuildOptionsReport(true, false);
    EXPECT_EQ(report.keys,
              (std::array<std::wstring, 4>{L"FullScreen", L"SoftwareMode", L"ForcedSoftware", L"16Bit"}));
    EXPECT_EQ(report.values, (std::array<std::wstring, 4>{L"1", L"0", L"0", L"0"}));
    EXPECT_EQ(BuildOptionsReport(false, true).values, (std::array<std::wstring, 4>{L"0", L"0", L"0", L"1"}));
}

} // namespace
