// Loading of JPEG pictures through the engine's own decoder.
#include "engine/graphics/textures/FastJpegLoader.h"

#include "engine/core/files/FileSystem.h"
#include "engine/graphics/textures/AlphaMask.h"

#include <algorithm>

namespace TarnEngine
{

// Reads only the file's leading bytes: the two-byte start marker, then segment after segment until
// a frame header gives the size. Any segment it cannot pass over answers false, which leaves the
// size to a full decode.
bool FastJpegLoader::ReadSizeOnly(ImageSize* size)
{
    FileSystem* files = FileSystem::Get();
    if (!files)
        return false;
    Stream stream = files->OpenStream(name);
    if (!stream.IsValid())
        return false;
    const auto readBytes = [&stream](uint8_t* out, uint32_t count)
    {
        uint32_t read = 0;
        return stream.Read(out, count, &read) && read == count;
    };
    uint8_t start[2];
    if (!readBytes(start, 2) || start[0] != 0xFF || start[1] != 0xD8)
        return false;
    for (;;)
    {
        // A marker and its segment's length; fill bytes and stray data are left to the decoders.
        uint8_t marker[4];
        if (!readBytes(marker, 4) || marker[0] != 0xFF)
            return false;
        // The big-endian length counts its own two bytes, so a value below 2 cannot be a segment.
        const uint32_t length = uint32_t(marker[2]) << 8 | marker[3];
        if (length < 2)
            return false;
        const uint8_t code = marker[1];
        if (code >= 0xC0 && code <= 0xC2)
        {
            uint8_t frame[6 + 3 * 3];
            // A three-component frame is exactly 17 bytes after the marker: 2 for the length, 6
            // for precision, height, width and count, and 3 per component. Any other length is
            // refused.
            if (length != 2 + sizeof frame || !readBytes(frame, sizeof frame))
                return false;
            const uint32_t height = uint32_t(frame[1]) << 8 | frame[2];
            const uint32_t width = uint32_t(frame[3]) << 8 | frame[4];
            if (frame[0] != 8 || frame[5] != 3 || !IsLoadableImageSize(width, height))
                return false;
            uint32_t maxH = 0, maxV = 0, blocks = 0;
            for (int c = 0; c < 3; ++c)
            {
                const uint32_t h = frame[7 + 3 * c] >> 4, v = frame[7 + 3 * c] & 15;
                // Each sampling byte holds the horizontal factor in its high nibble and the
                // vertical in its low one. Comparing each id with the next one around (0 with 1, 1
                // with 2, 2 with 0) covers every pair of the three.
                if (h < 1 || h > 4 || v < 1 || v > 4 || frame[6 + 3 * c] == frame[6 + 3 * ((c + 1) % 3)])
                    return false;
                maxH = std::max(maxH, h);
                maxV = std::max(maxV, v);
                blocks += h * v;
            }
            // libjpeg upsamples whole ratios only and holds at most ten blocks in an interleaved MCU.
            for (int c = 0; c < 3; ++c)
                if (maxH % (frame[7 + 3 * c] >> 4) != 0 || maxV % (frame[7 + 3 * c] & 15) != 0)
                    return false;
            // Factors 2x2, 1x1 and 1x1 give maxima of 2 and 2, which every factor divides, and 4 +
            // 1 + 1 = 6 blocks, so they pass. A 4x4 first component would give 18 blocks and be
            // refused.
            if (blocks > 10)
                return false;
            if (size)
                *size = ImageSize{width, height};
            return true;
        }
        // Application data, comments and tables may come before the frame; anything else (another
        // coding, a scan, the end) leaves the size to the decoders.
        const bool passable =
            (code >= 0xE0 && code <= 0xEF) || code == 0xFE || code == 0xDB || code == 0xC4 || code == 0xDD;
        // Length is at least 2 here, so length - 2 cannot wrap. A segment that runs past the end
        // of the file stops the scan.
        if (!passable || stream.GetRemaining() < length - 2)
            return false;
        stream.SetReadPosition(stream.GetReadPosition() + length - 2);
    }
}

FastJpegLoader::~FastJpegLoader()
{
    FastJpegFree(decoded);
}

bool FastJpegLoader::ReadHeader(ImageSize* size)
{
    FileSystem* files = FileSystem::Get();
    // A loader decodes only once: a second call while a picture is held fails.
    if (!files || decoded)
        return false;
    ByteBlock data;
    uint32_t length = 0;
    {
        Stream stream = files->OpenStream(name);
        if (!stream.IsValid())
            return false;
        length = stream.GetSize();
        data = AllocateBlock(length);
        if (!data)
            return false;
        uint32_t read = 0;
        if (!stream.Read(data.get(), length, &read) || read != length)
            return false;
    }
    const uint8_t status = FastJpegDecode(data.get(), length, &decoded, 0, kMaxTextureSide);
    if (status != eFastJpegSuccess || !decoded)
    {
        // The decoder's leftovers are freed and the pointer cleared, so Load finds no picture.
        FastJpegFree(decoded);
        decoded = nullptr;
        return false;
    }
    // A picture that fails these checks stays held until the destructor frees it. Load's copy
    // needs at least three bytes a pixel and rows no shorter than the width.
    if (!IsLoadableImageSize(decoded->width, decoded->height) || decoded->bitsPerPixel < 24 ||
        decoded->rowPitch < decoded->width)
        return false;
    if (size)
        *size = ImageSize{decoded->width, decoded->height};
    return true;
}

bool FastJpegLoader::Load(IResourceTexture* texture)
{
    if (!texture || !decoded)
        return false;
    void* bits = nullptr;
    int32_t pitch = 0;
    if (!texture->Lock(&bits, &pitch, false) || !bits)
        return false;
    const uint32_t bytesPerPixel = decoded->bitsPerPixel / 8;
    // rowPitch counts pixels, so the byte stride is rowPitch times the pixel size, 3 bytes at 24
    // bits and 4 at 32.
    const size_t rowBytes = size_t(decoded->rowPitch) * bytesPerPixel;
    for (uint32_t y = 0; y < decoded->height; ++y)
    {
        const uint8_t* in = decoded->pixels + rowBytes * y;
        uint8_t* out = static_cast<uint8_t*>(bits) + ptrdiff_t(y) * pitch;
        for (uint32_t x = 0; x < decoded->width; ++x, in += bytesPerPixel, out += 4)
        {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            // Only the first three bytes of each source pixel are copied. Every texel starts
            // opaque, and the alpha mask may change that after unlocking.
            out[3] = 0xFF;
        }
    }
    texture->Unlock();
    ApplyAlphaMask(AlphaMaskName(name), ImageSize{decoded->width, decoded->height}, texture);
    return true;
}

} // namespace TarnEngine
