// Colour video with an alpha video; see TheoraAVideo.h.
#include "engine/media/video/TheoraAVideo.h"

#include "engine/core/diagnostics/Logger.h"
#include "engine/media/video/IVideoTarget.h"

namespace TarnEngine
{

// Both decoders get a null target, so they only fill their own pixel buffers. This object composes
// their frames and does the one upload.
aTheoraAVideo::aTheoraAVideo(IVideoTarget* targetIn, const std::wstring& fileName,
                             const std::wstring& alphaFileName, const Platform::CounterSource* clock)
    : colourVideo(std::make_unique<aTheoraVideo>(nullptr, fileName, false, clock)),
      alphaVideo(std::make_unique<aTheoraVideo>(nullptr, alphaFileName, false, clock)), target(targetIn)
{
    // Grey pixels, of which the first byte is the alpha value.
    alphaVideo->SetLumaOnly(true);
    // Only the colour video's end is listened to. IsActive and the width and height also come from
    // it alone.
    colourVideo->AddListener(this);
}

aTheoraAVideo::~aTheoraAVideo() = default;

bool aTheoraAVideo::Open(bool loop, float endDelay)
{
    // Clearing the flag here means an end left from an earlier run is never reported after the
    // video is opened again.
    ended = false;
    const bool colourOpen = colourVideo->Open(loop, endDelay);
    const bool alphaOpen = alphaVideo->Open(loop, endDelay);
    // Both are opened before the check, and Close closes both, so a half-opened pair is shut
    // whichever side failed.
    if (!colourOpen || !alphaOpen)
    {
        // Half a video would play without ever being shown.
        Close();
        return false;
    }
    if (colourVideo->GetWidth() != alphaVideo->GetWidth() ||
        colourVideo->GetHeight() != alphaVideo->GetHeight())
    {
        if (ILogger* logger = ILogger::Get())
            logger->Log(LogResources, __FILE__, __LINE__, L"video %s: its alpha video %s has another size",
                        colourVideo->GetFileName(), alphaVideo->GetFileName());
        Close();
        return false;
    }
    // The buffer is reallocated only when the pixel count changes. For example, 640 × 360 needs
    // 230400 words, and reopening a video of the same size keeps the buffer.
    const size_t count = size_t(colourVideo->GetWidth()) * size_t(colourVideo->GetHeight());
    if (pixels.size() != count)
        pixels.assign(count, 0);
    return true;
}

void aTheoraAVideo::Close()
{
    colourVideo->Close();
    alphaVideo->Close();
}

bool aTheoraAVideo::IsActive()
{
    return colourVideo->IsActive();
}

int aTheoraAVideo::GetWidth()
{
    return colourVideo->GetWidth();
}

int aTheoraAVideo::GetHeight()
{
    return colourVideo->GetHeight();
}

void aTheoraAVideo::SetPaused(bool pause)
{
    // While paused, Update returns at once without stepping either decoder.
    paused = pause;
    colourVideo->SetPaused(pause);
    alphaVideo->SetPaused(pause);
}

void aTheoraAVideo::OnTheoraEvent(const std::wstring& fileName)
{
    // This only records the end. The listeners are told at the end of the next Update, after that
    // frame has been composed.
    ended = true;
    endedName = fileName;
}

bool aTheoraAVideo::Update()
{
    if (paused)
        return false;
    const bool colour = colourVideo->Update();
    const bool alpha = alphaVideo->Update();
    bool composed = false;
    const std::vector<uint32_t>& colourPixels = colourVideo->GetPixels();
    const std::vector<uint32_t>& alphaPixels = alphaVideo->GetPixels();
    // Composing needs a new frame from both decoders in the same call, with buffers of the size
    // fixed by Open. Otherwise the target keeps its last picture and Update returns false.
    if (colour && alpha && colourPixels.size() == pixels.size() && alphaPixels.size() == pixels.size())
    {
        // The colour word keeps its low three bytes and takes the grey word's low byte as alpha.
        // Colour 0xFF102030 with a grey word whose low byte is 0x7F gives 0x7F102030.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = (colourPixels[i] & 0x00FFFFFFu) | (alphaPixels[i] << 24);
        if (target)
            target->UploadVideoPixels(pixels.data(), uint32_t(colourVideo->GetWidth()),
                                      uint32_t(colourVideo->GetHeight()));
        composed = true;
    }
    if (ended)
    {
        // Last: a listener may open this video again.
        ended = false;
        // The name is moved into a local and the flag is cleared before notifying, so whatever a
        // listener sets by reopening the video survives the call.
        const std::wstring name = std::move(endedName);
        listeners.NotifyTheoraListeners(name);
    }
    return composed;
}

} // namespace TarnEngine
