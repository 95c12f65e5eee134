// A shown window that nothing has drawn yet, filled with its background colour
// as the system fills a window from its class's background brush. Without a
// GPU (and without a renderer chosen by the user) the frames go straight into
// the window's own surface, and so does the background: the window shows a
// plain colour from the moment it appears rather than whatever the display
// server had there, and the player sees it while the game is still loading.
// With a GPU the window is left to the renderer that will draw it, since SDL
// lets a window have its own surface or a renderer, not both.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace Platform
{

// Fills the whole window with `colorRef` (0x00BBGGRR) and shows it; false
// where the window is not drawn through its own surface or that fails.
bool PaintWindowBackground(SDL_Window* window, std::uint32_t colorRef);

} // namespace Platform
