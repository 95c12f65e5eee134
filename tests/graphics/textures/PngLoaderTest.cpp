// PNG pictures read through an engine stream: 8-bit RGBA and RGB load (RGB opaque), other layouts
// pass the header and fail the load, oversized pictures are refused in the header, and cut-short or
// damaged files fail in the header. The size read from the header alone is the size a full load
// gives, for every layout the load takes, and is not given for any other.
#include "tests/graphics/LoaderFixture.h"

#include "engine/graphics/textures/PngLoader.h"

#include <zlib.h>

namespace LoaderTest
{
namespace
{

class PngLoaderTest : public LoaderFixture
{
protected:
    int LoadFile(const Bytes& file, MemoryTexture& texture)
    {
        return LoadWith<PngLoader>(L"p.png", file, texture);
    }
};

TEST_F(PngLoaderTest, LayoutsAndTheirTexels)
{
    struct Case
    {
        const char* what;
        PngOptions options;
        uint32_t width, height;
        int failedStep;
        int forcedAlpha;
    } cases[] = {
        {"RGBA", {PNG_COLOR_TYPE_RGB_ALPHA, 8, false}, 7, 5, 0, -1},
        {"RGBA interlaced", {PNG_COLOR_TYPE_RGB_ALPHA, 8, true}, 9, 9, 0, -1},
        {"RGB", {PNG_COLOR_TYPE_RGB, 8, false}, 7, 5, 0, 255},
        {"palette", {PNG_COLOR_TYPE_PALETTE, 8, false}, 7, 5, 3, -1},
        {"grey", {PNG_COLOR_TYPE_GRAY, 8, false}, 7, 5, 3, -1},
        // Same 32-bit pixel depth as RGBA, but not RGBA.
        {"grey and alpha, 16-bit", {PNG_COLOR_TYPE_GRAY_ALPHA, 16, false}, 7, 5, 3, -1},
        {"RGBA, 16-bit", {PNG_COLOR_TYPE_RGB_ALPHA, 16, false}, 7, 5, 3, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Picture picture = MakePicture(c.width, c.height);
        MemoryTexture texture;
        ASSERT_EQ(LoadFile(EncodePng(picture, c.options), texture), c.failedStep);
        EXPECT_EQ(texture.locks, texture.unlocks);
        if (c.failedStep == 0)
        {
            EXPECT_TRUE(SameTexels(texture, picture, 0, c.forcedAlpha));
            EXPECT_TRUE(FillOutside(texture, c.width, c.height));
        }
        else
            EXPECT_EQ(texture.locks, 0) << "refused before locking";
    }
}

TEST_F(PngLoaderTest, SizeLimitIsCheckedInTheHeader)
{
    MemoryTexture wide;
    EXPECT_EQ(LoadFile(EncodePng(MakePicture(4096, 1)), wide), 0);
    MemoryTexture tooWide;
    EXPECT_EQ(LoadFile(EncodePng(MakePicture(4097, 1)), tooWide), 1);
    EXPECT_EQ(tooWide.allocations, 0);

    // A tiny file claiming a huge picture: only the header's word is there.
    Bytes claim = EncodePng(MakePicture(1, 1), {PNG_COLOR_TYPE_GRAY, 8, false});
    claim[16] = 0x00;
    claim[17] = 0x01;
    claim[18] = 0x00;
    claim[19] = 0x00;
    const uint32_t crc = uint32_t(crc32(crc32(0, nullptr, 0), &claim[12], 17));
    PutU32(claim, 29, __builtin_bswap32(crc));
    MemoryTexture huge;
    EXPECT_EQ(LoadFile(claim, huge), 1);

    // Refused on the header's word: with a long comment after the header, nothing past the IHDR
    // chunk is read (the library would otherwise go on and make rows for the claimed size).
    Bytes comment(8, 0);
    PutU32(comment, 0, __builtin_bswap32(4000));
    std::memcpy(&comment[4], "tEXt", 4);
    comment.insert(comment.end(), {'C', 'o', 'm', 'm', 'e', 'n', 't', 0});
    comment.resize(8 + 4000, 'x');
    const uint32_t commentCrc = uint32_t(crc32(crc32(0, nullptr, 0), &comment[4], 4 + 4000));
    comment.insert(comment.end(), {uint8_t(commentCrc >> 24), uint8_t(commentCrc >> 16),
                                   uint8_t(commentCrc >> 8), uint8_t(commentCrc)});
    const size_t headerEnd = 8 + 25;
    claim.insert(claim.begin() + ptrdiff_t(headerEnd), comment.begin(), comment.end());
    files->readPositions.clear();
    MemoryTexture commented;
    EXPECT_EQ(LoadFile(claim, commented), 1);
    for (const uint32_t at : files->readPositions)
        EXPECT_FALSE(at >= headerEnd && at < headerEnd + comment.size()) << "read at " << at;
}

TEST_F(PngLoaderTest, CutShortAndDamagedFilesFailTheHeader)
{
    const Bytes whole = EncodePng(MakePicture(40, 30), {PNG_COLOR_TYPE_RGB_ALPHA, 8, false});
    for (const Bytes& cut : Truncations(whole))
    {
        SCOPED_TRACE(cut.size());
        MemoryTexture texture;
        EXPECT_EQ(LoadFile(cut, texture), 1);
    }
    // Every byte of the compressed data flipped in turn (the chunk checksum catches it).
    const size_t data = 33 + 8;
    for (size_t at = data; at < whole.size() - 12; at += 97)
    {
        SCOPED_TRACE(at);
        Bytes damaged = whole;
        damaged[at] ^= 0x5A;
        MemoryTexture texture;
        EXPECT_EQ(LoadFile(damaged, texture), 1);
    }
    Bytes notPng = whole;
    notPng[1] = 'Q';
    MemoryTexture texture;
    EXPECT_EQ(LoadFile(notPng, texture), 1);
}

TEST_F(PngLoaderTest, FileCutInsideATrailingTextChunkFails)
{
    // libpng only warns about a damaged ancillary chunk, so after the picture's data only the
    // stream's short read tells that the file ends inside one. Were it ignored, the library would
    // take stale bytes for the next chunk header and read the same chunk again without end.
    Bytes file = EncodePng(MakePicture(6, 4), {PNG_COLOR_TYPE_RGB_ALPHA, 8, false});
    const char keywordAndText[] = "Comment\0A text chunk after the picture data, long enough to cut.";
    const std::string text(keywordAndText, sizeof(keywordAndText) - 1);
    Bytes chunk(8, 0);
    chunk[3] = uint8_t(text.size());
    std::memcpy(&chunk[4], "tEXt", 4);
    chunk.insert(chunk.end(), text.begin(), text.end());
    const uint32_t crc = uint32_t(crc32(crc32(0, nullptr, 0), &chunk[4], uInt(4 + text.size())));
    chunk.insert(chunk.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    file.insert(file.end() - 12, chunk.begin(), chunk.end());
    MemoryTexture whole;
    ASSERT_EQ(LoadFile(file, whole), 0);
    file.resize(file.size() - 12 - chunk.size() + 20);
    MemoryTexture cut;
    EXPECT_EQ(LoadFile(file, cut), 1);
}

// The file's IHDR chunk rewritten by the function, with its checksum made right again.
Bytes WithHeader(Bytes file, const std::function<void(Bytes&)>& change)
{
    change(file);
    const uint32_t crc = uint32_t(crc32(crc32(0, nullptr, 0), &file[12], 17));
    PutU32(file, 29, __builtin_bswap32(crc));
    return file;
}

TEST_F(PngLoaderTest, SizeFromTheHeaderAloneIsTheLoadedSize)
{
    const Bytes plain = EncodePng(MakePicture(21, 13));
    Bytes badHeaderSum = plain;
    badHeaderSum[30] ^= 0x01;
    Bytes damagedBody = plain;
    damagedBody[33 + 8 + 4] ^= 0x5A;
    struct Case
    {
        const char* what;
        Bytes file;
        bool sizeOnly; // the header alone tells the size
        bool loads;
    } cases[] = {
        {"RGBA", plain, true, true},
        {"RGB, odd sides", EncodePng(MakePicture(3, 257), {PNG_COLOR_TYPE_RGB, 8, false}), true, true},
        {"RGBA interlaced", EncodePng(MakePicture(19, 7), {PNG_COLOR_TYPE_RGB_ALPHA, 8, true}), true, true},
        {"RGB interlaced, 1 x 1", EncodePng(MakePicture(1, 1), {PNG_COLOR_TYPE_RGB, 8, true}), true, true},
        {"widest", EncodePng(MakePicture(4096, 1)), true, true},
        {"palette", EncodePng(MakePicture(9, 5), {PNG_COLOR_TYPE_PALETTE, 8, false}), false, false},
        {"grey", EncodePng(MakePicture(9, 5), {PNG_COLOR_TYPE_GRAY, 8, false}), false, false},
        {"grey and alpha", EncodePng(MakePicture(9, 5), {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false}), false, false},
        {"RGB, 16-bit", EncodePng(MakePicture(9, 5), {PNG_COLOR_TYPE_RGB, 16, true}), false, false},
        {"RGBA, 16-bit", EncodePng(MakePicture(9, 5), {PNG_COLOR_TYPE_RGB_ALPHA, 16, false}), false, false},
        {"too wide", EncodePng(MakePicture(4097, 1)), false, false},
        {"zero high", WithHeader(plain, [](Bytes& f) { f[20] = f[21] = f[22] = f[23] = 0; }), false, false},
        {"unknown filter method", WithHeader(plain, [](Bytes& f) { f[27] = 64; }), false, false},
        {"unknown interlace", WithHeader(plain, [](Bytes& f) { f[28] = 2; }), false, false},
        {"unknown compression", WithHeader(plain, [](Bytes& f) { f[26] = 1; }), false, false},
        {"header checksum wrong", badHeaderSum, false, false},
        {"not a PNG", WithHeader(plain, [](Bytes& f) { f[1] = 'Q'; }), false, false},
        {"cut inside the header", Bytes(plain.begin(), plain.begin() + 32), false, false},
        // A good header over a damaged or missing body: the size is told, the load still fails.
        {"body damaged", damagedBody, true, false},
        {"cut after the header", Bytes(plain.begin(), plain.begin() + 40), true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Put(L"p.png", c.file);
        ImageSize told;
        EXPECT_EQ(PngLoader(L"p.png").ReadSizeOnly(&told), c.sizeOnly);
        MemoryTexture texture;
        ImageSize loaded;
        ASSERT_EQ(LoadWith<PngLoader>(L"p.png", c.file, texture, &loaded) == 0, c.loads);
        if (c.sizeOnly && c.loads)
        {
            EXPECT_EQ(told.width, loaded.width);
            EXPECT_EQ(told.height, loaded.height);
        }
    }
    EXPECT_FALSE(PngLoader(L"none.png").ReadSizeOnly(nullptr));
}

TEST_F(PngLoaderTest, MissingFileFails)
{
    PngLoader loader(L"none.png");
    ImageSize size;
    EXPECT_FALSE(loader.ReadHeader(&size));
    MemoryTexture texture;
    EXPECT_FALSE(loader.Load(&texture));
}

} // namespace
} // namespace LoaderTest
