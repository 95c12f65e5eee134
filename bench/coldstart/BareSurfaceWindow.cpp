// The cheapest first frame SDL shows here without a GPU: a 1024x768 window
// filled through its own surface and shown with SDL_UpdateWindowSurface, the
// path the program takes when no graphics device is present. One frame, then
// it ends. The anchor of scripts/cold-start.sh.
#include <SDL.h>

#include <cstring>

int main(int, char**)
{
    // The surface straight into the window, as the program takes it without
    // a graphics device: no renderer behind the window's surface.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* window =
        SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1024, 768, SDL_WINDOW_SHOWN);
    if (!window)
        return 1;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface)
        return 1;
    // Written whole, as the program writes its frame into it.
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return 1;
    for (int y = 0; y < surface->h; ++y)
        std::memset(static_cast<Uint8*>(surface->pixels) + size_t(y) * size_t(surface->pitch), 0,
                    size_t(surface->w) * surface->format->BytesPerPixel);
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    if (SDL_UpdateWindowSurface(window) != 0)
        return 1;
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
