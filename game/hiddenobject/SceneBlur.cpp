// The scene blur's capture; see SceneBlur.h.
#include "game/hiddenobject/SceneBlur.h"

#include "engine/core/base/Matrix.h"
#include "engine/graphics/device/Renderer.h"
#include "engine/graphics/filters/DiscBlur.h"
#include "engine/graphics/textures/IResourceTexture.h"
#include "engine/scene/display/image/Instance_Image.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace TarnEngine;

namespace SceneBlur
{

void FitWidth(Instance_Base* instance, float width)
{
    if (!instance)
        return;
    const float current = instance->ComputeWidth(false);
    if (!(current != 0.0f))
        return;
    instance->SetScaleX(width / current * instance->GetScaleX());
}

void FitSize(Instance_Base* instance, float width, float height)
{
    if (!instance)
        return;
    FitWidth(instance, width);
    const float current = instance->ComputeHeight(false);
    if (!(current != 0.0f))
        return;
    instance->SetScaleY(height / current * instance->GetScaleY());
}

namespace
{

// The target blurred straight into the image's texture, where it is the texture's whole top-left
// block: what making the target the image's texture and then reading, blurring and writing back
// the image's pixels gives, without the copies. The texels just past the image's right and bottom
// edges, which bilinear sampling at those edges reaches, get the target's texels there, as the
// copy of the whole target would leave them. False, nothing written, when the image lies
// otherwise in its texture or a texture cannot be locked.
bool blurTargetIntoImage(IRenderTarget& target, Instance_Image& image, uint32_t w, uint32_t h, int radius)
{
    uint32_t targetWidth = 0, targetHeight = 0;
    target.GetTextureSize(&targetWidth, &targetHeight);
    if (targetWidth < w || targetHeight < h)
        return false;
    void* bits = nullptr;
    int32_t pitch = 0;
    if (!target.Lock(&bits, &pitch, true))
        return false;
    bool blurred = false;
    if (bits && pitch >= 0 && uint64_t(pitch) >= uint64_t(targetWidth) * 4)
    {
        const auto* source = static_cast<const uint8_t*>(bits);
        image.WritePixelsInPlace(
            [&](uint8_t* pixels, int32_t imagePitch, uint32_t textureWidth, uint32_t textureHeight)
            {
                if (imagePitch < 0 ||
                    !DiscBlur::BlurInto(source, size_t(pitch), pixels, size_t(imagePitch), w, h, radius))
                    return;
                blurred = true;
                const uint32_t columns = std::min(textureWidth, targetWidth);
                const uint32_t rows = std::min(textureHeight, targetHeight);
                if (w < columns)
                    for (uint32_t y = 0; y < h; ++y)
                        std::memcpy(pixels + size_t(y) * size_t(imagePitch) + size_t(w) * 4,
                                    source + size_t(y) * size_t(pitch) + size_t(w) * 4, 4);
                if (h < rows)
                    std::memcpy(pixels + size_t(h) * size_t(imagePitch), source + size_t(h) * size_t(pitch),
                                size_t(std::min(w + 1, columns)) * 4);
            });
    }
    target.Unlock();
    return blurred;
}

} // namespace

bool Capture(const InstanceHandle& board, Instance_Image* image, RefPtr<IRenderTarget>& target, int radius)
{
    Renderer* renderer = Renderer::Get();
    Instance_Base* boardInstance = InstanceOf(board);
    if (!renderer || !image || !boardInstance || radius < 1 || radius > DiscBlur::MaxRadius)
        return false;
    uint32_t size[2] = {0, 0};
    image->GetRenderInfo(nullptr, size, nullptr, nullptr);
    if (size[0] == 0 || size[1] == 0)
        return false;
    if (!target)
        target = renderer->CreateRenderTarget(ImageSize{size[0], size[1]});
    if (!target)
        return false;
    Matrix3 matrix;
    matrix.m[0][0] = float(size[0]) / ScreenWidth;
    matrix.m[1][1] = float(size[1]) / ScreenHeight;
    if (!RenderToTarget(*renderer, target.Get(), board, &matrix))
        return false;
    if (!blurTargetIntoImage(*target, *image, size[0], size[1], radius))
    {
        // The general way, for an image that is a piece of an atlas texture.
        if (!DrawInstanceToTexture(*renderer, target.Get(), image->handle))
            return false;
        uint32_t w = 0, h = 0;
        std::vector<uint32_t> pixels = image->ReadPixels(w, h);
        if (pixels.empty() || !DiscBlur::Blur(pixels, w, h, radius) ||
            !image->UploadPixels(pixels.data(), w, h))
            return false;
    }
    image->SetPosition(boardInstance->GetX(), boardInstance->GetY());
    FitSize(image, ScreenWidth, ScreenHeight);
    return true;
}

} // namespace SceneBlur
