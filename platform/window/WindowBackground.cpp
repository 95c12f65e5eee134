// A window's background colour through its own surface; see WindowBackground.h.
#include "platform/window/WindowBackground.h"

#include "platform/system/PageStorage.h"
#include "platform/window/RendererChoice.h"

#include <SDL.h>

namespace Platform
{

bool PaintWindowBackground(SDL_Window* window, std::uint32_t colorRef)
{
    // The same choice the raster presenter makes for a window's frames.
    if (window == nullptr || SDL_GetRenderer(window) != nullptr ||
        SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr || HasGpuDevice())
        return false;
    // The surface over the window itself, not one that SDL would draw through a renderer of its own.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || surface->pixels == nullptr)
        return false;
    // Fresh shared memory, written whole: its pages in one call rather than one trap each.
    PageStorage::Prefault(surface->pixels, size_t(surface->pitch) * size_t(surface->h));
    const Uint32 colour = SDL_MapRGB(surface->format, Uint8(colorRef & 0xFF), Uint8((colorRef >> 8) & 0xFF),
                                     Uint8((colorRef >> 16) & 0xFF));
    if (SDL_FillRect(surface, nullptr, colour) != 0)
        return false;
    return SDL_UpdateWindowSurface(window) == 0;
}

} // namespace Platform
