// The console's view; see ConsoleView.h.
#include "engine/scene/ui/ConsoleView.h"

#include <algorithm>
#include <vector>

#include "engine/graphics/canvas/IRenderCanvas.h"
#include "engine/scene/ui/ConsoleOverlayPrintBuffer.h"

namespace TarnEngine
{

ConsoleView::ConsoleView(IConsoleDisplay& display) : display(display)
{
    // The "Log" page goes in first with an invalid handle, so it is page 1 and draws into the
    // console's own instance.
    overlays.push_back({&ConsoleOverlayPrintBuffer::Get(), InstanceHandle{}});
}

bool ConsoleView::AddOverlay(IConsoleOverlay* overlay, const InstanceHandle& instance)
{
    if (!overlay)
        return false;
    // No duplicate check: a page's number is its 1-based position, and that number is what its tab
    // carries in its hit tag.
    overlays.push_back({overlay, instance});
    return true;
}

bool ConsoleView::IsOverlayShown() const
{
    return overlayInstance.IsValid() && display.IsInstanceVisible(overlayInstance);
}

void ConsoleView::ShowOverlay(bool show)
{
    if (!overlayInstance.IsValid())
        return;
    // The old page is told before the number changes, because deselectOverlay finds it through
    // selectedOverlay; hiding selects 0, so the following selectOverlay does nothing.
    deselectOverlay();
    selectedOverlay = show ? 1 : 0;
    display.SetInstanceVisible(overlayInstance, show);
    selectOverlay();
}

void ConsoleView::PrintOverlay(const DeviceRect& area)
{
    if (!IsOverlayShown())
        return;
    IRenderCanvas* canvas = display.GetInstanceCanvas(overlayInstance, true);
    if (!canvas)
        return;
    // The hit areas must outlive the frame: presses come between frames.
    canvas->SetClearOnRender(false);
    canvas->Clear();
    DeviceRect page = area;
    // Clamped so an area shorter than the bar gives an empty page: top 100, bottom 110 gives
    // page.top 110, not 116.
    page.top = std::min(area.bottom, area.top + TabBarHeight);
    // 0 means no page, and anything past the list is ignored rather than indexed.
    if (selectedOverlay >= 1 && selectedOverlay <= overlays.size())
    {
        // Copied: the page may add pages while it draws. A page without an instance of its own (the
        // "Log" page) draws into the console's.
        const OverlayEntry entry = overlays[selectedOverlay - 1];
        entry.overlay->Print(display, entry.instance.IsValid() ? entry.instance : overlayInstance, page);
    }
    // Asked again: the page may have taken the instance away.
    if (IRenderCanvas* bar = display.GetInstanceCanvas(overlayInstance, false))
        drawTabBar(*bar, area);
}

void ConsoleView::drawTabBar(IRenderCanvas& canvas, const DeviceRect& area) const
{
    const float top = static_cast<float>(area.top);
    const float bottom = static_cast<float>(area.top + TabBarHeight);
    const float middle = (top + bottom) * 0.5f;
    // Laid out left to right as back arrow, tabs, forward arrow, with TabGap before each; the
    // lambda and the loop both advance x.
    float x = static_cast<float>(area.left + TabGap);
    const auto arrow = [&](bool forward)
    {
        const float left = x;
        const float right = x + static_cast<float>(ArrowWidth);
        canvas.DrawRect(SpritePoint{left, top}, SpritePoint{right, bottom}, TabColour, true);
        // The triangle sits 4 units inside the arrow's box, pointing right for forward and left
        // for back.
        const float tip = forward ? right - 4.0f : left + 4.0f;
        const float back = forward ? left + 4.0f : right - 4.0f;
        canvas.DrawTriangle(SpritePoint{back, top + 3.0f}, SpritePoint{tip, middle},
                            SpritePoint{back, bottom - 3.0f}, TabTextColour, true);
        HitTag tag;
        tag.words[0] = ArrowArea;
        // words[2] opens the tag's second pair: 1 for forward, 0 for back, as HandleMousePress
        // tests it.
        tag.words[2] = forward ? 1 : 0;
        canvas.AddHitRect(SpritePoint{left, top}, SpritePoint{right, bottom}, tag);
        x = right + static_cast<float>(TabGap);
    };
    arrow(false);
    // A copy is walked, so pages added during the walk neither move the entries read here nor get
    // a tab this frame.
    const std::vector<OverlayEntry> pages = overlays;
    for (size_t i = 0; i < pages.size(); ++i)
    {
        const std::wstring name = pages[i].overlay->GetName();
        // Without a font the width is guessed from the length, so the tab can still be clicked.
        int32_t width = static_cast<int32_t>(std::min<size_t>(name.size(), 64)) * 6;
        int32_t height = 0;
        canvas.MeasurePlainTextLine(width, height, TabTextSize, name);
        width = std::clamp(width, 0, 512);
        const float left = x;
        // Name width plus padding on both sides: 18 + 2 * 6 gives a tab 30 wide.
        const float right = x + static_cast<float>(width + 2 * TabPadding);
        // Page numbers are 1-based, so tab i is page i + 1.
        const bool selected = selectedOverlay == i + 1;
        canvas.DrawRect(SpritePoint{left, top}, SpritePoint{right, bottom},
                        selected ? SelectedTabColour : TabColour, true);
        canvas.DrawPlainTextLine(SpritePoint{left + static_cast<float>(TabPadding), top + 2.0f}, TabTextSize,
                                 TabTextColour, name);
        HitTag tag;
        tag.words[0] = TabArea;
        tag.words[2] = static_cast<uint32_t>(i + 1);
        canvas.AddHitRect(SpritePoint{left, top}, SpritePoint{right, bottom}, tag);
        x = right + static_cast<float>(TabGap);
    }
    arrow(true);
}

void ConsoleView::deselectOverlay()
{
    if (selectedOverlay < 1 || selectedOverlay > overlays.size())
        return;
    // Copied: the page may add pages while it is told.
    const OverlayEntry entry = overlays[selectedOverlay - 1];
    // Only a page's own instance is hidden; the console's instance is left to ShowOverlay. The
    // page is told even when it has no instance.
    if (entry.instance.IsValid())
        display.SetInstanceVisible(entry.instance, false);
    entry.overlay->OnDeactivate(display, entry.instance);
}

void ConsoleView::selectOverlay()
{
    if (selectedOverlay < 1 || selectedOverlay > overlays.size())
        return;
    const OverlayEntry entry = overlays[selectedOverlay - 1];
    // A page without its own instance is neither shown nor told here, unlike in deselectOverlay.
    if (!entry.instance.IsValid())
        return;
    display.SetInstanceVisible(entry.instance, true);
    entry.overlay->OnActivate(display, entry.instance);
}

bool ConsoleView::HandleMousePress(int button, uint32_t keyFlags, int extra)
{
    int32_t x = 0;
    int32_t y = 0;
    display.GetPointerPosition(x, y);
    uint32_t area[2] = {0, 0};
    uint32_t value[2] = {0, 0};
    IRenderCanvas* canvas = display.GetInstanceCanvas(overlayInstance, true);
    // A missing canvas counts as a miss.
    const bool hit =
        canvas && canvas->HitTest(SpritePoint{static_cast<float>(x), static_cast<float>(y)}, area, value);
    const uint32_t count = static_cast<uint32_t>(overlays.size());
    if (!hit)
    {
        // With no page selected, a miss is not used and the press goes on.
        if (selectedOverlay < 1 || selectedOverlay > count)
            return false;
        const OverlayEntry entry = overlays[selectedOverlay - 1];
        return entry.overlay->OnMousePress(display, entry.instance, button, keyFlags, extra);
    }
    if (area[0] == TabArea && area[1] == 0)
    {
        deselectOverlay();
        // A tab for a page that is not there selects none.
        selectedOverlay = value[0] <= count ? value[0] : 0;
        selectOverlay();
    }
    else if (area[0] == ArrowArea && area[1] == 0)
    {
        deselectOverlay();
        if (value[0] != 0 || value[1] != 0)
            selectedOverlay = selectedOverlay >= count ? 0 : selectedOverlay + 1;
        else
            selectedOverlay = selectedOverlay == 0 || selectedOverlay > count ? count : selectedOverlay - 1;
        selectOverlay();
    }
    // Any hit on the console's canvas is taken, even one whose tag matches neither a tab nor an
    // arrow.
    return true;
}

} // namespace TarnEngine
