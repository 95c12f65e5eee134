// Loader choice by name and the re-creation of file textures: the fallback from the own JPEG decoder
// to libjpeg, failures that leave the texture unsized, and textures of a device that refill
// themselves with identical texels after a device reset. A PNG texture tells its size from the
// file's header and is decoded only when its texels are first needed.
#include "tests/graphics/GraphicsFixture.h"
#include "tests/graphics/LoaderFixture.h"

#include "engine/core/base/ResourceManager.h"
#include "engine/graphics/textures/FastJpegLoader.h"
#include "engine/graphics/textures/FileTextureRecreater.h"
#include "engine/graphics/textures/ITextureLoader.h"
#include "engine/graphics/textures/JpegLoader.h"
#include "engine/graphics/textures/Jpg2Loader.h"
#include "engine/graphics/textures/PngLoader.h"
#include "engine/graphics/textures/TgaLoader.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <typeinfo>

namespace LoaderTest
{
namespace
{

// The table pins down how CreateTextureLoader chooses a loader from a name. A ".png" anywhere in
// the name wins over ".jpg" or ".tga" placed before or after it, and a trailing ".bak" does not
// hide ".jpg". Matching is case-sensitive, so "Rock.PNG" and "a.JPG" get no loader. ".jpeg",
// ".bmp" and an empty name get none either.
TEST(TextureLoaderChoice, ByTheFirstExtensionFoundInTheName)
{
    struct Case
    {
        const wchar_t* name;
        // Only the ".jpg" rows differ on this flag: true expects FastJpegLoader and false expects
        // JpegLoader.
        bool allowFast;
        const std::type_info* loader; // null: none
    } cases[] = {
        {L"a.png", true, &typeid(PngLoader)},
        {L"a.tga", true, &typeid(TgaLoader)},
        {L"a.jp2", true, &typeid(Jpg2Loader)},
        {L"a.jpg", true, &typeid(FastJpegLoader)},
        {L"a.jpg", false, &typeid(JpegLoader)},
        {L"images\\a.png.jpg", true, &typeid(PngLoader)},
        {L"a.tga.png", true, &typeid(PngLoader)},
        {L"a.jpg.bak", true, &typeid(FastJpegLoader)},
        {L"Rock.PNG", true, nullptr},
        {L"a.JPG", true, nullptr},
        {L"a.jpeg", true, nullptr},
        {L"a.bmp", true, nullptr},
        {L"", true, nullptr},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<ITextureLoader> loader = CreateTextureLoader(c.name, c.allowFast);
        // SCOPED_TRACE needs a narrow string, so each wide character is narrowed one by one, which
        // is enough for the ASCII names in the table.
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + std::wcslen(c.name)));
        if (!c.loader)
            EXPECT_EQ(loader, nullptr);
        else
        {
            ASSERT_NE(loader, nullptr);
            // typeid of a reference to a polymorphic object gives its most derived type, so a
            // subclass of the expected loader would not compare equal.
            const ITextureLoader& made = *loader;
            EXPECT_EQ(typeid(made), *c.loader);
        }
    }
}

// The recreater must be one object: repeated GetRecreater calls return the same pointer, it is a
// FileTextureRecreater, and GetFileTextureRecreater hands back that same object.
TEST(TextureLoaderChoice, OneSharedRecreaterIsTheDevicesDefault)
{
    Recreater* shared = ITextureLoader::GetRecreater();
    ASSERT_NE(dynamic_cast<FileTextureRecreater*>(shared), nullptr);
    EXPECT_EQ(ITextureLoader::GetRecreater(), shared);
    EXPECT_EQ(GetFileTextureRecreater(), shared);
}

class FileTextureRecreaterTest : public LoaderFixture
{
};

// Each file is put into the fixture's memory files and re-created on a fresh MemoryTexture. The
// test checks the outcome of Recreate, and counts allocations to see whether the texture was sized
// before any failure.
TEST_F(FileTextureRecreaterTest, RecreateOutcomes)
{
    const Picture picture = MakePicture(21, 13);
    Put(L"plain.jpg", EncodeJpeg(picture));
    Put(L"progressive.jpg", EncodeJpeg(picture, {3, 2, 2, 95, 0, true}));
    Put(L"grey-progressive.jpg", EncodeJpeg(picture, {1, 1, 1, 95, 0, true}));
    Put(L"picture.png", EncodePng(picture));
    Put(L"picture.tga", MakeTga(picture));
    Put(L"picture.jp2", EncodeJp2(picture, {4, true}));
    // The data is a valid PNG, but the upper-case extension gets no loader, so nothing is read.
    Put(L"Rock.PNG", EncodePng(picture));
    Put(L"photo.jpeg", EncodeJpeg(picture));
    // Halving the file keeps the header but loses part of the compressed data.
    Bytes cut = EncodeJpeg(picture);
    cut.resize(cut.size() / 2);
    Put(L"cut.jpg", cut);
    Put(L"palette.png", EncodePng(picture, {PNG_COLOR_TYPE_PALETTE, 8, false}));
    struct Case
    {
        const wchar_t* name;
        // Whether Recreate reports success.
        bool loads;
        // Whether the texture got exactly one allocation. A palette PNG is sized from its header
        // and then fails the load, so "sized" can be true where "loads" is false.
        bool sized;
    } cases[] = {
        {L"plain.jpg", true, true},
        {L"progressive.jpg", true, true}, // refused by the own decoder, taken by libjpeg
        {L"grey-progressive.jpg", false, false},
        {L"picture.png", true, true},
        {L"picture.tga", true, true},
        {L"picture.jp2", true, true},
        {L"Rock.PNG", false, false},
        {L"photo.jpeg", false, false},
        {L"missing.jpg", false, false},
        {L"cut.jpg", false, false},
        {L"palette.png", false, true}, // the header passes, the load fails
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + std::wcslen(c.name)));
        MemoryTexture texture(c.name);
        EXPECT_EQ(ITextureLoader::GetRecreater()->Recreate(&texture), c.loads);
        // The progressive JPEG goes through the own decoder, is refused, and is then decoded by
        // libjpeg, yet it must still count one allocation. The fallback therefore must not size
        // the texture a second time.
        EXPECT_EQ(texture.allocations, c.sized ? 1 : 0);
        if (c.loads)
        {
            // The picture made above is 21 x 13, so every successful load must report that size.
            EXPECT_EQ(texture.image.width, 21u);
            EXPECT_EQ(texture.image.height, 13u);
        }
    }
    // Identical texels to libjpeg's decode of the same bytes show that the fallback, not the own
    // decoder, produced this texture.
    MemoryTexture progressive(L"progressive.jpg");
    ASSERT_TRUE(ITextureLoader::GetRecreater()->Recreate(&progressive));
    EXPECT_TRUE(SameTexels(progressive, DecodeJpegWithLibjpeg(files->files[L"progressive.jpg"])));

    // RGB-coded: the own decoder would show it through the YCbCr equations; libjpeg decodes it exactly.
    const Bytes rgbCoded = EncodeJpeg(picture, {3, 1, 1, 95, 0, false, true});
    Put(L"rgb.jpg", rgbCoded);
    ImageSize size;
    // The own decoder refuses this file at its header, which is what sends Recreate on to libjpeg.
    EXPECT_FALSE(FastJpegLoader(L"rgb.jpg").ReadHeader(&size));
    MemoryTexture rgb(L"rgb.jpg");
    ASSERT_TRUE(ITextureLoader::GetRecreater()->Recreate(&rgb));
    EXPECT_TRUE(SameTexels(rgb, DecodeJpegWithLibjpeg(rgbCoded)));
    // The third argument is a tolerance (the PNG tests pass 0 for exact texels). Here 8 allows for
    // the JPEG's loss, and the fourth argument sets alpha to 0xFF.
    EXPECT_TRUE(SameTexels(rgb, picture, 8, 0xFF)) << "close to the picture that was coded";

    MemoryTexture refused(L"picture.png");
    // A valid file whose allocation fails must still make Recreate report failure.
    refused.failAllocate = true;
    EXPECT_FALSE(ITextureLoader::GetRecreater()->Recreate(&refused));
    // A null texture is answered with false.
    EXPECT_FALSE(ITextureLoader::GetRecreater()->Recreate(nullptr));
}

// What the recreater tells from a header alone, against what a full re-creation gives: no size, or
// the same. `loads` -1 leaves the load's outcome open (the own decoder may take what libjpeg refuses).
TEST_F(FileTextureRecreaterTest, SizeFromTheHeaderAloneIsTheLoadedSize)
{
    const Picture picture = MakePicture(21, 13);
    // The baseline file is encoded once; the lambda below copies it and patches bytes relative to
    // a marker.
    const Bytes plain = EncodeJpeg(picture);
    // Bytes counted from the first marker `from` (its 0xFF is byte 0) set to new values.
    const auto changed = [&plain](uint8_t from, std::vector<std::pair<size_t, uint8_t>> values)
    {
        Bytes file = plain;
        // The scan looks for the first 0xFF followed by the byte `from`; the `at + 1` bound keeps
        // the pair inside the file. For example, changed(0xC0, {{1, 0xC3}}) finds the FF C0 frame
        // marker and rewrites its second byte to C3, a lossless frame. If the marker is absent,
        // the copy comes back unchanged.
        for (size_t at = 0; at + 1 < file.size(); ++at)
            if (file[at] == 0xFF && file[at + 1] == from)
            {
                for (const auto& [offset, value] : values)
                    file[at + offset] = value;
                // Only the first occurrence is patched, so later FF pairs stay untouched.
                break;
            }
        return file;
    };
    // Half of the file keeps the frame header, so the "cut in half" case expects a size from the
    // header and a failed load.
    Bytes cut = plain;
    cut.resize(cut.size() / 2);
    // In the frame-header cases, offset 11 is the first component's sampling byte, 13 is the
    // second component's id and 14 is its sampling byte. So "same component twice" sets that
    // second id to 1.
    struct Case
    {
        const char* what;
        Bytes file;
        bool sizeOnly;
        int loads;
    } cases[] = {
        {"baseline", plain, true, 1},
        {"4:2:0, odd sides", EncodeJpeg(MakePicture(3, 257), {3, 2, 2, 90, 0, false}), true, 1},
        {"4:2:2 with restarts", EncodeJpeg(MakePicture(33, 17), {3, 2, 1, 90, 2, false}), true, 1},
        {"1 x 1", EncodeJpeg(MakePicture(1, 1)), true, 1},
        {"progressive", EncodeJpeg(picture, {3, 2, 2, 95, 0, true}), true, 1},
        {"RGB-coded", EncodeJpeg(picture, {3, 1, 1, 95, 0, false, true}), true, 1},
        {"widest", EncodeJpeg(MakePicture(4096, 1)), true, 1},
        {"too wide", EncodeJpeg(MakePicture(4097, 1)), false, 0},
        {"grey", EncodeJpeg(picture, {1, 1, 1, 95, 0, false}), false, -1},
        {"grey progressive", EncodeJpeg(picture, {1, 1, 1, 95, 0, true}), false, 0},
        {"lossless frame", changed(0xC0, {{1, 0xC3}}), false, -1},
        {"12-bit samples", changed(0xC0, {{4, 12}}), false, -1},
        // Frame header: 4 precision, 5 height, 7 width, 9 components, then id, sampling, table each.
        {"sampling 4 x 1 over 3 x 1", changed(0xC0, {{11, 0x41}, {14, 0x31}}), false, -1},
        {"sampling over ten blocks", changed(0xC0, {{11, 0x44}}), false, -1},
        {"same component twice", changed(0xC0, {{13, 1}}), false, -1},
        {"not a JPEG", changed(0xD8, {{1, 0xD9}}), false, 0},
        {"cut in half", cut, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Put(L"p.jpg", c.file);
        MemoryTexture texture(L"p.jpg");
        ImageSize told;
        // ReadSize answers from the header alone; Recreate afterwards does the full load on the
        // same texture.
        EXPECT_EQ(ITextureLoader::GetRecreater()->ReadSize(&texture, &told), c.sizeOnly);
        const bool loads = ITextureLoader::GetRecreater()->Recreate(&texture);
        if (c.loads >= 0)
            EXPECT_EQ(loads, c.loads == 1);
        // Sizes are compared only when both paths succeed; a told size with a failed load, as for
        // the cut file, is allowed.
        if (c.sizeOnly && loads)
        {
            EXPECT_EQ(told.width, texture.image.width);
            EXPECT_EQ(told.height, texture.image.height);
        }
    }
    // Formats without a header reader load for their size.
    Put(L"p.tga", MakeTga(picture));
    // TGA has no header reader, so ReadSize reports false and only a load gives the size. A null
    // texture is also refused.
    MemoryTexture tga(L"p.tga");
    EXPECT_FALSE(ITextureLoader::GetRecreater()->ReadSize(&tga, nullptr));
    EXPECT_FALSE(ITextureLoader::GetRecreater()->ReadSize(nullptr, nullptr));
}

// Unlike the previous test, no outcome is left open here. For every shipped .png and .jpg file,
// the header-only answer must equal the outcome of the full load.
TEST_F(FileTextureRecreaterTest, SizeFromTheHeaderMatchesTheLoadForEveryShippedPicture)
{
    int checked = 0;
    for (const char* root : {PELLWOOD_TEST_DATA, PELLWOOD_SOURCE_DIR "/sample"})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        {
            const std::string extension = entry.path().extension().string();
            // The comparison is case-sensitive, so files ending in ".PNG" or ".JPG" are skipped.
            if (extension != ".png" && extension != ".jpg")
                continue;
            SCOPED_TRACE(entry.path().string());
            std::ifstream in(entry.path(), std::ios::binary);
            // Each file is stored under a fixed name whose extension picks the matching loader,
            // and each one overwrites the last.
            const std::wstring name = extension == ".png" ? L"p.png" : L"p.jpg";
            Put(name, Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
            MemoryTexture texture(name);
            ImageSize told;
            const bool sizeOnly = ITextureLoader::GetRecreater()->ReadSize(&texture, &told);
            const bool loads = ITextureLoader::GetRecreater()->Recreate(&texture);
            EXPECT_EQ(sizeOnly, loads);
            if (sizeOnly && loads)
            {
                EXPECT_EQ(told.width, texture.image.width);
                EXPECT_EQ(told.height, texture.image.height);
            }
            ++checked;
        }
    // This catches an empty or wrong data folder, which would otherwise let the test pass with
    // nothing checked.
    EXPECT_GT(checked, 0);
}

class DeviceTextureReloadTest : public GraphicsTest::DeviceFixture
{
protected:
    void SetUp() override
    {
        GraphicsTest::DeviceFixture::SetUp();
        // The file system takes ownership of the source; the raw pointer is kept so tests can add
        // files to it afterwards. The source is added before the device is made.
        auto source = std::make_unique<MemoryFiles>();
        files = source.get();
        ASSERT_TRUE(fileSystem.AddSource(std::move(source)));
        ASSERT_TRUE(MakeDevice());
    }

    // The texture's whole storage, read back through a lock.
    std::vector<uint32_t> Storage(IResourceTexture* texture)
    {
        // The storage size is used, not the picture size, so padding texels are read too; a 30 x
        // 20 picture gives 32 x 32 values.
        uint32_t w = 0, h = 0;
        texture->GetTextureSize(&w, &h);
        void* bits = nullptr;
        int32_t pitch = 0;
        std::vector<uint32_t> out;
        // A failed lock returns an empty vector, so comparisons against a full storage fail
        // instead of reading through a null pointer.
        if (!texture->Lock(&bits, &pitch, true))
            return out;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                out.push_back(static_cast<const uint32_t*>(bits)[size_t(y) * (pitch / 4) + x]);
        texture->Unlock();
        return out;
    }

    FileSystem fileSystem;
    MemoryFiles* files = nullptr;
    ResourceManager resources;
};

TEST_F(DeviceTextureReloadTest, TexturesRefillIdenticallyAfterADeviceReset)
{
    const Picture picture = MakePicture(30, 20);
    files->files[L"images\\a.png"] = EncodePng(picture);
    files->files[L"images\\b.tga"] = MakeTga(picture);
    files->files[L"images\\c.jpg"] = EncodeJpeg(picture, {3, 2, 2, 90, 2, false});
    files->files[L"images\\d.jpg"] = EncodeJpeg(picture, {3, 2, 2, 90, 0, true});
    // This 8-bit mask has value x + y, so at texel (3, 2) it holds 5, which is the alpha checked
    // for d.jpg below. It is not in the name list, since it serves d.jpg rather than being a
    // texture of its own.
    files->files[L"images\\d.bmp"] = MakeBmp8(30, 20, [](uint32_t x, uint32_t y) { return uint8_t(x + y); });
    files->files[L"images\\e.jp2"] = EncodeJp2(picture, {4, false});
    const wchar_t* names[] = {L"images\\a.png", L"images\\b.tga", L"images\\c.jpg", L"images\\d.jpg",
                              L"images\\e.jp2"};
    std::vector<RefPtr<IResourceTexture>> textures;
    std::vector<std::vector<uint32_t>> before;
    for (const wchar_t* name : names)
    {
        textures.push_back(device->CreateTexture(name, RenderStats::CounterTextures));
        before.push_back(Storage(textures.back().Get()));
        // Each 30 x 20 picture is expected in 32 x 32 storage.
        ASSERT_EQ(before.back().size(), 32u * 32u);
    }
    // The PNG's texel (3, 2) as stored: blue, green, red, alpha bytes.
    EXPECT_EQ(before[0][2 * 32 + 3], picture.At(3, 2));
    EXPECT_EQ(before[3][2 * 32 + 3] >> 24, 5u) << "the mask beside d.jpg gives its alpha";

    // Once the device is lost, BeginFrame reports false. By the time it returns, every texture
    // must be loaded again with storage identical, texel for texel and padding included, to what
    // was read before.
    device->SetLost(true);
    EXPECT_FALSE(device->BeginFrame());
    for (size_t i = 0; i < textures.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(textures[i]->IsLoaded()) << "the reset refilled it";
        EXPECT_EQ(Storage(textures[i].Get()), before[i]);
    }
}

// A cut progressive JPEG must fail alone. Binding it after the good texture must clear slot 0
// rather than leave the good texture bound there.
TEST_F(DeviceTextureReloadTest, DamagedFileFailsOnlyItsTexture)
{
    Bytes damaged = EncodeJpeg(MakePicture(16, 16), {3, 1, 1, 90, 0, true});
    damaged.resize(damaged.size() * 2 / 3);
    files->files[L"bad.jpg"] = damaged;
    files->files[L"good.png"] = EncodePng(MakePicture(16, 16));
    RefPtr<IResourceTexture> bad = device->CreateTexture(L"bad.jpg", RenderStats::CounterTextures);
    RefPtr<IResourceTexture> good = device->CreateTexture(L"good.png", RenderStats::CounterTextures);
    good->Bind(0, false);
    EXPECT_NE(device->GetStateCache().GetTexture(0), nullptr);
    bad->Bind(0, false);
    EXPECT_EQ(device->GetStateCache().GetTexture(0), nullptr);
    EXPECT_FALSE(bad->IsLoaded());
    EXPECT_TRUE(good->IsLoaded());
}

// A PNG texture gets its picture and storage size at creation without decoding. The counter passed
// to CreateTexture stays 0 until the first bind loads the texels, and an unload keeps the sizes.
TEST_F(DeviceTextureReloadTest, PngSizeComesFromTheHeaderAndTexelsAtFirstUse)
{
    const Picture picture = MakePicture(30, 20);
    files->files[L"a.png"] = EncodePng(picture);
    files->files[L"c.jpg"] = EncodeJpeg(picture, {3, 2, 2, 90, 0, false});
    Bytes damaged = EncodePng(picture);
    damaged.resize(60);
    files->files[L"cut.png"] = damaged;
    files->files[L"grey.png"] = EncodePng(picture, {PNG_COLOR_TYPE_GRAY, 8, false});

    // The first two values are the picture's size and the last two are its storage size, so 30 x
    // 20 becomes {30, 20, 32, 32}.
    const auto sizes = [](IResourceTexture& texture)
    {
        uint32_t size[4] = {};
        texture.GetImageSize(&size[0], &size[1]);
        texture.GetTextureSize(&size[2], &size[3]);
        return std::vector<uint32_t>(size, size + 4);
    };
    const std::vector<uint32_t> expected{30, 20, 32, 32};
    RefPtr<IResourceTexture> png = device->CreateTexture(L"a.png", RenderStats::CounterTextures);
    EXPECT_EQ(sizes(*png), expected);
    EXPECT_FALSE(png->IsLoaded()) << "nothing decoded for the size";
    EXPECT_EQ(RenderStats::Get().counters[RenderStats::CounterTextures], 0u);
    png->Bind(0, false);
    EXPECT_TRUE(png->IsLoaded());
    EXPECT_EQ(sizes(*png), expected);
    EXPECT_EQ(Storage(png.Get())[2 * 32 + 3], picture.At(3, 2));
    png->Unload();
    EXPECT_EQ(sizes(*png), expected);
    EXPECT_FALSE(png->IsLoaded()) << "the size stays known after an unload";

    // So do baseline JPEG sizes; a picture whose header does not tell is loaded for its size.
    RefPtr<IResourceTexture> jpeg = device->CreateTexture(L"c.jpg", RenderStats::CounterTextures);
    EXPECT_EQ(sizes(*jpeg), expected);
    EXPECT_FALSE(jpeg->IsLoaded());
    // TGA has no header reader, so creation loads the texture to learn its size; IsLoaded is
    // already true.
    files->files[L"b.tga"] = MakeTga(picture);
    RefPtr<IResourceTexture> tga = device->CreateTexture(L"b.tga", RenderStats::CounterTextures);
    EXPECT_EQ(sizes(*tga), expected);
    EXPECT_TRUE(tga->IsLoaded());

    // A good header over a cut body: the size is told, the first use fails as any failed load does,
    // and binds nothing each time.
    RefPtr<IResourceTexture> cut = device->CreateTexture(L"cut.png", RenderStats::CounterTextures);
    EXPECT_EQ(sizes(*cut), expected);
    // Binding the good PNG first puts a texture in slot 0, so each failed bind below must actively
    // clear it.
    png->Bind(0, false);
    const uint32_t counted = RenderStats::Get().counters[RenderStats::CounterTextures];
    // Two passes show that a failed load is tried again on each use and fails the same way each
    // time.
    for (int frame = 0; frame < 2; ++frame)
    {
        cut->Bind(0, false);
        EXPECT_EQ(device->GetStateCache().GetTexture(0), nullptr);
        EXPECT_FALSE(cut->IsLoaded());
        // The sentinel makes `bits` non-null beforehand, so seeing null proves that the failed
        // lock cleared it. A null pitch pointer is accepted.
        int sentinel = 0;
        void* bits = &sentinel;
        EXPECT_FALSE(cut->Lock(&bits, nullptr, true));
        EXPECT_EQ(bits, nullptr);
        EXPECT_EQ(cut->GetSurface(), nullptr);
    }
    // Failed loads add nothing to the texture counter.
    EXPECT_EQ(RenderStats::Get().counters[RenderStats::CounterTextures], counted);

    // A layout the load refuses gives no size, as before.
    RefPtr<IResourceTexture> grey = device->CreateTexture(L"grey.png", RenderStats::CounterTextures);
    // Grey PNGs fail the load, so the header gives no size either, and all four values stay 0.
    EXPECT_EQ(sizes(*grey), std::vector<uint32_t>(4, 0u));
}

// The device's caps can reject a size the header gives, and then no size is kept. 30 x 20 fits
// square 32 x 32 storage, but 40 x 20 needs wider-than-high storage, which square-only caps
// refuse. 1024 fits a 1024 limit, and 1025 does not.
TEST_F(DeviceTextureReloadTest, HeaderSizeTheDeviceCannotStoreGivesNoSize)
{
    struct Case
    {
        const char* what;
        uint32_t textureCaps;
        uint32_t maxSide;
        uint32_t width, height;
        bool sized;
    } cases[] = {
        {"square only, square storage", Raster::Value::TextureCapsSquareOnly, 4096, 30, 20, true},
        {"square only, wide storage", Raster::Value::TextureCapsSquareOnly, 4096, 40, 20, false},
        {"within the largest side", 0, 1024, 1024, 2, true},
        {"over the largest side", 0, 1024, 1025, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Raster::AdapterInfo adapter = GraphicsTest::TestAdapter(1);
        adapter.caps.textureCaps = c.textureCaps;
        adapter.caps.maxTextureWidth = adapter.caps.maxTextureHeight = c.maxSide;
        // The device is rebuilt for each case with that case's adapter caps.
        ASSERT_TRUE(MakeDevice({adapter}));
        // The size is put into the name so that each case reads its own file.
        const std::wstring name =
            L"p" + std::to_wstring(c.width) + L"x" + std::to_wstring(c.height) + L".png";
        files->files[name] = EncodePng(MakePicture(c.width, c.height));
        RefPtr<IResourceTexture> texture = device->CreateTexture(name, RenderStats::CounterTextures);
        uint32_t w = 0, h = 0;
        texture->GetImageSize(&w, &h);
        EXPECT_EQ(w, c.sized ? c.width : 0u);
        EXPECT_EQ(h, c.sized ? c.height : 0u);
        // In every case the size comes from the header alone or not at all, so nothing is loaded.
        EXPECT_FALSE(texture->IsLoaded());
    }
}

} // namespace
} // namespace LoaderTest
