// JPEG pictures through the engine's own decoder. The whole file is read in one piece and decoded
// in ReadHeader; a file the decoder refuses fails here, and the recreater then tries libjpeg. The
// picture is written opaque, then a sibling 8-bit BMP may give its alpha.
#pragma once

#include "engine/graphics/textures/FastJpegDecode.h"
#include "engine/graphics/textures/ITextureLoader.h"

namespace TarnEngine
{

class FastJpegLoader : public ITextureLoader
{
public:
    explicit FastJpegLoader(const std::wstring& name) : name(name) {}
    ~FastJpegLoader() override;
    FastJpegLoader(const FastJpegLoader&) = delete;
    FastJpegLoader& operator=(const FastJpegLoader&) = delete;

    bool ReadHeader(ImageSize* size) override;
    bool Load(IResourceTexture* texture) override;
    // From the frame header (SOF), for frames that libjpeg, the fallback, takes whatever the own
    // decoder makes of them: baseline, extended or progressive Huffman coding, 8-bit samples, three
    // components sampled in whole ratios. Only the markers that may stand before it are passed over.
    bool ReadSizeOnly(ImageSize* size) override;

private:
    std::wstring name;
    FastJpegState* decoded = nullptr;
};

} // namespace TarnEngine
