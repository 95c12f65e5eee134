// The profile file: the profile operations, files that are odd or damaged,
// saves that fail at every step, and the one backup generation.
#include "game/core/ProfileStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <random>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/app/AppPaths.h"
#include "engine/core/base/ByteBuffer.h"
#include "engine/core/files/ProtectedXmlFile.h"
#include "engine/core/text/TextConversion.h"
#include "engine/core/xml/XmlNode.h"
#include "game/core/GuardedXmlFile.h"
#include "tests/core/ReadOnlyFolder.h"
#include "tests/game/core/ProfileTestSupport.h"

namespace
{

using namespace ProfileTest;
namespace fs = std::filesystem;

// Each test gets a fresh temporary folder, a logger that collects what is logged, and a FaultyIo
// the store does its file steps through. It also gets a SettingsStore built over the folder and a
// ProfileStore that uses that store. Tests set failures on the io and read its call counts to see
// which file steps a save took.
class Profiles : public ::testing::Test
{
protected:
    // Every test starts from new objects over an empty folder, as a first run of the program
    // would.
    void SetUp() override { Reset(); }

    // A new store over the same folder, as a new run of the program has.
    void Reset()
    {
        // Assigning first destroys the old ProfileStore while the SettingsStore it was given still
        // exists. Whatever it does as it goes, such as finishing saves still waiting (checked by a
        // test below), still has its store.
        profiles = std::make_unique<ProfileStore>();
        store.reset();
        auto made = std::make_unique<FaultyIo>();
        // The FaultyIo is owned by the store once moved in, so this raw pointer is valid only
        // until the next Reset. Tests must not keep it across one.
        io = made.get();
        store = MakeStore(folder.path, std::move(made));
        // The ProfileStore only points at the store; the fixture owns it.
        profiles->SetSettingsStore(store.get());
    }
    // Every file the store makes is named by adding to this one (".bak", ".tmp", ".damaged-…").
    // That is why the loops below clear the folder by removing everything that starts with
    // "brq.xml".
    fs::path File() const { return folder.path / "brq.xml"; }
    fs::path Backup() const { return folder.path / "brq.xml.bak"; }
    // A file holding profiles "Ann" (current) and "Bob", saved by the store.
    std::vector<uint8_t> MakeGoodFile()
    {
        // Reset first so the file is built by a store with nothing open. Open fails with no file
        // yet but leaves an empty document that CreateProfile can add to.
        Reset();
        profiles->Open();
        // Each create makes the new profile current and saves at once. Bob then Ann leaves Ann
        // current, the file order Bob, Ann, and a backup holding the Bob-only file.
        EXPECT_TRUE(profiles->CreateProfile(L"Bob"));
        EXPECT_TRUE(profiles->CreateProfile(L"Ann"));
        // The caller gets a new store that has not opened the file; each caller opens it itself.
        Reset();
        return ReadBytes(File());
    }
    // Profile names in document order, as the store lists them.
    std::vector<std::wstring> Names() const
    {
        std::vector<std::wstring> names;
        profiles->ListProfileNames(names);
        return names;
    }

    // Members are destroyed in reverse order, so the folder goes last, after the profiles and the
    // store that write into it.
    TempFolder folder;
    CapturingLogger log;
    // Null only until SetUp runs Reset.
    FaultyIo* io = nullptr;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<ProfileStore> profiles;
};

TEST_F(Profiles, CreateRefusesAnEmptyOrExistingNameWithoutWriting)
{
    // Before Open there is no document to add to, so even a fresh name is refused.
    EXPECT_FALSE(profiles->CreateProfile(L"Ann")) << "nothing before the file is opened";
    EXPECT_FALSE(profiles->Open()) << "no file yet";
    // After the failed Open the document is empty but usable, so this create succeeds and writes
    // the file.
    EXPECT_TRUE(profiles->CreateProfile(L"Ann"));
    const std::vector<uint8_t> saved = ReadBytes(File());
    ASSERT_FALSE(saved.empty());
    // One "create" io call is one save that got as far as making its temporary file. Comparing
    // this count shows whether a refused name tried to save at all.
    const size_t creates = io->Count("create");
    EXPECT_EQ(creates, 1u);

    // The empty name and the existing name are each refused before any save is tried.
    for (const std::wstring& name : {std::wstring(), std::wstring(L"Ann")})
    {
        EXPECT_FALSE(profiles->CreateProfile(name));
        EXPECT_EQ(io->Count("create"), creates) << "the file was written";
    }
    EXPECT_EQ(ReadBytes(File()), saved);
    // Each refusal logs its own reason exactly once, so the two messages can be told apart.
    EXPECT_EQ(log.Count(L"the name is empty"), 1u);
    EXPECT_EQ(log.Count(L"\"Ann\" exists"), 1u);
    EXPECT_EQ(profiles->CountProfiles(), 1u);
}

// Names are compared exactly: "ann" differs from "Ann" only in case and is still a new profile,
// while "ANN" and "Ann " with a trailing space match nothing.
TEST_F(Profiles, ANewProfileIsCurrentInModeIntroAndNamesCompareExactly)
{
    profiles->Open();
    ASSERT_TRUE(profiles->CreateProfile(L"Ann"));
    ASSERT_TRUE(profiles->CreateProfile(L"ann"));
    // The checks run on a new store reading the saved file, so they test what was written, not
    // what is in memory.
    Reset();
    EXPECT_TRUE(profiles->Open());
    EXPECT_EQ(profiles->GetCurrentProfileName(), L"ann");
    XmlNode* current = profiles->FindCurrentProfile();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetStringAttribute(L"NAME", L""), L"ann");
    EXPECT_EQ(current->GetStringAttribute(L"CURRENT_MODE", L""), L"MODE_INTRO");
    // A new profile holds only its name and mode attributes, no child elements.
    EXPECT_TRUE(current->children.empty());
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Ann", L"ann"}));
    EXPECT_TRUE(profiles->ProfileExists(L"Ann"));
    EXPECT_FALSE(profiles->ProfileExists(L"ANN"));
    EXPECT_FALSE(profiles->ProfileExists(L"Ann "));
}

TEST_F(Profiles, DeleteAndSetCurrentReachTheFileOnlyAtTheNextSave)
{
    const std::vector<uint8_t> saved = MakeGoodFile();
    profiles->Open();
    // Deleting the current profile, a name that is not there, and the empty name all leave the
    // file alone. The last two change nothing at all.
    profiles->DeleteProfile(L"Ann");
    profiles->DeleteProfile(L"nobody");
    profiles->DeleteProfile(L"");
    profiles->SetCurrentProfile(L"Bob");
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"Bob"});
    // Nothing reached the disk: the bytes are the same and no temporary file was created. Deletes
    // and switches live only in memory until Save.
    EXPECT_EQ(ReadBytes(File()), saved);
    EXPECT_EQ(io->Count("create"), 0u);

    // The explicit Save writes both the delete and the switch, which the new store below reads
    // back.
    ASSERT_TRUE(profiles->Save());
    Reset();
    profiles->Open();
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"Bob"});
    EXPECT_EQ(profiles->GetCurrentProfileName(), L"Bob");
}

TEST_F(Profiles, TheGameHearsOfAChangeBeforeItHappensAndOnlyThen)
{
    MakeGoodFile();
    profiles->Open();
    std::vector<std::wstring> heard;
    int activations = 0;
    // The changing hook is given the name being left and runs while that profile is still current.
    profiles->SetProfileChangingHook(
        [&](const std::wstring& outgoing)
        {
            // Still the outgoing profile while the game keeps its play.
            EXPECT_EQ(profiles->GetCurrentProfileName(), outgoing);
            heard.push_back(outgoing);
        });
    profiles->SetProfileActivatedHook([&] { ++activations; });

    // Ann is already current, so no change is heard. The activated hook is counted apart from
    // this.
    profiles->SetCurrentProfile(L"Ann");
    EXPECT_TRUE(heard.empty()) << "the name did not change";
    profiles->SetCurrentProfile(L"Bob");
    // The empty name leaves Bob current. Only the Ann-to-Bob switch is heard, while two of these
    // three calls count as activations.
    profiles->SetCurrentProfile(L"");
    EXPECT_EQ(heard, std::vector<std::wstring>{L"Ann"});
    EXPECT_EQ(activations, 2);
    EXPECT_EQ(profiles->GetCurrentProfileName(), L"Bob");

    // Making a profile makes it current: the outgoing one is heard of too.
    ASSERT_TRUE(profiles->CreateProfile(L"Cy"));
    EXPECT_EQ(heard, (std::vector<std::wstring>{L"Ann", L"Bob"}));
}

TEST_F(Profiles, CurrentNamesThatMatchNothingAndDuplicateNames)
{
    // The file has a current name matching no profile, a profile with an empty name, one with no
    // name, and two named Ann. Only the second Ann has CURRENT_MODE, with the value "second".
    WriteBytes(File(), Bytes("<ROOT CURRENT_PROFILE_NAME=\"Zed\"><PROFILE NAME=\"Ann\"/><PROFILE NAME=\"\"/>"
                             "<PROFILE/><PROFILE NAME=\"Ann\" CURRENT_MODE=\"second\"/></ROOT>"));
    EXPECT_TRUE(profiles->Open());
    // "Zed" matches no profile, so there is no current profile even though the file read.
    EXPECT_EQ(profiles->FindCurrentProfile(), nullptr);
    // Profiles with an empty or missing name are not counted or listed, but both Ann duplicates
    // are: 2.
    EXPECT_EQ(profiles->CountProfiles(), 2u);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Ann", L"Ann"}));
    EXPECT_FALSE(profiles->ProfileExists(L""));

    profiles->SetCurrentProfile(L"Ann");
    ASSERT_NE(profiles->FindCurrentProfile(), nullptr);
    // The first Ann in document order is the one found. It has no CURRENT_MODE, so the default
    // passed in, "first", comes back.
    EXPECT_EQ(profiles->FindCurrentProfile()->GetStringAttribute(L"CURRENT_MODE", L"first"), L"first");
    // DeleteProfile removes only the first match, so the current lookup now lands on the second
    // Ann, whose mode is "second".
    profiles->DeleteProfile(L"Ann");
    EXPECT_EQ(profiles->FindCurrentProfile()->GetStringAttribute(L"CURRENT_MODE", L""), L"second");
    // Four children less the one deleted leaves 3: the two nameless profiles stay in the document
    // though no list shows them.
    EXPECT_EQ(profiles->GetDocument()->children.size(), 3u);

    // No current name, or an empty one, names no profile, not an unnamed one the lists never show.
    for (const char* root : {"<ROOT>", "<ROOT CURRENT_PROFILE_NAME=\"\">"})
    {
        SCOPED_TRACE(root);
        WriteBytes(File(), Bytes(std::string(root) + "<PROFILE NAME=\"\"/><PROFILE NAME=\"Ann\"/></ROOT>"));
        Reset();
        int asked = 0;
        profiles->SetNewProfileScreenHook([&] { ++asked; });
        // With no current profile found, startup asks for a new one once.
        profiles->CheckAtStartup();
        EXPECT_EQ(profiles->FindCurrentProfile(), nullptr);
        EXPECT_EQ(asked, 1);
    }
}

TEST_F(Profiles, CheckAtStartupActivatesTheCurrentProfileOrAsksForOne)
{
    int activated = 0, asked = 0;
    // Every Reset makes a ProfileStore with no hooks, so the hooks are set again after each. The
    // counters outlive the stores and keep counting.
    const auto hooks = [&]
    {
        profiles->SetProfileActivatedHook([&] { ++activated; });
        profiles->SetNewProfileScreenHook([&] { ++asked; });
    };
    hooks();
    // No file at all: the new-profile screen is asked for.
    profiles->CheckAtStartup();
    EXPECT_EQ(asked, 1) << "no file";

    MakeGoodFile();
    hooks();
    // The good file names Ann current, so she is activated rather than a new profile asked for.
    profiles->CheckAtStartup();
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(profiles->GetCurrentProfileName(), L"Ann");

    WriteBytes(File(), Bytes("<ROOT CURRENT_PROFILE_NAME=\"Zed\"><PROFILE NAME=\"Ann\"/></ROOT>"));
    Reset();
    hooks();
    profiles->CheckAtStartup();
    // The count goes from 1 to 2: a current name matching no profile asks as a missing file does.
    EXPECT_EQ(asked, 2) << "a current name that matches no profile";
}

TEST_F(Profiles, EachSaveKeepsTheFileItReplacesAsTheBackup)
{
    profiles->Open();
    ASSERT_TRUE(profiles->CreateProfile(L"Ann"));
    // The first save has no earlier file, so no backup is made.
    EXPECT_FALSE(fs::exists(Backup())) << "nothing to keep at the first save";
    const std::vector<uint8_t> first = ReadBytes(File());
    ASSERT_TRUE(profiles->CreateProfile(L"Bob"));
    const std::vector<uint8_t> second = ReadBytes(File());
    // The second save moved the first file's bytes into the backup. Only one generation is kept:
    // after the third save the backup holds the second.
    EXPECT_EQ(ReadBytes(Backup()), first);
    ASSERT_TRUE(profiles->CreateProfile(L"Cy"));
    EXPECT_EQ(ReadBytes(Backup()), second);
    // No temporary file of either the file or the backup is left behind after a successful save.
    EXPECT_TRUE(FilesStartingWith(folder.path, "brq.xml.tmp").empty());
    EXPECT_TRUE(FilesStartingWith(folder.path, "brq.xml.bak.tmp").empty());

    // Where links cannot be made the backup is a copy.
    io->failures = {"link"};
    // Read before saving: the backup should equal the file this save replaces.
    const std::vector<uint8_t> third = ReadBytes(File());
    ASSERT_TRUE(profiles->Save());
    EXPECT_EQ(ReadBytes(Backup()), third);
}

TEST_F(Profiles, AMissingFileStartsEmptyEvenWithABackupBeside)
{
    MakeGoodFile();
    profiles->Open();
    // This save turns the file just read into the backup, so a backup surely exists when the file
    // is removed.
    ASSERT_TRUE(profiles->Save());
    ASSERT_TRUE(fs::exists(Backup()));
    fs::remove(File());
    Reset();
    // The backup is not read when the file is merely missing. Open reports false and the document
    // starts empty.
    EXPECT_FALSE(profiles->Open());
    EXPECT_EQ(profiles->CountProfiles(), 0u);
    // The path is the store's save folder joined by plain string addition to the file name.
    EXPECT_EQ(profiles->GetPath(), store->saveFolder + L"brq.xml");
}

// ---- Odd and damaged files.

enum class Expect
{
    Empty,    // set aside; an empty document
    Profiles, // read: Ann current
};

// One odd file case: a name for the trace, a function building its bytes, and what reading it
// should give.
struct OddFile
{
    const char* name;
    // Given the good saved file, so damage cases can start from real saved bytes.
    std::vector<uint8_t> (*make)(const std::vector<uint8_t>& good);
    Expect expect;
};

// Little-endian UTF-16 with its byte order mark. Each char is widened by a zero high byte, which
// gives the right units only for characters below 0x80, as in kPlain.
std::vector<uint8_t> utf16(const std::string& text)
{
    std::vector<uint8_t> bytes{0xFF, 0xFE};
    for (char c : text)
    {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(0);
    }
    return bytes;
}

// The same tree MakeGoodFile saves, written as plain XML: Bob first, Ann current.
const char kPlain[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ROOT CURRENT_PROFILE_NAME=\"Ann\">"
                      "<PROFILE NAME=\"Bob\"/><PROFILE NAME=\"Ann\" CURRENT_MODE=\"MODE_INTRO\"/></ROOT>";

const OddFile kOddFiles[] = {
    {"zero bytes", [](const std::vector<uint8_t>&) { return std::vector<uint8_t>(); }, Expect::Empty},
    {"four bytes",
     [](const std::vector<uint8_t>&) {
         return std::vector<uint8_t>{1, 2, 3, 4};
     },
     Expect::Empty},
    {"truncated",
     [](const std::vector<uint8_t>& good)
     { return std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2); },
     Expect::Empty},
    {"one flipped byte",
     [](const std::vector<uint8_t>& good)
     {
         std::vector<uint8_t> bytes = good;
         // One bit flipped a third of the way in. The result still counts as damaged, so a single
         // changed bit is caught.
         bytes[bytes.size() / 3] ^= 0x10;
         return bytes;
     },
     Expect::Empty},
    {"random bytes",
     [](const std::vector<uint8_t>&)
     {
         // A fixed seed gives the same 3000 bytes on every run.
         std::mt19937 random(7);
         std::vector<uint8_t> bytes(3000);
         for (uint8_t& b : bytes)
             b = static_cast<uint8_t>(random());
         return bytes;
     },
     Expect::Empty},
    {"plain UTF-8 XML", [](const std::vector<uint8_t>&) { return Bytes(kPlain); }, Expect::Profiles},
    {"plain UTF-16 XML", [](const std::vector<uint8_t>&) { return utf16(kPlain); }, Expect::Profiles},
    {"another root",
     [](const std::vector<uint8_t>&)
     { return Bytes("<PROFILES CURRENT_PROFILE_NAME=\"Ann\"><PROFILE NAME=\"Ann\"/></PROFILES>"); },
     Expect::Empty},
    {"unclosed XML", [](const std::vector<uint8_t>&) { return Bytes("<ROOT><PROFILE NAME=\"Ann\">"); },
     Expect::Empty},
};

TEST_F(Profiles, OddAndDamagedFiles)
{
    const std::vector<uint8_t> good = MakeGoodFile();
    for (const OddFile& odd : kOddFiles)
    {
        SCOPED_TRACE(odd.name);
        // Removes the file, backup and any set-aside copy from the case before, so each case finds
        // exactly one set-aside copy of its own.
        for (const fs::path& old : FilesStartingWith(folder.path, "brq.xml"))
            fs::remove(old);
        const std::vector<uint8_t> bytes = odd.make(good);
        WriteBytes(File(), bytes);
        // A new store reads the bytes just written. The log is cleared after Reset so it holds
        // only this read.
        Reset();
        log.lines.clear();
        int asked = 0;
        profiles->SetNewProfileScreenHook([&] { ++asked; });
        profiles->CheckAtStartup();
        ASSERT_NE(profiles->GetDocument(), nullptr);
        // Whatever the file held, the store ends with a document whose root is ROOT.
        EXPECT_EQ(profiles->GetDocument()->GetName(), L"ROOT");
        if (odd.expect == Expect::Profiles)
        {
            EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Bob", L"Ann"}));
            EXPECT_EQ(profiles->GetCurrentProfileName(), L"Ann");
            // A readable file, even plain rather than protected, is not rewritten just by reading
            // it.
            EXPECT_EQ(ReadBytes(File()), bytes) << "a readable file is left as it is";
            continue;
        }
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(profiles->CountProfiles(), 0u);
        // A damaged file is moved out of the way. No brq.xml is left, and exactly one copy named
        // with ".damaged-" holds its exact bytes.
        EXPECT_FALSE(fs::exists(File()));
        const std::vector<fs::path> aside = FilesStartingWith(folder.path, "brq.xml.damaged-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadBytes(aside[0]), bytes) << "set aside byte for byte";
        EXPECT_EQ(log.Count(L"set aside as"), 1u) << log.All();

        // The player is not locked out.
        ASSERT_TRUE(profiles->CreateProfile(L"Cy"));
        Reset();
        EXPECT_TRUE(profiles->Open());
        EXPECT_EQ(Names(), std::vector<std::wstring>{L"Cy"});
        EXPECT_EQ(ReadBytes(aside[0]), bytes);
    }
}

// A file written by another hand may read yet hold what no save writes back
// the same. Its profiles must stay savable, and the file as it was is kept.
TEST_F(Profiles, AReadableFileThatNoSaveCouldWriteBackStaysSavable)
{
    // Ann holds text on both sides of an element. It reads, but the text is not written back
    // beside the element, so a save cannot give the same file.
    const std::string handWritten =
        "<ROOT CURRENT_PROFILE_NAME=\"Ann\"><PROFILE NAME=\"Bob\"/>"
        "<PROFILE NAME=\"Ann\">a note<SETTINGS_KEY SETTINGS_FX_ON=\"0\"/>more</PROFILE></ROOT>";
    for (const bool plain : {true, false})
    {
        SCOPED_TRACE(plain ? "plain" : "protected");
        for (const fs::path& old : FilesStartingWith(folder.path, "brq.xml"))
            fs::remove(old);
        std::vector<uint8_t> bytes = Bytes(handWritten);
        if (!plain)
        {
            // The same tree in the protected form, as a hand that knows the form writes it.
            ByteBuffer image;
            // Building a wstring from string iterators widens each byte, which is right here since
            // the text is ASCII.
            ASSERT_TRUE(BuildProtectedXmlText(std::wstring(handWritten.begin(), handWritten.end()), image));
            bytes.assign(image.GetData(), image.GetData() + image.GetSize());
        }
        WriteBytes(File(), bytes);
        Reset();
        log.lines.clear();
        ASSERT_TRUE(profiles->Open());
        EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Bob", L"Ann"}));
        ASSERT_NE(profiles->FindCurrentProfile(), nullptr);
        EXPECT_NE(profiles->FindCurrentProfile()->FindChild(L"SETTINGS_KEY"), nullptr);
        // The save must succeed: a tree that cannot come back the same is still saved, not
        // refused.
        ASSERT_TRUE(profiles->CreateProfile(L"Cy")) << log.All();
        EXPECT_EQ(log.Count(L"not saved"), 0u) << log.All();
        Reset();
        ASSERT_TRUE(profiles->Open());
        EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Bob", L"Ann", L"Cy"}));
        // The file as it was is kept once under the damaged prefix, though it read and its
        // profiles were used.
        const std::vector<fs::path> kept = FilesStartingWith(folder.path, "brq.xml.damaged-");
        ASSERT_EQ(kept.size(), 1u) << log.All();
        EXPECT_EQ(ReadBytes(kept[0]), bytes) << "the file as it was";
    }

    // A tree that does not even settle when written and read again counts as
    // damaged: set aside, and the backup read.
    for (const fs::path& old : FilesStartingWith(folder.path, "brq.xml"))
        fs::remove(old);
    MakeGoodFile();
    // A good backup beside the file, so the store has something to fall back on.
    fs::copy_file(File(), Backup(), fs::copy_options::overwrite_existing);
    const std::vector<uint8_t> odd =
        Bytes("<ROOT CURRENT_PROFILE_NAME=\"Ann\"><PROFILE NAME=\"Ann\"><\xc3\xa9/></PROFILE></ROOT>");
    WriteBytes(File(), odd);
    Reset();
    // The tree read from this file would not read the same after writing, so the file counts as
    // damaged and the backup's Bob and Ann are read instead.
    ASSERT_TRUE(profiles->Open());
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Bob", L"Ann"})) << "the backup";
    const std::vector<fs::path> aside = FilesStartingWith(folder.path, "brq.xml.damaged-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadBytes(aside[0]), odd);
    // The document taken from the backup saves normally.
    EXPECT_TRUE(profiles->Save());
}

TEST_F(Profiles, ADamagedFileNeverReplacesOneSetAsideEarlier)
{
    for (int round = 0; round < 3; ++round)
    {
        // Three different damaged contents, each opened by a fresh store. Open reports true with
        // an empty document each time.
        WriteBytes(File(), Bytes("damaged " + std::to_string(round)));
        Reset();
        EXPECT_TRUE(profiles->Open());
    }
    const std::vector<fs::path> aside = FilesStartingWith(folder.path, "brq.xml.damaged-");
    // Three rounds, three copies: a later one never overwrites an earlier one.
    ASSERT_EQ(aside.size(), 3u);
    std::vector<std::string> texts;
    for (const fs::path& file : aside)
    {
        const std::vector<uint8_t> bytes = ReadBytes(file);
        texts.emplace_back(bytes.begin(), bytes.end());
    }
    // Sorted because the order the copies are listed in is not relied on.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"damaged 0", "damaged 1", "damaged 2"}));
}

TEST_F(Profiles, ADamagedFileWithAGoodBackupAndWithBothDamaged)
{
    MakeGoodFile();
    profiles->Open();
    // The file now holds Bob, Ann and Cy; the backup holds Bob and Ann from the save before.
    ASSERT_TRUE(profiles->CreateProfile(L"Cy"));
    const std::vector<uint8_t> backup = ReadBytes(Backup());
    WriteBytes(File(), Bytes("garbage"));
    Reset();
    log.lines.clear();
    EXPECT_TRUE(profiles->Open());
    // The damaged file falls back to the backup, so Cy is lost and Ann is current as she was.
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Bob", L"Ann"})) << "the state before the last save";
    EXPECT_EQ(profiles->GetCurrentProfileName(), L"Ann");
    EXPECT_EQ(log.Count(L"read the backup"), 1u) << log.All();
    // Reading the backup leaves it as it was.
    EXPECT_EQ(ReadBytes(Backup()), backup);
    // Saving writes the file anew and keeps the backup it read.
    ASSERT_TRUE(profiles->Save());
    EXPECT_EQ(ReadBytes(Backup()), backup);
    Reset();
    EXPECT_TRUE(profiles->Open());
    EXPECT_EQ(profiles->CountProfiles(), 2u);

    for (const fs::path& old : FilesStartingWith(folder.path, "brq.xml"))
        fs::remove(old);
    WriteBytes(File(), Bytes("garbage"));
    // Both damaged: each is set aside under its own prefix, and the store starts empty yet can
    // still create.
    WriteBytes(Backup(), Bytes("more garbage"));
    Reset();
    log.lines.clear();
    EXPECT_TRUE(profiles->Open());
    EXPECT_EQ(profiles->CountProfiles(), 0u);
    EXPECT_EQ(FilesStartingWith(folder.path, "brq.xml.damaged-").size(), 1u);
    EXPECT_EQ(FilesStartingWith(folder.path, "brq.xml.bak.damaged-").size(), 1u);
    EXPECT_EQ(log.Count(L"does not read either"), 1u) << log.All();
    ASSERT_TRUE(profiles->CreateProfile(L"Dee"));
}

TEST_F(Profiles, AFolderNamedLikeTheFileIsLeftAlone)
{
    // A folder stands where the file should be, with a file inside that must survive.
    fs::create_directory(File());
    WriteBytes(File() / "inside", Bytes("kept"));
    log.lines.clear();
    int asked = 0;
    profiles->SetNewProfileScreenHook([&] { ++asked; });
    profiles->CheckAtStartup();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(profiles->CountProfiles(), 0u);
    // Create returns true because the profile exists in memory, though its save could not replace
    // the folder.
    EXPECT_TRUE(profiles->CreateProfile(L"Ann")) << "made in memory";
    // Save fails, the folder and its contents stay, and no temporary file is left.
    EXPECT_FALSE(profiles->Save());
    EXPECT_TRUE(fs::is_directory(File()));
    EXPECT_EQ(ReadBytes(File() / "inside"), Bytes("kept"));
    EXPECT_GE(log.Count(L"not saved"), 1u) << log.All();
    EXPECT_TRUE(FilesStartingWith(folder.path, "brq.xml.tmp").empty());
}

TEST_F(Profiles, NamesWithMarkupCharactersComeBackAndOnesTheFileCannotHoldAreRefused)
{
    profiles->Open();
    // Quote, ampersand, angle brackets, apostrophe, newline, tab, a character beyond the Basic
    // Multilingual Plane and an accented letter. All must survive a save and a read.
    const std::wstring markup = L"\"&<>' \n\t x \U0001F600 \u00e9";
    ASSERT_TRUE(profiles->CreateProfile(markup));
    Reset();
    profiles->Open();
    EXPECT_EQ(Names(), std::vector<std::wstring>{markup});
    EXPECT_EQ(profiles->GetCurrentProfileName(), markup);
    // Every later case reads this file back and checks it was left or restored to the same state.
    const std::vector<uint8_t> saved = ReadBytes(File());

    // Characters an XML file does not carry as they are: each either comes
    // back exactly or its save is refused, the file staying as it was.
    struct Odd
    {
        std::wstring name;
        bool storable;
    };
    // The embedded zero needs the explicit length 12: "nul " is 4, the zero 1, " inside" 7.
    // Without it the string would end at the zero. Lone surrogates cannot be stored; the other odd
    // characters can.
    const Odd odds[] = {
        {L"a\x01z\x1f", true},   {std::wstring(L"nul \0 inside", 12), true},
        {L"\xFFFE\xFFFF", true}, {L"lone \xD800 surrogate", false},
        {L"lone \xDFFF", false},
    };
    for (const Odd& odd : odds)
    {
        // Traced as code unit numbers, since these names do not print readably.
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(odd.name.begin(), odd.name.end())));
        log.lines.clear();
        Reset();
        profiles->Open();
        const std::vector<uint8_t> before = ReadBytes(File());
        // Create succeeds in memory either way. The difference shows after reopening: a stored
        // name is there, a refused one is gone.
        EXPECT_TRUE(profiles->CreateProfile(odd.name));
        Reset();
        profiles->Open();
        if (odd.storable)
        {
            EXPECT_EQ(profiles->GetCurrentProfileName(), odd.name);
            EXPECT_TRUE(profiles->ProfileExists(odd.name));
            EXPECT_EQ(log.Count(L"not saved"), 0u) << log.All();
            // The odd name is removed and the markup name made current again, then saved. The next
            // case starts from the same file.
            profiles->DeleteProfile(odd.name);
            profiles->SetCurrentProfile(markup);
            ASSERT_TRUE(profiles->Save());
        }
        else
        {
            // The refused save left the file byte for byte as before, and one "not saved" line was
            // logged.
            EXPECT_EQ(ReadBytes(File()), before);
            EXPECT_EQ(log.Count(L"not saved"), 1u) << log.All();
        }
        EXPECT_EQ(Names(), std::vector<std::wstring>{markup});
    }
}

TEST_F(Profiles, NamesWithBytesThatAreNoTextKeepTheFileAsItWas)
{
    // Two names that differ only in bytes that are no text: read, both become the same name.
    const std::string plain =
        "<ROOT CURRENT_PROFILE_NAME=\"Ann\"><PROFILE NAME=\"Ann\"/>"
        "<PROFILE NAME=\"W\xFF\xFE\xC3ren\"/><PROFILE NAME=\"W\xFE\xFF\xC3ren\"/></ROOT>";
    // In the protected form: a lone surrogate among the UTF-16 units.
    std::vector<uint8_t> protectedFile;
    {
        const std::wstring good = L"<ROOT CURRENT_PROFILE_NAME=\"Ann\"><PROFILE NAME=\"Ann\"/>"
                                  L"<PROFILE NAME=\"Wren\"/></ROOT>";
        std::vector<uint8_t> units = WStringToUtf16Le(good);
        // Each wchar becomes two bytes, so the byte offset is twice the character index. If "Wren"
        // began at index 60, bytes 120 and 121 would be changed.
        const size_t at = 2 * good.find(L"Wren");
        // The 'W' unit becomes 0xD800 in little-endian order: a high surrogate with no low
        // surrogate after it.
        units[at] = 0x00;
        units[at + 1] = 0xD8;
        BuildProtectedXmlUnits(units, protectedFile);
    }
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {{"plain bytes that are no UTF-8", Bytes(plain)}, {"a lone surrogate", protectedFile}};
    for (const auto& file : cases)
    {
        SCOPED_TRACE(file.what);
        for (const fs::path& old : FilesStartingWith(folder.path, "brq.xml"))
            fs::remove(old);
        WriteBytes(File(), file.bytes);
        Reset();
        log.lines.clear();
        // The file still opens with Ann current; only the names that are no text are affected.
        ASSERT_TRUE(profiles->Open());
        EXPECT_EQ(profiles->GetCurrentProfileName(), L"Ann");
        std::vector<fs::path> kept = FilesStartingWith(folder.path, "brq.xml.damaged-");
        ASSERT_EQ(kept.size(), 1u) << log.All();
        EXPECT_EQ(ReadBytes(kept[0]), file.bytes);
        // The bytes as they were are kept aside once, and the reason is logged once.
        EXPECT_EQ(log.Count(L"not text"), 1u) << log.All();
        // Saves go on, over the file as read; the copy stays as it was, and one copy is enough.
        ASSERT_TRUE(profiles->CreateProfile(L"Cy"));
        ASSERT_TRUE(profiles->Save());
        Reset();
        ASSERT_TRUE(profiles->Open());
        EXPECT_TRUE(profiles->ProfileExists(L"Cy"));
        kept = FilesStartingWith(folder.path, "brq.xml.damaged-");
        ASSERT_EQ(kept.size(), 1u) << log.All();
        EXPECT_EQ(ReadBytes(kept[0]), file.bytes);
    }
}

TEST_F(Profiles, AProfileTooLargeToBeReadAgainIsRefusedBeforeAnythingIsWritten)
{
    profiles->Open();
    ASSERT_TRUE(profiles->CreateProfile(L"Ann"));
    const std::vector<uint8_t> saved = ReadBytes(File());
    // Two bytes a character in the file: a little over the reader's limit.
    profiles->FindCurrentProfile()->SetAttribute(L"DATA", std::wstring(kMaxSettingsFileBytes / 2, L'x'));
    // Calls are cleared so the create count below covers only this save.
    io->calls.clear();
    log.lines.clear();
    // Refused before a temporary file is made, with the limit in the log.
    EXPECT_FALSE(profiles->Save());
    EXPECT_EQ(io->Count("create"), 0u) << "nothing is written";
    EXPECT_EQ(ReadBytes(File()), saved);
    EXPECT_EQ(log.Count(L"more than the 64 MiB a profile file may hold"), 1u) << log.All();
    // As play goes the same, said once the writer has tried it.
    log.lines.clear();
    // True means only that the save was handed to the writer. The refusal comes from the writer,
    // once it has tried.
    EXPECT_TRUE(profiles->SaveInBackground()) << "handed over";
    profiles->FinishSaving();
    EXPECT_EQ(io->Count("create"), 0u);
    EXPECT_EQ(log.Count(L"more than the 64 MiB a profile file may hold"), 1u) << log.All();
    EXPECT_EQ(ReadBytes(File()), saved);
}

// ---- Saves in the background.

TEST_F(Profiles, ASavedFileIsTheProtectedFormOfItsPrintedText)
{
    profiles->Open();
    // Names of one to four characters (the text ends at each place in the cipher's words), and
    // characters of two, three and four UTF-8 bytes, those beyond the Basic Multilingual Plane
    // taking two UTF-16 units.
    const std::wstring names[] = {L"A", L"Ab", L"Abc", L"Abcd", L"é中😀", L"𐀀􏿿"};
    // Recomputed at each call from the document as it stands: its printed text in the protected
    // form, which is what both kinds of save should leave.
    const auto expected = [&]
    {
        ByteBuffer image;
        EXPECT_TRUE(BuildProtectedXmlText(WriteXmlText(*profiles->GetDocument()), image));
        return std::vector<uint8_t>(image.GetData(), image.GetData() + image.GetSize());
    };
    for (const std::wstring& name : names)
    {
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(name.begin(), name.end())));
        ASSERT_TRUE(profiles->CreateProfile(name));
        // Checks the immediate save that CreateProfile makes.
        EXPECT_EQ(ReadBytes(File()), expected());
        // A change saved only in the background, so the writer's output is compared too.
        profiles->GetDocument()->SetAttribute(L"AS_PLAY_GOES", name);
        ASSERT_TRUE(profiles->SaveInBackground());
        profiles->FinishSaving();
        EXPECT_EQ(ReadBytes(File()), expected());
    }
}

TEST_F(Profiles, ADocumentThatWouldNotReadBackTheSameIsRefusedAtOnceAndAsPlayGoes)
{
    const struct
    {
        const char* what;
        // Spoils the current profile so that writing and reading again would not give the same
        // tree.
        std::function<void(XmlNode&)> spoil;
    } cases[] = {
        {"a text beside elements, which the file does not keep",
         [](XmlNode& profile)
         {
             profile.AddNewChild(L"CHILD");
             profile.text = L"lost";
         }},
        {"an element name that does not parse", [](XmlNode& profile) { profile.AddNewChild(L"a b"); }},
        {"a zero in an element name, where the reader's text would end",
         [](XmlNode& profile) { profile.AddNewChild(std::wstring(L"a\0b", 3)); }},
        {"a lone surrogate", [](XmlNode& profile) { profile.SetAttribute(L"DATA", L"x\xDC00"); }},
        {"a character beyond U+10FFFF",
         [](XmlNode& profile) { profile.SetAttribute(L"DATA", std::wstring(1, wchar_t(0x110000))); }},
    };
    std::vector<std::pair<bool, std::wstring>> outcomes;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const fs::path& old : FilesStartingWith(folder.path, "brq.xml"))
            fs::remove(old);
        const std::vector<uint8_t> good = MakeGoodFile();
        // Set after MakeGoodFile, whose Reset replaced the store and so dropped any earlier hook.
        profiles->SetSaveOutcomeHook([&](bool saved, const std::wstring& why)
                                     { outcomes.emplace_back(saved, why); });
        const std::vector<uint8_t> backup = ReadBytes(Backup());
        ASSERT_TRUE(profiles->Open());
        c.spoil(*profiles->FindCurrentProfile());
        io->calls.clear();
        log.lines.clear();
        outcomes.clear();
        // The immediate save is refused, then two background saves are handed over and refused by
        // the writer in turn.
        EXPECT_FALSE(profiles->Save());
        // As play goes: handed over, then refused by the writer in the same words, each time.
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_TRUE(profiles->SaveInBackground());
            profiles->FinishSaving();
        }
        EXPECT_EQ(io->Count("create"), 0u) << "nothing is written";
        EXPECT_EQ(ReadBytes(File()), good);
        EXPECT_EQ(ReadBytes(Backup()), backup);
        // Three refusals in all: one immediate and two in the background. The outcome hook also
        // hears all three, so it reports immediate saves as well.
        EXPECT_EQ(log.Count(L"would not read back the same"), 3u) << log.All();
        EXPECT_EQ(log.Count(L"stays as it was"), 3u) << log.All();
        ASSERT_EQ(outcomes.size(), 3u);
        for (const auto& outcome : outcomes)
        {
            EXPECT_FALSE(outcome.first);
            EXPECT_NE(outcome.second.find(L"would not read back the same"), std::wstring::npos);
        }
    }
}

TEST_F(Profiles, ASaveAsPlayGoesWritesTheDocumentAsItWasWhenMade)
{
    profiles->Open();
    ASSERT_TRUE(profiles->CreateProfile(L"Ann"));
    // The writer is held inside a first save's write, so that a second one waits while play goes on.
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    bool held = false;
    // Runs inside the writer. Only the first "sync" blocks, which holds the first save in the
    // middle of writing until the test releases it.
    io->onStep = [&](const std::string& step)
    {
        if (step == "sync" && !held)
        {
            held = true;
            entered.set_value();
            released.wait();
        }
    };
    XmlNode* root = profiles->GetDocument();
    root->SetAttribute(L"SAVE", L"first");
    ASSERT_TRUE(profiles->SaveInBackground());
    // Waits until the writer is held, so the second save is surely queued behind the first.
    entered.get_future().wait();
    // The second save takes the document as it is now, with SAVE set to "second".
    root->SetAttribute(L"SAVE", L"second");
    ASSERT_TRUE(profiles->SaveInBackground());
    // What changes now is for a later save.
    root->SetAttribute(L"SAVE", L"later");
    profiles->FindCurrentProfile()->AddNewChild(L"LATER");
    profiles->FindCurrentProfile()->SetAttribute(L"NAME", L"Changed");
    release.set_value();
    profiles->FinishSaving();
    Reset();
    ASSERT_TRUE(profiles->Open());
    // The file holds the second save's document: "second", and Ann still current with no LATER
    // child.
    EXPECT_EQ(profiles->GetDocument()->GetStringAttribute(L"SAVE", L""), L"second");
    ASSERT_NE(profiles->FindCurrentProfile(), nullptr);
    EXPECT_EQ(profiles->FindCurrentProfile()->GetChild(L"LATER"), nullptr);
}

TEST_F(Profiles, BackgroundSavesReachTheFileInOrderAndTheLastIsNeverLost)
{
    std::vector<std::pair<bool, std::wstring>> outcomes;
    profiles->SetSaveOutcomeHook([&](bool saved, const std::wstring& why)
                                 { outcomes.emplace_back(saved, why); });
    profiles->Open();
    ASSERT_TRUE(profiles->CreateProfile(L"Ann"));
    outcomes.clear();
    // Forty saves are handed over quickly, most while the writer is still busy.
    for (int i = 1; i <= 40; ++i)
    {
        profiles->GetDocument()->SetAttribute(L"SAVE", std::to_wstring(i));
        ASSERT_TRUE(profiles->SaveInBackground());
    }
    // The store goes with saves still waiting: the last reaches the file.
    Reset();
    ASSERT_TRUE(profiles->Open());
    EXPECT_EQ(profiles->GetDocument()->GetStringAttribute(L"SAVE", L""), L"40");

    // A save made at once comes after those handed to the writer before it.
    profiles->SetSaveOutcomeHook([&](bool saved, const std::wstring& why)
                                 { outcomes.emplace_back(saved, why); });
    profiles->GetDocument()->SetAttribute(L"SAVE", L"background");
    ASSERT_TRUE(profiles->SaveInBackground());
    // An immediate save made after a background one lands later, so the file has both Bob and
    // "background".
    ASSERT_TRUE(profiles->CreateProfile(L"Bob"));
    profiles->FinishSaving();
    Reset();
    ASSERT_TRUE(profiles->Open());
    EXPECT_TRUE(profiles->ProfileExists(L"Bob"));
    EXPECT_EQ(profiles->GetDocument()->GetStringAttribute(L"SAVE", L""), L"background");
    // Every outcome heard so far is a success.
    ASSERT_FALSE(outcomes.empty());
    for (const auto& outcome : outcomes)
        EXPECT_TRUE(outcome.first);

    // A write that fails is told, with its reason, once the writer is done; the file stays.
    profiles->SetSaveOutcomeHook([&](bool saved, const std::wstring& why)
                                 { outcomes.emplace_back(saved, why); });
    outcomes.clear();
    log.lines.clear();
    const std::vector<uint8_t> before = ReadBytes(File());
    // Every creation of a temporary file fails for this save.
    io->failures = {"create"};
    profiles->GetDocument()->SetAttribute(L"SAVE", L"lost");
    EXPECT_TRUE(profiles->SaveInBackground()) << "handed over";
    profiles->FinishSaving();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].first);
    // The outcome carries the writer's reason, and the file keeps its earlier bytes.
    EXPECT_NE(outcomes[0].second.find(L"the temporary file could not be created"), std::wstring::npos);
    EXPECT_EQ(log.Count(L"not saved"), 1u) << log.All();
    EXPECT_EQ(ReadBytes(File()), before);
}

// ---- Failed writes.

struct FailedStep
{
    // Names of io steps to fail. A suffix such as "#2" picks one call of a step that a save makes
    // more than once: "rename#1" is putting the backup in place, "rename#2" replacing the file.
    std::vector<std::string> failures;
    const char* what;
};

TEST_F(Profiles, AFailureAtAnyStepOfASaveLeavesTheFileAsItWas)
{
    // Listed in the order a save goes. Pairs starting with "link" make the backup a copy, so their
    // second step fails inside making that copy.
    const FailedStep steps[] = {
        {{"create"}, "creating the temporary file"},
        {{"write"}, "writing"},
        {{"sync"}, "flushing the file"},
        {{"close"}, "closing"},
        {{"read"}, "reading back"},
        {{"link", "create"}, "making the backup"},
        {{"link", "write#2"}, "writing the backup copy"},
        {{"rename#1"}, "putting the backup in place"},
        {{"syncfolder#1"}, "flushing the folder"},
        {{"rename#2"}, "replacing the file"},
    };
    for (const FailedStep& step : steps)
    {
        SCOPED_TRACE(step.what);
        for (const fs::path& old : FilesStartingWith(folder.path, "brq.xml"))
            fs::remove(old);
        const std::vector<uint8_t> good = MakeGoodFile();
        profiles->Open();
        // One more save first, so a backup exists for the failing save to leave untouched.
        ASSERT_TRUE(profiles->Save());
        const std::vector<uint8_t> backup = ReadBytes(Backup());
        io->calls.clear();
        io->failures = step.failures;
        log.lines.clear();
        // Create still succeeds in memory. The failed save logs "not saved" and "stays as it was"
        // once each and leaves no temporary file.
        EXPECT_TRUE(profiles->CreateProfile(L"Cy"));
        EXPECT_EQ(ReadBytes(File()), good);
        EXPECT_EQ(ReadBytes(Backup()), backup);
        EXPECT_EQ(log.Count(L"not saved"), 1u) << log.All();
        EXPECT_EQ(log.Count(L"stays as it was"), 1u) << log.All();
        EXPECT_TRUE(FilesStartingWith(folder.path, "brq.xml.tmp").empty());
        EXPECT_TRUE(FilesStartingWith(folder.path, "brq.xml.bak.tmp").empty());
        Reset();
        EXPECT_TRUE(profiles->Open());
        // A fresh store reads the file as it was: Cy never reached the disk.
        EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Bob", L"Ann"}));
    }
}

TEST_F(Profiles, AFolderThatCannotBeFlushedAfterTheRenameKeepsThePreviousFileAsTheBackup)
{
    const std::vector<uint8_t> good = MakeGoodFile();
    profiles->Open();
    // The second folder flush comes after the file is replaced. Failing it is logged, but the save
    // stands and the backup is the previous file.
    io->failures = {"syncfolder#2"};
    EXPECT_TRUE(profiles->CreateProfile(L"Cy"));
    EXPECT_EQ(ReadBytes(Backup()), good);
    EXPECT_EQ(log.Count(L"could not be flushed"), 1u) << log.All();
    Reset();
    profiles->Open();
    EXPECT_EQ(profiles->CountProfiles(), 3u);
}

// Runs the body in a child process; its exit code: 0 passed, 77 the
// environment lacks what it needs, anything else failed.
template <class Body> int inChild(Body body)
{
    // Buffered output is written out before forking so the child does not write it a second time.
    fflush(nullptr);
    const pid_t child = fork();
    // _exit skips the parent's exit handlers and static destructors in the child. Changes the
    // child makes to the fixture's objects stay in its own copy of memory.
    if (child == 0)
        _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal gives 100 plus the signal number; a segmentation fault, signal
    // 11, gives 111.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(ProfileLocation, TheFileLivesInTheSavedGamesFolderOfTheEnginesStore)
{
    TempFolder data;
    const int result = inChild(
        [&]
        {
            // Set only in the child, so the parent's environment is left alone.
            setenv("XDG_DATA_HOME", data.path.c_str(), 1);
            SetApplicationName(L"Pellwood Test");
            SettingsStore engineStore;
            ProfileStore profiles;
            profiles.Open();
            if (!profiles.CreateProfile(L"Ann"))
                return 1;
            // The file sits two folders below XDG_DATA_HOME, the second named by the application
            // name set above.
            const fs::path file = data.path / "Halcyra Games" / "Pellwood Test" / "brq.xml";
            if (!fs::is_regular_file(file))
                return 2;
            // Each way of failing returns its own code, so a nonzero result tells where it
            // stopped.
            return profiles.GetPath() == engineStore.saveFolder + L"brq.xml" ? 0 : 3;
        });
    EXPECT_EQ(result, 0);
}

TEST_F(Profiles, AReadOnlyFolderFailsTheSaveAndKeepsTheFile)
{
    const std::vector<uint8_t> good = MakeGoodFile();
    const int result = inChild(
        [&]
        {
            // A true result means no read-only folder could be made, so the test is skipped rather
            // than failed.
            if (ReadOnlyFolder::MakeReadOnlyHere(folder.path.c_str()))
                return 77;
            profiles->Open();
            // Create succeeds in memory but its save fails, and the explicit Save fails too.
            if (!profiles->CreateProfile(L"Cy") || profiles->Save())
                return 1;
            // Two "not saved" lines, one from each failed save, each ending with the system's own
            // reason.
            if (ReadBytes(File()) != good || log.Count(L"not saved") != 2 ||
                log.Count(L"(Read-only file system)") != 2)
                return 2;
            Reset();
            return profiles->Open() && profiles->CountProfiles() == 2 ? 0 : 3;
        });
    if (result == 77)
        GTEST_SKIP() << "no read-only mount can be made here";
    EXPECT_EQ(result, 0);
    // Checked in the parent as well: the folder there still holds the good file.
    EXPECT_EQ(ReadBytes(File()), good);
}

TEST_F(Profiles, AFullFileSystemFailsTheSaveAndKeepsTheFile)
{
    // Out of room, and out of files (inodes): a small file system of the child's own over the
    // folder, filled up after the first saves.
    const struct
    {
        const char* what;
        const char* options;
        bool inodes;
    } full[] = {{"no room left", "size=64k", false}, {"no inodes left", "nr_inodes=5", true}};
    for (const auto& disk : full)
    {
        SCOPED_TRACE(disk.what);
        const int result = inChild(
            [&]
            {
                // A mount namespace of the child's own, taking a user namespace too when the plain
                // one is not allowed.
                if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                    return 77;
                // Mounts are made private first, so the tmpfs over the folder is seen only inside
                // the child.
                if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    mount("none", folder.path.c_str(), "tmpfs", 0, disk.options) != 0)
                    return 77;
                // The good file and its backup are made inside the small file system before it is
                // filled.
                const std::vector<uint8_t> good = MakeGoodFile();
                profiles->Open();
                if (!profiles->Save())
                    return 1;
                const std::vector<uint8_t> backup = ReadBytes(Backup());
                // Fill what is left.
                if (disk.inodes)
                {
                    // Sixteen empty files use up far more than the five inodes allowed.
                    for (int i = 0; i < 16; ++i)
                        std::ofstream(folder.path / ("filler" + std::to_string(i)));
                }
                else
                {
                    std::ofstream filler(folder.path / "filler", std::ios::binary);
                    const std::string block(4096, 'x');
                    // Up to 64 blocks of 4096 bytes, 256 KiB, more than the 64k file system holds.
                    // The loop stops at the first failed write.
                    for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i)
                        filler.flush();
                }
                log.lines.clear();
                // A profile large enough to need new room.
                profiles->CreateProfile(std::wstring(6000, L'n'));
                if (ReadBytes(File()) != good || ReadBytes(Backup()) != backup)
                    return 2;
                if (log.Count(L"not saved") != 1 || !FilesStartingWith(folder.path, "brq.xml.tmp").empty())
                    return 3;
                // The reason is the system's own.
                if (log.Count(L"(No space left on device)") != 1)
                    return 5;
                Reset();
                // After the failure a fresh store still reads the two profiles of the good file.
                return profiles->Open() && profiles->CountProfiles() == 2 ? 0 : 4;
            });
        if (result == 77)
            GTEST_SKIP() << "no file system can be mounted here";
        EXPECT_EQ(result, 0);
    }
}

} // namespace
