// ZIP packs made here: what mounts, how members are found, and that every damaged pack or member is
// refused or reported missing rather than read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "engine/core/files/FSCompressedSource.h"
#include "engine/core/files/MemorySource.h"
#include "engine/core/text/TextConversion.h"
#include "tests/core/FileTestSupport.h"

using namespace TarnEngine;
using FileTest::BuildZip;
using FileTest::TempFolder;
using FileTest::ZipLayout;
using FileTest::ZipMember;

namespace
{

// Reads the whole source with a single Read from offset 0 into a buffer sized by GetSize, then
// shrinks the buffer to the byte count actually read. A short read therefore shows up as a shorter
// string instead of trailing zero bytes.
std::string contentsOf(const RefPtr<StreamSourceCounted>& source)
{
    std::string out(source->GetSize(), '\0');
    uint32_t read = 0;
    source->Read(0, reinterpret_cast<uint8_t*>(out.data()), uint32_t(out.size()), &read);
    out.resize(read);
    return out;
}

// Concatenates `times` copies of `unit`; zero or a negative count gives an empty string. For
// example, the 45-character fox sentence times 200 gives 9,000 bytes of highly repetitive,
// compressible text.
std::string repeated(const std::string& unit, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

class FSCompressedSourceTest : public ::testing::Test
{
protected:
    // Writes the bytes as pack.dat in the temporary folder and mounts them under the source name
    // "System". Every call uses the same file name, so each case in a loop replaces the previous
    // pack.
    std::unique_ptr<FSCompressedSource> mount(const std::string& bytes)
    {
        temp.Write("pack.dat", bytes);
        auto pack = std::make_unique<FSCompressedSource>(temp.Engine("pack.dat"), L"System");
        // A pack that fails Mount is destroyed here, so a refused pack compares equal to nullptr
        // in the tests.
        return pack->Mount() ? std::move(pack) : nullptr;
    }

    // Owned by the fixture; Engine() gives the engine-style path the sources take, and Os() gives
    // the path the standard library uses.
    TempFolder temp;
};

} // namespace

TEST_F(FSCompressedSourceTest, ServesStoredAndDeflatedMembersByNormalisedName)
{
    const std::string text = repeated("the quick brown fox jumps over the lazy dog. ", 200);
    // The trailing 0 makes this the stored member the test name refers to; the audio member
    // carries the long text that is deflated.
    ZipMember stored{"Stored/Plain.TXT", "stored bytes", 0};
    // "fonts/" with no data is a folder record; the pack must mount with it present beside the
    // files.
    auto pack = mount(BuildZip({stored, {"Audio/Audio.xml", text}, {"fonts/", ""}}));
    ASSERT_NE(pack, nullptr);
    EXPECT_TRUE(pack->IsMounted());
    EXPECT_EQ(pack->GetName(), L"System");
    EXPECT_EQ(pack->GetPath(), temp.Engine("pack.dat"));

    // Case and separator both differ from the stored "Audio/Audio.xml"; the lookup normalises
    // them, so the member is still found.
    RefPtr<StreamSourceCounted> a = pack->OpenFile(L"AUDIO\\audio.XML");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->IsValid());
    EXPECT_EQ(contentsOf(a), text);
    // The source keeps the name as the caller spelled it, not the name stored in the pack, and
    // records the pack as its owner.
    EXPECT_EQ(static_cast<MemorySource*>(a.Get())->GetName(), L"AUDIO\\audio.XML");
    EXPECT_EQ(static_cast<MemorySource*>(a.Get())->GetOwner(), pack.get());

    // A doubled separator still resolves to the same member.
    RefPtr<StreamSourceCounted> s = pack->OpenFile(L"stored//plain.txt");
    ASSERT_TRUE(s);
    EXPECT_EQ(contentsOf(s), "stored bytes");

    EXPECT_TRUE(pack->FileExists(L"Stored\\Plain.txt"));
    EXPECT_FALSE(pack->FileExists(L"Stored\\Other.txt"));
    EXPECT_FALSE(pack->OpenFile(L"missing.txt"));
}

TEST_F(FSCompressedSourceTest, PacksThatDoNotMount)
{
    const std::vector<ZipMember> members = {{"a.txt", "aaa"}};
    // An archive comment means the end record no longer sits at the very end of the file; this
    // source refuses such a pack.
    ZipLayout comment;
    comment.comment = "made by hand";
    ZipLayout otherDisk;
    otherDisk.thisDisk = 1;
    otherDisk.directoryDisk = 1;
    // A per-disk record count that differs from the total count.
    ZipLayout splitCounts;
    splitCounts.recordsOnDisk = 0;
    // A directory offset far past the end of the small file.
    ZipLayout directoryOutside;
    directoryOutside.directoryOffset = 0x7FFFFFF0;
    // Both counts claim five records, but the directory holds only one.
    ZipLayout tooManyRecords;
    tooManyRecords.recordsOnDisk = 5;
    tooManyRecords.totalRecords = 5;
    // As writers that keep the count modulo 65,536 leave it: more records follow the counted ones.
    ZipLayout tooFewRecords;
    // Two members are written but the counts say one, so directory bytes remain after the counted
    // record.
    tooFewRecords.recordsOnDisk = 1;
    tooFewRecords.totalRecords = 1;
    // 5,000 characters: past what a path may be. The 300-character name in the next test mounts.
    ZipMember longName{std::string(5000, 'n'), "x"};

    // Kept so that its last byte can be cut off for the truncated case.
    const std::string good = BuildZip(members);
    struct Case
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"an archive comment", BuildZip(members, comment)},
        {"a directory on another disk", BuildZip(members, otherDisk)},
        {"records split over disks", BuildZip(members, splitCounts)},
        {"a directory beyond the end", BuildZip(members, directoryOutside)},
        {"more records than the directory holds", BuildZip(members, tooManyRecords)},
        {"fewer records than the directory holds",
         BuildZip({{"a.txt", "aaa"}, {"b.txt", "bbb"}}, tooFewRecords)},
        {"a name longer than a path may be", BuildZip({longName})},
        {"a cut end record", good.substr(0, good.size() - 1)},
        {"nothing", ""},
        {"fewer bytes than an end record", "PK\x05\x06"},
        {"no pack at all", std::string(300, 'z')},
    };
    // Each case is written to pack.dat and mounted afresh; the streamed text names the case that
    // mounted.
    for (const Case& c : cases)
        EXPECT_EQ(mount(c.bytes), nullptr) << c.what;

    // A path with no file behind it neither mounts nor reports itself mounted.
    FSCompressedSource missing(temp.Engine("absent.dat"), L"System");
    EXPECT_FALSE(missing.Mount());
    EXPECT_FALSE(missing.IsMounted());
    // Engine() with no name is the temporary folder itself; a folder is not a pack.
    FSCompressedSource folder(temp.Engine(), L"System");
    EXPECT_FALSE(folder.Mount());
}

TEST_F(FSCompressedSourceTest, NamesUpToThePlatformLimitMount)
{
    // 304 characters in all; together with the 5,000-character case, this places the accepted
    // limit between the two lengths.
    const std::string name = std::string(300, 'n') + ".txt";
    auto pack = mount(BuildZip({{name, "long"}}));
    ASSERT_NE(pack, nullptr);
    EXPECT_TRUE(pack->OpenFile(Utf8ToWString(name)));
}

TEST_F(FSCompressedSourceTest, DamagedMembersAreNotFound)
{
    // 16 × 300 = 4,800 bytes, so the declared sizes one above and one below are 4,801 and 4,799.
    const std::string text = repeated("0123456789abcdef", 300);
    // A bare deflate stream, used below to store only half of a valid compressed body.
    const std::string deflated = FileTest::RawDeflate(text);

    std::vector<ZipMember> members;
    // Each member starts as a valid member holding the same text and then has exactly one field
    // damaged, so every failure traces to one cause.
    auto add = [&](const char* name, auto change)
    {
        ZipMember m{name, text};
        change(m);
        members.push_back(m);
    };
    // Only the lowest CRC bit is wrong: the body inflates, but the checksum does not match.
    add("crc.bin", [](ZipMember& m) { m.crc = FileTest::Crc32(m.data) ^ 1; });
    add("storedcrc.bin",
        [](ZipMember& m)
        {
            m.method = 0;
            m.crc = 0;
        });
    // The first half of a valid deflate stream; inflating it must fail instead of yielding partial
    // text.
    add("truncated.bin", [&](ZipMember& m) { m.storedBytes = deflated.substr(0, deflated.size() / 2); });
    add("sizeabove.bin", [&](ZipMember& m) { m.uncompressedSize = uint32_t(text.size() + 1); });
    add("sizebelow.bin", [&](ZipMember& m) { m.uncompressedSize = uint32_t(text.size() - 1); });
    // Every byte is 0xFF, so the first block header gives deflate block type 3, which the format
    // reserves.
    add("notdeflate.bin", [](ZipMember& m) { m.storedBytes = std::string(64, '\xFF'); });
    add("localsig.bin", [](ZipMember& m) { m.badLocalSignature = true; });
    add("localoutside.bin", [](ZipMember& m) { m.localOffset = 0x7FFFFFFF; });
    // Adding a 30-byte local header to 0xFFFFFFF0 passes 2^32, so the bounds check must not wrap
    // around.
    add("localnearend.bin", [](ZipMember& m) { m.localOffset = 0xFFFFFFF0; });
    add("compressedoutside.bin", [](ZipMember& m) { m.compressedSize = 0xFFFFFF00; });
    add("storedoutside.bin",
        [](ZipMember& m)
        {
            m.method = 0;
            m.uncompressedSize = 0xFFFFFF00;
        });
    // A declared size of 0xF0000000 bytes, about 3.75 GiB, far beyond what the pack holds.
    add("hugeclaim.bin", [](ZipMember& m) { m.uncompressedSize = 0xF0000000; });
    // Methods 12 and 14 are bzip2 and LZMA in the ZIP format; this source reads neither.
    add("bzip2.bin", [](ZipMember& m) { m.method = 12; });
    add("lzma.bin", [](ZipMember& m) { m.method = 14; });
    members.push_back({"good.bin", text});

    auto pack = mount(BuildZip(members));
    ASSERT_NE(pack, nullptr);
    // The central directory itself is intact, so every name is listed; only opening reads the
    // member and finds the damage.
    for (const ZipMember& m : members)
    {
        const std::wstring name = Utf8ToWString(m.name);
        EXPECT_TRUE(pack->FileExists(name)) << m.name;
        if (m.name != "good.bin")
        {
            EXPECT_FALSE(pack->OpenFile(name)) << m.name;
        }
    }
    RefPtr<StreamSourceCounted> good = pack->OpenFile(L"good.bin");
    ASSERT_TRUE(good);
    EXPECT_EQ(contentsOf(good), text);
}

// OpenFile still returns a source for a zero-length member, but that source reports itself
// invalid; FileSystemTest relies on this to fall through to the loose folder.
TEST_F(FSCompressedSourceTest, EmptyMemberGivesAnInvalidSource)
{
    auto pack = mount(BuildZip({{"empty.txt", ""}}));
    ASSERT_NE(pack, nullptr);
    RefPtr<StreamSourceCounted> empty = pack->OpenFile(L"empty.txt");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->IsValid());
}

// Both names normalise to the same key, and the second directory record replaces the first.
TEST_F(FSCompressedSourceTest, LaterRecordOfTheSameNameWins)
{
    auto pack = mount(BuildZip({{"Dup.txt", "first"}, {"dup.TXT", "second"}}));
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(contentsOf(pack->OpenFile(L"DUP.txt")), "second");
}

// FindFiles returns how many names it appended. Names come back lowercased, only direct children
// of the folder are reported, and "sub" is reported once even though both a folder record and a
// file beneath it imply it.
TEST_F(FSCompressedSourceTest, FindFilesReportsDirectChildren)
{
    auto pack = mount(BuildZip({{"Fonts/Main.XML", "a"},
                                {"fonts/sub/deeper.xml", "b"},
                                {"fonts/other.png", "c"},
                                {"fonts/sub/", ""},
                                {"top.xml", "d"}}));
    ASSERT_NE(pack, nullptr);

    std::vector<std::wstring> files, folders;
    // "sub" does not match "*.xml", which is why the folder list stays empty.
    EXPECT_EQ(pack->FindFiles(L"FONTS\\*.xml", &files, &folders), 1u);
    EXPECT_EQ(files, std::vector<std::wstring>{L"main.xml"});
    EXPECT_TRUE(folders.empty());

    files.clear();
    // Two files plus one folder: 3.
    EXPECT_EQ(pack->FindFiles(L"fonts/*", &files, &folders), 2u + 1u);
    EXPECT_EQ(files, (std::vector<std::wstring>{L"main.xml", L"other.png"}));
    EXPECT_EQ(folders, std::vector<std::wstring>{L"sub"});

    // Names already listed are not appended again; a null list skips its kind.
    EXPECT_EQ(pack->FindFiles(L"fonts/*", &files, nullptr), 0u);
    std::vector<std::wstring> top;
    EXPECT_EQ(pack->FindFiles(L"*.xml", &top, nullptr), 1u);
    EXPECT_EQ(top, std::vector<std::wstring>{L"top.xml"});
}

// The second Unmount reports false. FileExists still answers afterwards, so the name index
// outlives the mount; reading the data needs the pack to be mounted.
TEST_F(FSCompressedSourceTest, UnmountClosesThePack)
{
    auto pack = mount(BuildZip({{"a.txt", "aaa"}}));
    ASSERT_NE(pack, nullptr);
    EXPECT_TRUE(pack->Unmount());
    EXPECT_FALSE(pack->Unmount());
    EXPECT_FALSE(pack->IsMounted());
    EXPECT_FALSE(pack->OpenFile(L"a.txt"));
    EXPECT_TRUE(pack->FileExists(L"a.txt"));
}

TEST_F(FSCompressedSourceTest, PacksOfMoreMembersThanTheEndRecordCountsAreRefused)
{
    // As zip and Python's zipfile write them: from 65,535 members on a zip64 end record holds the
    // count and the end record 0xFFFF. Up to 65,535 that is the whole count; one more would be
    // served silently short of its last members.
    ZipLayout zip64;
    zip64.zip64 = true;
    // 65,535 members still fit the end record's count; 65,536 needs the zip64 count.
    for (const size_t count : {size_t(0xFFFF), size_t(0x10000)})
    {
        SCOPED_TRACE(count);
        std::vector<ZipMember> members;
        members.reserve(count);
        char name[32];
        for (size_t i = 0; i < count; ++i)
        {
            // Gives "m/00000.txt" up to "m/65535.txt"; 32 bytes is ample for these names.
            std::snprintf(name, sizeof name, "m/%05zu.txt", i);
            // One stored byte per member keeps the pack small. Member i holds 'a' + i % 26; for
            // example, member 65,534 holds 'o', since 65,534 − 26 × 2,520 = 14.
            members.emplace_back(name, std::string(1, char('a' + i % 26)), uint16_t(0));
        }
        auto pack = mount(BuildZip(members, zip64));
        // Mounting the 65,536-member pack would expose only the first 65,535 members, so the pack
        // must be refused.
        if (count > 0xFFFF)
        {
            EXPECT_FALSE(pack) << "mounted with only the first 65,535 members";
            continue;
        }
        ASSERT_NE(pack, nullptr);
        // The last member is the one that would be lost first if the count were short.
        std::snprintf(name, sizeof name, "m/%05zu.txt", count - 1);
        RefPtr<StreamSourceCounted> last = pack->OpenFile(Utf8ToWString(name));
        ASSERT_TRUE(last);
        EXPECT_EQ(contentsOf(last), std::string(1, char('a' + (count - 1) % 26)));
    }
    // The zip64 records alone change nothing for a small pack.
    auto small = mount(BuildZip({{"a.txt", "aaa"}}, zip64));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(contentsOf(small->OpenFile(L"a.txt")), "aaa");
}

TEST_F(FSCompressedSourceTest, PacksOfFourGibibytesAreRefused)
{
    // Sparse files ending in an end record of an empty pack: one byte short of 4 GiB mounts, 4 GiB not.
    const std::string end = BuildZip({}, ZipLayout{});
    for (const uint64_t size : {(uint64_t(1) << 32) - 1, uint64_t(1) << 32})
    {
        const std::string path = temp.Os("sparse.dat");
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            // Seeking past the start leaves a hole, so the file occupies little disk space yet
            // ends with the end record at exactly `size`.
            out.seekp(std::streamoff(size - end.size()));
            out.write(end.data(), std::streamsize(end.size()));
        }
        ASSERT_EQ(std::filesystem::file_size(path), size);
        FSCompressedSource pack(temp.Engine("sparse.dat"), L"System");
        // Mount is expected to succeed only for 2^32 − 1 bytes.
        EXPECT_EQ(pack.Mount(), size < (uint64_t(1) << 32)) << size;
        std::filesystem::remove(path);
    }
}
