// The render window as the graphics device sees it; see DeviceWindow.h.
#include "engine/runtime/DeviceWindow.h"

#include "engine/core/app/Window.h"

#include "platform/window/WindowSystem.h"

namespace TarnEngine
{

// Null whenever the window has no handle, so the window system is never asked about handle 0.
SDL_Window* DeviceWindow::GetSdlWindow()
{
    const Platform::WindowHandle handle = window.GetHandle();
    return handle ? window.GetSystem().GetSdlWindow(handle) : nullptr;
}

uintptr_t DeviceWindow::GetMonitor()
{
    const Platform::WindowHandle handle = window.GetHandle();
    const int index = handle ? window.GetSystem().GetWindowMonitor(handle) : -1;
    // A missing handle or a negative index from the system reports monitor 1; otherwise the index
    // is shifted by one, so index 0 gives 1 and index 2 gives 3.
    return index < 0 ? 1 : uintptr_t(index) + 1;
}

bool DeviceWindow::GetMonitorRect(uintptr_t monitor, DeviceRect& rect)
{
    // Undoes GetMonitor's shift: monitor 3 matches the monitor whose index is 2. If no monitor
    // matches, rect keeps its old value and the result is false.
    for (const Platform::MonitorInfo& info : window.GetSystem().GetMonitors())
        if (uintptr_t(info.index) + 1 == monitor)
        {
            rect = {info.bounds.left, info.bounds.top, info.bounds.right, info.bounds.bottom};
            return true;
        }
    return false;
}

bool DeviceWindow::GetWindowRect(DeviceRect& rect)
{
    Platform::Rect outer;
    // rect is written only when the window reports its outer rectangle.
    if (!window.GetRect(outer))
        return false;
    rect = {outer.left, outer.top, outer.right, outer.bottom};
    return true;
}

void DeviceWindow::SetClientSize(uint32_t width, uint32_t height, bool redraw)
{
    window.SetClientSize(int(width), int(height), redraw);
}

bool DeviceWindow::GetFullScreenSize(uint32_t& width, uint32_t& height)
{
    const Platform::WindowHandle handle = window.GetHandle();
    int w = 0, h = 0;
    // Both sizes are checked to be positive before the unsigned casts, so a failed or empty size
    // never reaches the caller.
    if (!handle || window.GetSystem().GetStyle(handle) != Platform::WindowStyle::FullScreen ||
        !window.GetSystem().GetClientSize(handle, w, h) || w <= 0 || h <= 0)
        return false;
    width = uint32_t(w);
    height = uint32_t(h);
    return true;
}

void DeviceWindow::Invalidate()
{
    // Without a handle there is no window to repaint, so no message is posted.
    if (window.GetHandle() == 0)
        return;
    Platform::WindowMessage paint;
    paint.kind = Platform::MessageKind::Paint;
    paint.window = window.GetHandle();
    window.GetSystem().Post(paint);
}

} // namespace TarnEngine
