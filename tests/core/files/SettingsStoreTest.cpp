/*
 * Tests the SettingsStore and its writes through a temporary name: WriteFileViaTemp removes any
 * stale temporary file, creates it, writes, syncs, closes, renames it over the target and then
 * syncs the folder. ScriptedIo wraps the default SettingsFileIo to record that order and to fail
 * at one chosen step, and the tests check that each failure keeps the old file and leaves no
 * temporary name. Other tests cover the size limit kMaxSettingsFileBytes for reads and writes, a
 * read-only folder reached through a child process, symbolic links at the temporary name, and
 * leftover temporary files. The last ones cover cached folder lookups, the conversion from engine
 * paths to system paths, and the default folders taken from the environment.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/app/AppPaths.h"
#include "engine/core/base/ByteBuffer.h"
#include "engine/core/files/ProtectedXmlFile.h"
#include "engine/core/files/SettingsStore.h"
#include "engine/core/xml/XmlNode.h"
#include "tests/core/FileTestSupport.h"
#include "tests/core/ReadOnlyFolder.h"

using namespace TarnEngine;

namespace
{

// File calls that record their order and fail at one chosen step.
class ScriptedIo : public SettingsFileIo
{
public:
    // failAt names the one step to fail; a name that matches no step fails nothing. calls lists
    // each step in the order it was made.
    std::string failAt;
    std::vector<std::string> calls;

    int Create(const std::wstring& path) override
    {
        calls.push_back("create");
        // -1 stands for a failed creation, so the real file is never created.
        return failAt == "create" ? -1 : SettingsFileIo::Create(path);
    }
    bool Write(int file, const uint8_t* data, size_t size) override
    {
        calls.push_back("write");
        if (failAt == "write")
        {
            // A disk that fills up part way: some bytes land, then the error.
            SettingsFileIo::Write(file, data, size / 2);
            return false;
        }
        return SettingsFileIo::Write(file, data, size);
    }
    bool Sync(int file) override
    {
        calls.push_back("sync");
        // When sync is scripted to fail, the real sync is skipped by the short-circuit.
        return failAt != "sync" && SettingsFileIo::Sync(file);
    }
    bool Close(int file) override
    {
        calls.push_back("close");
        // The real close still runs before the failure is reported, so the file handle is released
        // either way.
        return SettingsFileIo::Close(file) && failAt != "close";
    }
    bool Rename(const std::wstring& from, const std::wstring& to) override
    {
        calls.push_back("rename");
        return failAt != "rename" && SettingsFileIo::Rename(from, to);
    }
    bool SyncFolder(const std::wstring& folder) override
    {
        // The folder sync is never scripted to fail in these tests.
        calls.push_back("syncfolder");
        return SettingsFileIo::SyncFolder(folder);
    }
    // "remove" leaves the name as it is, as if something had put it back at once.
    bool Remove(const std::wstring& path) override
    {
        calls.push_back("remove");
        return failAt != "remove" && SettingsFileIo::Remove(path);
    }
};

// Gives an empty vector when the file cannot be opened.
std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void fill(ByteBuffer& buffer, const std::string& text)
{
    buffer.Write(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
}

// Also true for an empty folder; any leftover temporary file makes it false.
bool onlyTheTargetIsLeft(const std::filesystem::path& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != "brq.xml")
            return false;
    return true;
}

TEST(SettingsStore, SaveFlushesBeforeReplacingAndFlushesTheFolderAfter)
{
    FileTest::TempFolder folder;
    auto io = std::make_unique<ScriptedIo>();
    ScriptedIo* calls = io.get();
    SettingsStore store([&](bool) { return TarnEngine::FromOsPath(folder.Os() + "/"); },
                        [&](bool) { return TarnEngine::FromOsPath(folder.Os() + "/"); }, std::move(io));
    ByteBuffer bytes;
    fill(bytes, "new contents");
    ASSERT_TRUE(WriteFileViaTemp(store, L"brq.xml", SettingsStore::SavedGames, bytes));
    // The stale temporary name goes first, sync comes before close and rename so the data is on
    // disk before the name switches, and the folder sync follows the rename so the new name is
    // kept.
    EXPECT_EQ(calls->calls, (std::vector<std::string>{"remove", "create", "write", "sync", "close", "rename",
                                                      "syncfolder"}));
    const std::vector<uint8_t> written = readFile(std::filesystem::path(folder.Os("brq.xml")));
    EXPECT_EQ(std::string(written.begin(), written.end()), "new contents");
    EXPECT_TRUE(onlyTheTargetIsLeft(std::filesystem::path(folder.Os())));
}

TEST(SettingsStore, FailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    // Remove is left out of this list: there the save still creates its temporary file, which is a
    // separate case tested further down.
    for (const char* step : {"create", "write", "sync", "close", "rename"})
    {
        FileTest::TempFolder folder;
        {
            std::ofstream old(std::filesystem::path(folder.Os("brq.xml")), std::ios::binary);
            old << "old player data";
        }
        const std::vector<uint8_t> before = readFile(std::filesystem::path(folder.Os("brq.xml")));
        auto io = std::make_unique<ScriptedIo>();
        io->failAt = step;
        SettingsStore store([&](bool) { return TarnEngine::FromOsPath(folder.Os() + "/"); },
                            [&](bool) { return TarnEngine::FromOsPath(folder.Os() + "/"); }, std::move(io));
        ByteBuffer bytes;
        // 100000 bytes means a failing write leaves half of them in the temporary file, which must
        // still be removed.
        fill(bytes, std::string(100000, 'n'));
        EXPECT_FALSE(WriteFileViaTemp(store, L"brq.xml", SettingsStore::SavedGames, bytes)) << step;
        // The old file must match byte for byte, not just still exist.
        EXPECT_EQ(readFile(std::filesystem::path(folder.Os("brq.xml"))), before) << step;
        EXPECT_TRUE(onlyTheTargetIsLeft(std::filesystem::path(folder.Os()))) << step;
    }
}

TEST(SettingsStore, TheReaderTakesTheLargestFileAWriterWritesAndNoLarger)
{
    FileTest::TempFolder folder;
    auto io = std::make_unique<ScriptedIo>();
    ScriptedIo* calls = io.get();
    SettingsStore store([&](bool) { return TarnEngine::FromOsPath(folder.Os() + "/"); },
                        [&](bool) { return TarnEngine::FromOsPath(folder.Os() + "/"); }, std::move(io));
    const std::filesystem::path file(folder.Os("big.xml"));
    std::vector<uint8_t> read;
    // These are the boundary cases: a file exactly at the limit is read, and one byte more is
    // refused.
    for (const size_t size : {kMaxSettingsFileBytes, kMaxSettingsFileBytes + 1})
    {
        // A file with holes: as large, with no disk spent on it.
        std::ofstream(file, std::ios::binary | std::ios::trunc);
        std::filesystem::resize_file(file, size);
        EXPECT_EQ(store.Io().ReadAll(TarnEngine::FromOsPath(folder.Os("big.xml")), read),
                  size <= kMaxSettingsFileBytes)
            << size;
    }
    ByteBuffer bytes;
    fill(bytes, std::string(kMaxSettingsFileBytes + 1, 'n'));
    calls->calls.clear();
    EXPECT_FALSE(WriteFileViaTemp(store, L"brq.xml", SettingsStore::SavedGames, bytes));
    // An oversized save is refused before any file call, so even the stale temporary name is not
    // touched.
    EXPECT_TRUE(calls->calls.empty()) << "nothing is written";
}

// The folder is made read-only by a mount in a child process's own mount
// namespace, which stops the superuser as well as anyone.
TEST(SettingsStore, ReadOnlyFolderRefusesTheSaveAndKeepsTheOldFile)
{
    FileTest::TempFolder folder;
    {
        std::ofstream old(std::filesystem::path(folder.Os("brq.xml")), std::ios::binary);
        old << "old player data";
    }
    const std::string path = folder.Os();
    const std::wstring enginePath = TarnEngine::FromOsPath(path + "/");
    // The child makes the mount, tries the save and exits with 2 if the mount failed, 1 if the
    // save wrongly succeeded, and 0 if it was refused. _exit ends the child without running exit
    // handlers or static destructors.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        if (const char* problem = ReadOnlyFolder::MakeReadOnlyHere(path.c_str()))
        {
            std::fprintf(stderr, "%s (errno %d)\n", problem, errno);
            _exit(2);
        }
        // The path was computed before the fork, so the child needs no test fixture calls after
        // the mount.
        SettingsStore store([&](bool) { return enginePath; }, [&](bool) { return enginePath; });
        ByteBuffer bytes;
        fill(bytes, "new");
        _exit(WriteFileViaTemp(store, L"brq.xml", SettingsStore::SavedGames, bytes) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "the folder cannot be made read-only here, so nothing was tried";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save answered true in a read-only folder";
    // The parent checks the real folder: the mount only existed in the child's namespace.
    const std::vector<uint8_t> after = readFile(std::filesystem::path(folder.Os("brq.xml")));
    EXPECT_EQ(std::string(after.begin(), after.end()), "old player data");
    EXPECT_TRUE(onlyTheTargetIsLeft(std::filesystem::path(folder.Os())));
}

std::unique_ptr<XmlNode> document(const wchar_t* value)
{
    auto root = std::make_unique<XmlNode>(L"Root");
    root->SetAttribute(L"value", value);
    return root;
}

// Gives an empty string when the load produced no tree.
std::wstring valueOf(const std::unique_ptr<XmlNode>& root)
{
    std::wstring value;
    if (root)
        root->GetAttribute(L"value", value);
    return value;
}

// lstat looks at the link itself, not at what it points to.
bool isLink(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool nameExists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// A symbolic link at the temporary name, to a file elsewhere or to nothing:
// the save neither writes through it nor turns the settings file into it.
TEST(SettingsStore, ALinkAtTheTemporaryNameIsNeitherFollowedNorLeft)
{
    for (const bool victimExists : {true, false})
    {
        SCOPED_TRACE(victimExists ? "link to a file" : "link to nothing");
        FileTest::TempFolder folder;
        std::filesystem::create_directories(folder.Os("settings"));
        const std::wstring settings = folder.Engine("settings/");
        SettingsStore store([&](bool) { return settings; }, [&](bool) { return settings; });
        ASSERT_TRUE(SaveProtectedXml(*document(L"old"), store, L"System.prefs", SettingsStore::LocalData));
        if (victimExists)
            folder.Write("victim", "not the settings");
        // The link sits at the exact name the next save will use for its temporary file, created
        // after the first save.
        ASSERT_EQ(symlink(folder.Os("victim").c_str(), folder.Os("settings/System.prefs.tmp").c_str()), 0);

        // The save still succeeds, because removing the stale name deletes the link itself rather
        // than its target.
        EXPECT_TRUE(SaveProtectedXml(*document(L"new"), store, L"System.prefs", SettingsStore::LocalData));
        if (victimExists)
            EXPECT_EQ(folder.Read("victim"), "not the settings");
        else
            EXPECT_FALSE(nameExists(folder.Os("victim")));
        EXPECT_FALSE(nameExists(folder.Os("settings/System.prefs.tmp")));
        // The rename must not have turned the settings file into a link.
        EXPECT_FALSE(isLink(folder.Os("settings/System.prefs")));
        EXPECT_EQ(valueOf(LoadProtectedXml(store, L"System.prefs", SettingsStore::LocalData)), L"new");
    }
}

// A link put back between the removal and the creation (here: a removal
// that does nothing) makes the creation fail: the save is refused, nothing
// is written through the link, and the old settings still load, after which
// the link is gone.
TEST(SettingsStore, ALinkThatStaysAtTheTemporaryNameRefusesTheSave)
{
    FileTest::TempFolder folder;
    std::filesystem::create_directories(folder.Os("settings"));
    const std::wstring settings = folder.Engine("settings/");
    SettingsStore plain([&](bool) { return settings; }, [&](bool) { return settings; });
    // The old settings are saved with the default file calls before the link is planted.
    ASSERT_TRUE(SaveProtectedXml(*document(L"old"), plain, L"System.prefs", SettingsStore::LocalData));
    folder.Write("victim", "not the settings");
    ASSERT_EQ(symlink(folder.Os("victim").c_str(), folder.Os("settings/System.prefs.tmp").c_str()), 0);

    auto io = std::make_unique<ScriptedIo>();
    io->failAt = "remove";
    SettingsStore stubborn([&](bool) { return settings; }, [&](bool) { return settings; }, std::move(io));
    EXPECT_FALSE(SaveProtectedXml(*document(L"new"), stubborn, L"System.prefs", SettingsStore::LocalData));
    EXPECT_EQ(folder.Read("victim"), "not the settings");
    EXPECT_FALSE(isLink(folder.Os("settings/System.prefs")));

    // A fresh store with the default file calls; its load must clear the leftover name as well as
    // read the old data.
    SettingsStore reader([&](bool) { return settings; }, [&](bool) { return settings; });
    EXPECT_EQ(valueOf(LoadProtectedXml(reader, L"System.prefs", SettingsStore::LocalData)), L"old");
    EXPECT_FALSE(nameExists(folder.Os("settings/System.prefs.tmp")));
    EXPECT_EQ(folder.Read("victim"), "not the settings");
}

TEST(SettingsStore, ATemporaryFileLeftByAKilledSaveGoesAtTheNextLoadOrSave)
{
    for (const bool load : {true, false})
    {
        SCOPED_TRACE(load ? "load" : "save");
        FileTest::TempFolder folder;
        // The folder is given as an engine path with a trailing backslash rather than a slash.
        const std::wstring settings = folder.Engine("") + L"\\";
        SettingsStore store([&](bool) { return settings; }, [&](bool) { return settings; });
        ASSERT_TRUE(SaveProtectedXml(*document(L"old"), store, L"brq.xml", SettingsStore::SavedGames));
        // This stands for the temporary file left by a save that was cut short.
        folder.Write("brq.xml.tmp", "half of a save");
        if (load)
            EXPECT_EQ(valueOf(LoadProtectedXml(store, L"brq.xml", SettingsStore::SavedGames)), L"old");
        else
            EXPECT_TRUE(SaveProtectedXml(*document(L"new"), store, L"brq.xml", SettingsStore::SavedGames));
        EXPECT_FALSE(nameExists(folder.Os("brq.xml.tmp")));
    }
}

// The save folder is looked up once, with create false, and the later call with true reuses the
// cached answer. The local lookup first answers empty, which gives false and is not cached, so it
// is asked again. Its second, non-empty answer is cached, so the third call makes no lookup and
// the count stays 2.
TEST(SettingsStore, FoldersAreLookedUpOnceUnlessEmpty)
{
    int saveLookups = 0;
    int localLookups = 0;
    bool lastCreate = true;
    std::wstring localAnswer;
    SettingsStore store(
        [&](bool create)
        {
            ++saveLookups;
            lastCreate = create;
            return std::wstring(L"\\saves\\");
        },
        [&](bool)
        {
            ++localLookups;
            return localAnswer;
        });
    // The newly built store is the one Get() returns.
    EXPECT_EQ(SettingsStore::Get(), &store);
    EXPECT_TRUE(store.EnsureSaveFolder(false));
    EXPECT_FALSE(lastCreate);
    EXPECT_TRUE(store.EnsureSaveFolder(true));
    EXPECT_EQ(saveLookups, 1);
    EXPECT_EQ(store.saveFolder, L"\\saves\\");

    EXPECT_FALSE(store.EnsureLocalFolder(true));
    localAnswer = L"\\local\\";
    EXPECT_TRUE(store.EnsureLocalFolder(true));
    EXPECT_TRUE(store.EnsureLocalFolder(true));
    EXPECT_EQ(localLookups, 2);
}

TEST(SettingsStore, NoFolderMeansNoReadOrWrite)
{
    // Both lookups answer empty, so no folder exists for either kind.
    SettingsStore store([](bool) { return std::wstring(); }, [](bool) { return std::wstring(); });
    ByteBuffer bytes;
    fill(bytes, "x");
    EXPECT_FALSE(WriteFileViaTemp(store, L"brq.xml", SettingsStore::SavedGames, bytes));
    ByteBuffer out;
    EXPECT_FALSE(store.ReadFile(SettingsStore::LocalData, L"System.prefs", out));
    // 7 is neither known folder kind, and the read must be refused rather than fall back to
    // another folder.
    EXPECT_FALSE(store.ReadFile(7, L"System.prefs", out));
}

TEST(SettingsStore, EnginePathsBecomeSystemPaths)
{
    // Backslashes become slashes, and wide characters are encoded as UTF-8: é becomes C3 A9.
    EXPECT_EQ(SettingsFileIo::ToSystemPath(L"\\home\\p\\Halcyra Games\\Pellwood\\brq.xml"),
              "/home/p/Halcyra Games/Pellwood/brq.xml");
    EXPECT_EQ(SettingsFileIo::ToSystemPath(L"\\tmp\\caf\u00E9"), "/tmp/caf\xC3\xA9");
}

std::wstring pellwoodName()
{
    return L"Pellwood";
}

TEST(SettingsStore, DefaultFoldersAreThePlayersUserFolders)
{
    FileTest::TempFolder temp;
    // HOME and both XDG variables point into the temporary folder, so the default store writes
    // nowhere else.
    FileTest::ScopedEnv home("HOME", temp.Os("home"));
    FileTest::ScopedEnv data("XDG_DATA_HOME", temp.Os("data"));
    FileTest::ScopedEnv config("XDG_CONFIG_HOME", temp.Os("config"));
    SetApplicationName(pellwoodName());
    {
        SettingsStore store;
        XmlNode root(L"Root");
        ASSERT_TRUE(SaveProtectedXml(root, store, L"brq.xml", SettingsStore::SavedGames));
        ASSERT_TRUE(SaveProtectedXml(root, store, L"Window.prefs", SettingsStore::LocalData));
        // Saved games go under the XDG data folder and local data under the XDG config folder,
        // each inside a fixed publisher folder and then the application name.
        EXPECT_TRUE(std::filesystem::exists(temp.Os("data/Halcyra Games/Pellwood/brq.xml")));
        EXPECT_TRUE(std::filesystem::exists(temp.Os("config/Halcyra Games/Pellwood/Window.prefs")));
        EXPECT_EQ(store.localFolder, temp.Engine("config") + L"\\Halcyra Games\\Pellwood\\");
        EXPECT_TRUE(LoadProtectedXml(store, L"Window.prefs", SettingsStore::LocalData));
    }
    // The application name is cleared again so later tests do not inherit it.
    SetApplicationName(std::wstring());
}

} // namespace
