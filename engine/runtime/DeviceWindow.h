// The render window as the graphics device sees it (IRenderWindow): where frames are shown, the
// monitor the window is on, its size, and the repaint request. The window object lives in the core,
// below the graphics layer that defines what a device asks of a window, so it cannot answer the
// device itself; the engine makes this adapter with the window and drops it with the window.
#pragma once

#include "engine/graphics/textures/IGIL.h"

namespace TarnEngine
{

class Window;

class DeviceWindow final : public IRenderWindow
{
public:
    explicit DeviceWindow(Window& window) : window(window) {}

    SDL_Window* GetSdlWindow() override;
    // Monitors are numbered from 1 so that 0 stays "none".
    uintptr_t GetMonitor() override;
    bool GetMonitorRect(uintptr_t monitor, DeviceRect& rect) override;
    bool GetWindowRect(DeviceRect& rect) override;
    void SetClientSize(uint32_t width, uint32_t height, bool redraw) override;
    // The client size while the window is full screen; false in a window.
    bool GetFullScreenSize(uint32_t& width, uint32_t& height) override;
    // Posts a paint message to the window.
    void Invalidate() override;

private:
    Window& window;
};

} // namespace TarnEngine
