// The pages through which the console is shown. An overlay draws into the canvas of a display
// instance and may take mouse presses and keys while it is the selected page; the console's view
// (ConsoleView) keeps a list of them and switches between them when its tab and arrow hit areas are
// clicked. What the view and its pages need of display instances reaches them through
// IConsoleDisplay, which the user interface implements.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/base/InstanceHandle.h"

namespace TarnEngine
{

class Console;
class IRenderCanvas;
struct DeviceRect;

// What the console's view and its pages need of the user interface.
class IConsoleDisplay
{
public:
    virtual ~IConsoleDisplay() = default;
    virtual Console* GetConsole() const = 0;
    // The canvas of a display instance, made when it has none and `create` is set; null for a
    // handle that is no longer valid.
    virtual IRenderCanvas* GetInstanceCanvas(const InstanceHandle& instance, bool create) = 0;
    virtual bool IsInstanceVisible(const InstanceHandle& instance) const = 0;
    virtual void SetInstanceVisible(const InstanceHandle& instance, bool visible) = 0;
    // The pointer position the user interface keeps, in its own coordinates.
    virtual void GetPointerPosition(int32_t& x, int32_t& y) const = 0;
};

class IConsoleOverlay
{
public:
    virtual ~IConsoleOverlay() = default;
    // The page's title.
    virtual std::wstring GetName() const = 0;
    // Draws the page into the instance's canvas, within the rectangle.
    virtual void Print(IConsoleDisplay& display, const InstanceHandle& instance, const DeviceRect& rect) = 0;
    // A press while the page is selected and outside the console's own hit areas; true when used.
    virtual bool OnMousePress(IConsoleDisplay&, const InstanceHandle&, int /*button*/, uint32_t /*keyFlags*/,
                              int /*extra*/)
    {
        return false;
    }
    virtual bool OnKey(IConsoleDisplay&, const InstanceHandle&, uint32_t /*key*/) { return false; }
    // The page has become, or stopped being, the selected one.
    virtual void OnActivate(IConsoleDisplay&, const InstanceHandle&) {}
    virtual void OnDeactivate(IConsoleDisplay&, const InstanceHandle&) {}
};

} // namespace TarnEngine
