// The console as the player sees it over the game: its overlay pages (the built-in "Log" page and
// any others added), the console's own display instance with a bar of tabs and arrows along its top
// whose hit areas choose the page, showing and hiding it, and the mouse presses while it is shown.
// The console itself (the command registry and the printed lines) lives in the core; the user
// interface owns one view of its console, and the console key shows and hides it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/base/InstanceHandle.h"
#include "engine/scene/ui/IConsoleOverlay.h"

namespace TarnEngine
{

class IRenderCanvas;

class ConsoleView
{
public:
    // Hit-area tags of the console's canvas: the first pair of a tab is (TabArea, 0) with the
    // page's 1-based number first in the second pair; an arrow is (ArrowArea, 0) with a second pair
    // of (0, 0) for back and anything else for forward.
    static constexpr uint32_t TabArea = 1;
    static constexpr uint32_t ArrowArea = 2;

    // The bar of tabs and arrows.
    static constexpr int32_t TabBarHeight = 16;
    static constexpr int32_t ArrowWidth = 16;
    static constexpr int32_t TabPadding = 6; // on either side of a tab's name
    static constexpr int32_t TabGap = 2;
    static constexpr uint32_t TabTextSize = 10;
    static constexpr uint32_t TabColour = 0xC0303030;
    static constexpr uint32_t SelectedTabColour = 0xE0405080;
    static constexpr uint32_t TabTextColour = 0xFFFFFFFF;

    struct OverlayEntry
    {
        IConsoleOverlay* overlay = nullptr; // not owned
        InstanceHandle instance;            // the page's own display instance
    };

    // Starts with the "Log" page.
    explicit ConsoleView(IConsoleDisplay& display);
    ConsoleView(const ConsoleView&) = delete;
    ConsoleView& operator=(const ConsoleView&) = delete;

    // Entry 1 is the "Log" page, with no instance of its own. The view does not own the pages; a
    // null page is refused.
    bool AddOverlay(IConsoleOverlay* overlay, const InstanceHandle& instance);
    const std::vector<OverlayEntry>& GetOverlays() const { return overlays; }
    // 0 for none, else the 1-based number of the selected page.
    uint32_t GetSelectedOverlay() const { return selectedOverlay; }
    // The console's own display instance, whose canvas carries the tab and arrow hit areas.
    void SetOverlayInstance(const InstanceHandle& instance) { overlayInstance = instance; }
    const InstanceHandle& GetOverlayInstance() const { return overlayInstance; }

    // The console's instance is valid and visible.
    bool IsOverlayShown() const;
    // Shows the console's instance with the "Log" page selected, or hides it (and the selected
    // page's own instance) with no page selected.
    void ShowOverlay(bool show);
    // While the console is shown: the tab of every page and the two arrows as a bar of hit areas
    // along the top of `area`, and the selected page drawn below the bar, into the console's
    // instance or the page's own one. The console's canvas is redrawn from nothing each time, so
    // this runs once a frame.
    void PrintOverlay(const DeviceRect& area);
    // A mouse press while the console is shown, at the pointer position the user interface keeps;
    // true when the console used it (it then goes no further).
    bool HandleMousePress(int button, uint32_t keyFlags, int extra);

private:
    void drawTabBar(IRenderCanvas& canvas, const DeviceRect& area) const;
    void deselectOverlay();
    void selectOverlay();

    IConsoleDisplay& display;
    std::vector<OverlayEntry> overlays;
    uint32_t selectedOverlay = 0;
    InstanceHandle overlayInstance;
};

} // namespace TarnEngine
