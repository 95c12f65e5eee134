// Texture video target; see TextureVideoTarget.h.
#include "engine/media/video/TextureVideoTarget.h"

#include <cstring>

namespace TarnEngine
{

std::vector<uint32_t> TextureVideoTarget::ReadVideoPixels(uint32_t& width, uint32_t& height)
{
    // The sizes are zeroed first, so every early return gives an empty vector with width and
    // height at 0.
    width = 0;
    height = 0;
    if (!texture)
        return {};
    uint32_t imageWidth = 0;
    uint32_t imageHeight = 0;
    texture->GetImageSize(&imageWidth, &imageHeight);
    void* bits = nullptr;
    int32_t pitch = 0;
    if (imageWidth == 0 || imageHeight == 0 || !texture->Lock(&bits, &pitch, true) || !bits)
        return {};
    std::vector<uint32_t> pixels(size_t(imageWidth) * imageHeight);
    // Rows are copied one at a time because the locked rows are pitch bytes apart, while the
    // output is packed at width × 4 bytes. For example, 100 pixels take 400 bytes per row whatever
    // the pitch is.
    for (uint32_t row = 0; row < imageHeight; ++row)
        std::memcpy(pixels.data() + size_t(row) * imageWidth,
                    static_cast<const uint8_t*>(bits) + int64_t(row) * pitch, size_t(imageWidth) * 4);
    texture->Unlock();
    width = imageWidth;
    height = imageHeight;
    return pixels;
}

void TextureVideoTarget::UploadVideoPixels(const uint32_t* pixels, uint32_t width, uint32_t height)
{
    if (!texture || !pixels)
        return;
    uint32_t imageWidth = 0;
    uint32_t imageHeight = 0;
    texture->GetImageSize(&imageWidth, &imageHeight);
    // A smaller block lands in the top-left corner, and the rest of the texture keeps its old
    // pixels.
    if (width > imageWidth || height > imageHeight)
        return;
    void* bits = nullptr;
    int32_t pitch = 0;
    if (!texture->Lock(&bits, &pitch, false) || !bits)
        return;
    // Source rows are packed width words apart, and destination rows are pitch bytes apart.
    for (uint32_t row = 0; row < height; ++row)
        std::memcpy(static_cast<uint8_t*>(bits) + int64_t(row) * pitch, pixels + size_t(row) * width,
                    size_t(width) * 4);
    texture->Unlock();
}

} // namespace TarnEngine
