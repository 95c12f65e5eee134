// The blurred copy of the hidden-object scene: the board is rendered into a render target the size
// of the screen's image "blur", and the target's pixels are blurred on the processor with the disc
// blur of the graphics layer (DiscBlur.h) into the image's texture. The screen shows it behind the
// pause menu and, when a level turns the blurer on, all the time with a hole cut around a mask.
#pragma once

#include "engine/core/base/InstanceHandle.h"
#include "engine/core/base/RefPtr.h"

#include <cstdint>

namespace TarnEngine
{
class IRenderTarget;
class Instance_Base;
class Instance_Image;
} // namespace TarnEngine

namespace SceneBlur
{

// The logical screen the board is drawn for.
constexpr float ScreenWidth = 1024.0f;
constexpr float ScreenHeight = 768.0f;
// Scale x so that the instance is `width` wide; an instance of width 0 is left alone.
void FitWidth(TarnEngine::Instance_Base* instance, float width);
// FitWidth, then scale y so that it is `height` high; height 0 is left alone too.
void FitSize(TarnEngine::Instance_Base* instance, float width, float height);

// Renders the board into the target (made on first use at the image's pixel size and kept) scaled
// from the 1024 x 768 screen, makes it the image's texture, lays the image over the board and blurs
// its pixels. False when any step cannot be done (no renderer, an image of size 0, a refused
// target, a failed render); nothing is changed then.
bool Capture(const TarnEngine::InstanceHandle& board, TarnEngine::Instance_Image* image,
             TarnEngine::RefPtr<TarnEngine::IRenderTarget>& target, int radius);

} // namespace SceneBlur
