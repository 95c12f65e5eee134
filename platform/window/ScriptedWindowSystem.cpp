// In-memory window system for tests; see ScriptedWindowSystem.h.
#include "platform/window/ScriptedWindowSystem.h"

#include "platform/window/KeyMapping.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Platform
{
namespace
{
// Intersection area of two rectangles whose right and bottom edges are exclusive; a gap or a
// shared edge gives a negative or zero side and so 0. Example: {0,0,100,100} and {50,50,200,200}
// give 50 × 50 = 2500. The product is taken in long long.
long long overlapArea(const Rect& a, const Rect& b)
{
    const long long width = std::min(a.right, b.right) - std::max(a.left, b.left);
    const long long height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return width > 0 && height > 0 ? width * height : 0;
}

// Squared distance from a point to the nearest pixel inside the rectangle, where right and bottom
// are exclusive, so x == right is 1 away. Example: r = {0,0,1920,1080} and point (2000,500) give
// dx = 2000 - 1920 + 1 = 81, dy = 0, so 6561. A point inside gives 0.
long long distanceSquared(const Rect& r, int x, int y)
{
    const long long dx = x < r.left ? r.left - x : (x >= r.right ? x - r.right + 1 : 0);
    const long long dy = y < r.top ? r.top - y : (y >= r.bottom ? y - r.bottom + 1 : 0);
    return dx * dx + dy * dy;
}

// Only held modifiers map to a bit here. Caps Lock and Num Lock return 0 because keyEvent handles
// them as toggles, and every other key returns 0 and leaves the state alone.
std::uint16_t modifierBit(SDL_Keycode key)
{
    switch (key)
    {
    case SDLK_LSHIFT:
        return KMOD_LSHIFT;
    case SDLK_RSHIFT:
        return KMOD_RSHIFT;
    case SDLK_LCTRL:
        return KMOD_LCTRL;
    case SDLK_RCTRL:
        return KMOD_RCTRL;
    case SDLK_LALT:
        return KMOD_LALT;
    case SDLK_RALT:
        return KMOD_RALT;
    case SDLK_LGUI:
        return KMOD_LGUI;
    case SDLK_RGUI:
        return KMOD_RGUI;
    case SDLK_MODE:
        return KMOD_MODE;
    default:
        return 0;
    }
}

// SDL_BUTTON(n) shifts 1 left by n - 1, so only buttons 1 to 32 fit a Uint32. Any other number
// gives 0 and leaves the held mask unchanged. Example: button 3 gives 4.
Uint32 buttonMask(Uint8 sdlButton)
{
    return sdlButton >= 1 && sdlButton <= 32 ? SDL_BUTTON(sdlButton) : 0;
}
} // namespace

ScriptedWindowSystem::ScriptedWindowSystem()
{
    MonitorInfo monitor;
    monitor.index = 0;
    monitor.bounds = {0, 0, 1920, 1080};
    monitor.workArea = {0, 0, 1920, 1040};
    monitor.primary = true;
    monitors_.push_back(monitor);
}

ScriptedWindowSystem::~ScriptedWindowSystem() = default;

// Returns a pointer into the map. It stays valid while other windows are added, but not past
// DestroyNativeWindow for this handle.
ScriptedWindowSystem::WindowState* ScriptedWindowSystem::find(WindowHandle window)
{
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

const ScriptedWindowSystem::WindowState* ScriptedWindowSystem::find(WindowHandle window) const
{
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

const ScriptedWindowSystem::WindowState* ScriptedWindowSystem::State(WindowHandle window) const
{
    return find(window);
}

const ScriptedWindowSystem::CursorRecord* ScriptedWindowSystem::Cursor(CursorHandle cursor) const
{
    auto it = cursors_.find(cursor);
    return it == cursors_.end() ? nullptr : &it->second;
}

// Also sets the base class's tracked modifiers, so its translation and IsKeyHeld start from the
// same bits.
void ScriptedWindowSystem::SetHeldModifiers(std::uint16_t modifiers)
{
    held_ = modifiers;
    SetTrackedModifiers(modifiers);
}

// Events come out first in, first out. A window event changes the stored state only here, when it
// is read, so State() still shows the old values while the event waits.
bool ScriptedWindowSystem::PollEvent(SDL_Event& event)
{
    if (script_.empty())
        return false;
    event = script_.front();
    script_.pop_front();
    // As with SDL, a window's state has changed by the time its event is read.
    if (event.type == SDL_WINDOWEVENT)
        applyWindowEvent(event.window);
    return true;
}

void ScriptedWindowSystem::keyEvent(WindowHandle window, Uint32 type, SDL_Keycode key, SDL_Scancode scancode,
                                    bool repeat)
{
    const bool down = type == SDL_KEYDOWN;
    // A lock key flips its bit only on a first press. Release and auto-repeat leave it, so press,
    // release, press turns Caps Lock on and then off.
    if (key == SDLK_CAPSLOCK || key == SDLK_NUMLOCKCLEAR)
    {
        if (down && !repeat)
            held_ ^= key == SDLK_CAPSLOCK ? KMOD_CAPS : KMOD_NUM;
    }
    else if (std::uint16_t bit = modifierBit(key))
    {
        // Set on press and cleared on release. Repeats set a bit that is already set.
        held_ = down ? (held_ | bit) : (held_ & ~bit);
    }
    // The event is built after held_ changes, so a Shift press already carries its own
    // KMOD_LSHIFT.
    SDL_Event event{};
    event.type = type;
    event.key.windowID = window;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = held_;
    script_.push_back(event);
}

void ScriptedWindowSystem::PressKey(WindowHandle window, SDL_Keycode key, SDL_Scancode scancode, bool repeat)
{
    keyEvent(window, SDL_KEYDOWN, key, scancode, repeat);
}

void ScriptedWindowSystem::ReleaseKey(WindowHandle window, SDL_Keycode key, SDL_Scancode scancode)
{
    keyEvent(window, SDL_KEYUP, key, scancode, false);
}

// The zeroed event keeps the last byte as the terminator. Longer text is cut to the buffer size
// minus one byte.
void ScriptedWindowSystem::TypeText(WindowHandle window, const char* utf8)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = window;
    std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
    script_.push_back(event);
}

// An unknown window queues nothing. The desktop pointer is the window's position plus the client
// point. Example: window at (100,50) and x = 10, y = 20 store (110,70), while the motion event
// carries (10,20).
void ScriptedWindowSystem::MovePointer(WindowHandle window, int x, int y)
{
    const WindowState* state = find(window);
    if (state == nullptr)
        return;
    // When the pointer changes windows, the old window's leave is queued before the new window's
    // enter.
    if (pointerOver_ != window)
    {
        if (pointerOver_ != 0)
            PointerLeaves(pointerOver_);
        SendWindowEvent(window, SDL_WINDOWEVENT_ENTER);
        pointerOver_ = window;
    }
    pointerX_ = state->x + x;
    pointerY_ = state->y + y;
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = window;
    event.motion.state = buttonsHeld_;
    event.motion.x = x;
    event.motion.y = y;
    script_.push_back(event);
}

// Queues the leave event even when the pointer was not over this window; pointerOver_ is cleared
// only when it names it.
void ScriptedWindowSystem::PointerLeaves(WindowHandle window)
{
    if (pointerOver_ == window)
        pointerOver_ = 0;
    SendWindowEvent(window, SDL_WINDOWEVENT_LEAVE);
}

void ScriptedWindowSystem::buttonEvent(WindowHandle window, Uint32 type, Uint8 sdlButton)
{
    const bool down = type == SDL_MOUSEBUTTONDOWN;
    // Updated before queuing, so later motion events report the button as held.
    buttonsHeld_ = down ? (buttonsHeld_ | buttonMask(sdlButton)) : (buttonsHeld_ & ~buttonMask(sdlButton));
    SDL_Event event{};
    event.type = type;
    event.button.windowID = window;
    event.button.button = sdlButton;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    // The position is the stored desktop pointer less the window's current position. For an
    // unknown window it stays (0,0).
    if (const WindowState* state = find(window))
    {
        event.button.x = pointerX_ - state->x;
        event.button.y = pointerY_ - state->y;
    }
    script_.push_back(event);
}

void ScriptedWindowSystem::PressButton(WindowHandle window, Uint8 sdlButton)
{
    buttonEvent(window, SDL_MOUSEBUTTONDOWN, sdlButton);
}

void ScriptedWindowSystem::ReleaseButton(WindowHandle window, Uint8 sdlButton)
{
    buttonEvent(window, SDL_MOUSEBUTTONUP, sdlButton);
}

void ScriptedWindowSystem::TurnWheel(WindowHandle window, int notches)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = window;
    // Whole and precise amounts are the same, and the position is worked out as for buttons.
    event.wheel.y = notches;
    event.wheel.preciseY = static_cast<float>(notches);
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    if (const WindowState* state = find(window))
    {
        event.wheel.mouseX = pointerX_ - state->x;
        event.wheel.mouseY = pointerY_ - state->y;
    }
    script_.push_back(event);
}

void ScriptedWindowSystem::SendWindowEvent(WindowHandle window, SDL_WindowEventID id, int data1, int data2)
{
    // scriptedFocus_ changes when the event is queued, while WindowState::focused changes only
    // when it is read. setFocus depends on the queued view, so two Raise calls in a row pair their
    // lost and gained events correctly.
    if (id == SDL_WINDOWEVENT_FOCUS_GAINED)
        scriptedFocus_ = window;
    else if (id == SDL_WINDOWEVENT_FOCUS_LOST && scriptedFocus_ == window)
        scriptedFocus_ = 0;
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window;
    event.window.event = static_cast<Uint8>(id);
    event.window.data1 = data1;
    event.window.data2 = data2;
    script_.push_back(event);
}

void ScriptedWindowSystem::applyWindowEvent(const SDL_WindowEvent& event)
{
    // Events for a window destroyed after they were queued are dropped here.
    WindowState* state = find(event.windowID);
    if (state == nullptr)
        return;
    switch (event.event)
    {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // Gaining focus clears the flag on every other window, so at most one window is focused
        // after a gain.
        for (auto& [handle, other] : windows_)
            other.focused = handle == event.windowID;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        state->focused = false;
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        state->minimised = true;
        break;
    case SDL_WINDOWEVENT_RESTORED:
        state->minimised = false;
        break;
    case SDL_WINDOWEVENT_SHOWN:
        state->shown = true;
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        state->shown = false;
        break;
    // Enter, leave, move and resize events change no stored state; position and size change only
    // through the setters.
    default:
        break;
    }
}

// Queues only the notice; the monitor list changes through SetMonitors.
void ScriptedWindowSystem::DisplaysChanged()
{
    SDL_Event event{};
    event.type = SDL_DISPLAYEVENT;
    event.display.event = SDL_DISPLAYEVENT_CONNECTED;
    script_.push_back(event);
}

WindowHandle ScriptedWindowSystem::NewWindow(const std::wstring& title, int clientWidth, int clientHeight,
                                             WindowStyle style)
{
    // Returns 0 for failure; handles start at 1 and are never reused.
    if (creationFails_ || clientWidth <= 0 || clientHeight <= 0)
        return 0;
    const WindowHandle handle = nextWindow_++;
    WindowState state;
    state.title = title;
    state.width = clientWidth;
    state.height = clientHeight;
    state.windowedClient = {0, 0, clientWidth, clientHeight};
    windows_[handle] = state;
    // Full screen goes through SetStyle so windowedClient keeps the requested size. Example:
    // 800×600 on the default monitor becomes 1920×1080 at (0,0), with windowedClient
    // {0,0,800,600}. If no monitor is found, the window stays bordered.
    if (style == WindowStyle::FullScreen)
        SetStyle(handle, style);
    return handle;
}

void ScriptedWindowSystem::DestroyNativeWindow(WindowHandle window)
{
    // Events already queued for this window stay in the script and are ignored when read.
    windows_.erase(window);
    if (scriptedFocus_ == window)
        scriptedFocus_ = 0;
    if (pointerOver_ == window)
        pointerOver_ = 0;
}

std::vector<WindowHandle> ScriptedWindowSystem::Windows() const
{
    // In ascending handle order, which is the order of creation.
    std::vector<WindowHandle> list;
    for (const auto& [handle, state] : windows_)
        list.push_back(handle);
    return list;
}

bool ScriptedWindowSystem::SetTitle(WindowHandle window, const std::wstring& title)
{
    WindowState* state = find(window);
    if (state == nullptr)
        return false;
    state->title = title;
    return true;
}

bool ScriptedWindowSystem::SetIcon(WindowHandle window, const PictureView& picture)
{
    WindowState* state = find(window);
    if (state == nullptr || picture.width <= 0 || picture.height <= 0 || picture.rgba == nullptr)
        return false;
    state->iconWidth = picture.width;
    state->iconHeight = picture.height;
    return true;
}

bool ScriptedWindowSystem::GetClientSize(WindowHandle window, int& width, int& height) const
{
    const WindowState* state = find(window);
    if (state == nullptr)
        return false;
    width = state->width;
    height = state->height;
    return true;
}

bool ScriptedWindowSystem::SetClientSize(WindowHandle window, int width, int height)
{
    WindowState* state = find(window);
    if (state == nullptr || width <= 0 || height <= 0)
        return false;
    // The stored windowed rectangle always takes the size. In full screen the live size changes
    // only when the window returns to bordered.
    state->windowedClient.right = state->windowedClient.left + width;
    state->windowedClient.bottom = state->windowedClient.top + height;
    if (state->style == WindowStyle::Bordered)
    {
        state->width = width;
        state->height = height;
    }
    return true;
}

bool ScriptedWindowSystem::GetClientPosition(WindowHandle window, int& x, int& y) const
{
    const WindowState* state = find(window);
    if (state == nullptr)
        return false;
    x = state->x;
    y = state->y;
    return true;
}

bool ScriptedWindowSystem::SetClientPosition(WindowHandle window, int x, int y)
{
    WindowState* state = find(window);
    if (state == nullptr)
        return false;
    // Keeps the windowed size and moves only its corner.
    const int width = state->windowedClient.Width();
    const int height = state->windowedClient.Height();
    state->windowedClient = {x, y, x + width, y + height};
    if (state->style == WindowStyle::Bordered)
    {
        state->x = x;
        state->y = y;
    }
    return true;
}

bool ScriptedWindowSystem::GetBorders(WindowHandle window, Borders& borders) const
{
    const WindowState* state = find(window);
    if (state == nullptr)
        return false;
    // A full-screen window reports zero borders. Bordered ones report decoration_, which defaults
    // to left 4, top 30, right 4, bottom 4.
    borders = state->style == WindowStyle::Bordered ? decoration_ : Borders{};
    return true;
}

WindowStyle ScriptedWindowSystem::GetStyle(WindowHandle window) const
{
    const WindowState* state = find(window);
    return state == nullptr ? WindowStyle::Bordered : state->style;
}

bool ScriptedWindowSystem::SetStyle(WindowHandle window, WindowStyle style)
{
    WindowState* state = find(window);
    if (state == nullptr)
        return false;
    // Returning early keeps a second full-screen request from overwriting windowedClient with the
    // display's rectangle.
    if (state->style == style)
        return true;
    if (style == WindowStyle::FullScreen)
    {
        // The monitor is picked from where the window is before it moves. A result of -1 matches
        // no monitor, so the call fails and the style stays unchanged.
        const int monitor = GetWindowMonitor(window);
        auto it = std::find_if(monitors_.begin(), monitors_.end(),
                               [monitor](const MonitorInfo& m) { return m.index == monitor; });
        if (it == monitors_.end())
            return false;
        // Saved even when the change is refused, so leaving full screen gives back the same
        // rectangle.
        state->windowedClient = {state->x, state->y, state->x + state->width, state->y + state->height};
        // A refused change (no window manager, or one that keeps the size) leaves the window
        // where and as large as it was.
        if (!fullScreenRefused_)
        {
            state->x = it->bounds.left;
            state->y = it->bounds.top;
            state->width = it->bounds.Width();
            state->height = it->bounds.Height();
        }
    }
    else
    {
        // Restores the windowed rectangle, including any size or position set while the window was
        // full screen.
        state->x = state->windowedClient.left;
        state->y = state->windowedClient.top;
        state->width = state->windowedClient.Width();
        state->height = state->windowedClient.Height();
    }
    state->style = style;
    return true;
}

bool ScriptedWindowSystem::SetBackground(WindowHandle window, std::uint32_t colorRef)
{
    WindowState* state = find(window);
    if (state == nullptr)
        return false;
    state->background = colorRef;
    return true;
}

bool ScriptedWindowSystem::Show(WindowHandle window)
{
    WindowState* state = find(window);
    if (state == nullptr)
        return false;
    // Recorded only on the first show; later backgrounds do not change it.
    if (!state->shownBefore)
        state->backgroundWhenFirstShown = state->background;
    state->shownBefore = true;
    // Changes state directly and queues no SHOWN event.
    state->shown = true;
    return true;
}

bool ScriptedWindowSystem::Hide(WindowHandle window)
{
    WindowState* state = find(window);
    if (state == nullptr)
        return false;
    state->shown = false;
    return true;
}

void ScriptedWindowSystem::setFocus(WindowHandle window)
{
    // Does nothing when the window already has the scripted focus. Otherwise the old window's
    // focus-lost is queued before the new window's focus-gained.
    if (scriptedFocus_ == window)
        return;
    if (scriptedFocus_ != 0)
        SendWindowEvent(scriptedFocus_, SDL_WINDOWEVENT_FOCUS_LOST);
    SendWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
}

bool ScriptedWindowSystem::Raise(WindowHandle window)
{
    if (find(window) == nullptr)
        return false;
    setFocus(window);
    return true;
}

bool ScriptedWindowSystem::Minimise(WindowHandle window)
{
    if (find(window) == nullptr)
        return false;
    // The minimise event is queued before focus-lost. Both change state only when read.
    SendWindowEvent(window, SDL_WINDOWEVENT_MINIMIZED);
    if (scriptedFocus_ == window)
        SendWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
    return true;
}

bool ScriptedWindowSystem::Restore(WindowHandle window)
{
    if (find(window) == nullptr)
        return false;
    SendWindowEvent(window, SDL_WINDOWEVENT_RESTORED);
    return true;
}

bool ScriptedWindowSystem::IsShown(WindowHandle window) const
{
    const WindowState* state = find(window);
    return state != nullptr && state->shown;
}

bool ScriptedWindowSystem::IsMinimised(WindowHandle window) const
{
    const WindowState* state = find(window);
    return state != nullptr && state->minimised;
}

bool ScriptedWindowSystem::HasFocus(WindowHandle window) const
{
    const WindowState* state = find(window);
    return state != nullptr && state->focused;
}

int ScriptedWindowSystem::GetWindowMonitor(WindowHandle window) const
{
    Rect outer;
    // A window that GetOuterRect cannot measure, or an empty monitor list, gives -1.
    if (monitors_.empty() || !GetOuterRect(window, outer))
        return -1;
    // Most overlap wins; a window on no display belongs to the nearest.
    const MonitorInfo* best = nullptr;
    long long bestArea = 0;
    for (const MonitorInfo& m : monitors_)
    {
        const long long area = overlapArea(outer, m.bounds);
        // The comparison is strict, so a tie goes to the earlier monitor in the list.
        if (area > bestArea)
        {
            bestArea = area;
            best = &m;
        }
    }
    if (best != nullptr)
        return best->index;
    // Example: outer {2000,100,2800,700} beside a 1920-wide monitor has no overlap. Its centre
    // (2400,400) is 481 away, and that monitor wins.
    const int centreX = outer.left + outer.Width() / 2;
    const int centreY = outer.top + outer.Height() / 2;
    long long bestDistance = LLONG_MAX;
    for (const MonitorInfo& m : monitors_)
    {
        const long long distance = distanceSquared(m.bounds, centreX, centreY);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = &m;
        }
    }
    // best is set here because the list is not empty and every distance is below LLONG_MAX.
    return best->index;
}

bool ScriptedWindowSystem::GetDesktopMode(int monitor, DisplayMode& mode) const
{
    for (const MonitorInfo& m : monitors_)
    {
        if (m.index == monitor)
        {
            // The refresh rate is always reported as 60.
            mode = {m.bounds.Width(), m.bounds.Height(), 60};
            return true;
        }
    }
    return false;
}

bool ScriptedWindowSystem::GetCursorClientPosition(WindowHandle window, int& x, int& y) const
{
    const WindowState* state = find(window);
    if (state == nullptr)
        return false;
    // Worked out from the window's current position, so moving the window changes the answer
    // without any pointer event.
    x = pointerX_ - state->x;
    y = pointerY_ - state->y;
    return true;
}

bool ScriptedWindowSystem::IsKeyHeld(std::uint16_t virtualKey) const
{
    // Reads held_, which the key helpers change when they queue events, so keys still waiting in
    // the script already count.
    return ModifiersHoldKey(held_, virtualKey);
}

bool ScriptedWindowSystem::IsCapsLockOn() const
{
    return (held_ & KMOD_CAPS) != 0;
}

CursorHandle ScriptedWindowSystem::NewColourCursor(const PictureView& picture, int hotX, int hotY)
{
    // The hotspot must lie inside the picture. Only the size and hotspot are recorded, not the
    // pixels.
    if (picture.width <= 0 || picture.height <= 0 || picture.rgba == nullptr || hotX < 0 || hotY < 0 ||
        hotX >= picture.width || hotY >= picture.height)
        return 0;
    const CursorHandle handle = nextCursor_++;
    cursors_[handle] = {picture.width, picture.height, hotX, hotY};
    return handle;
}

void ScriptedWindowSystem::DestroyCursor(CursorHandle cursor)
{
    // An unknown handle does nothing. Destroying the current cursor falls back to the arrow.
    if (cursors_.erase(cursor) != 0 && currentCursor_ == cursor)
        currentCursor_ = ArrowCursor;
}

bool ScriptedWindowSystem::SetCursor(CursorHandle cursor)
{
    // The arrow is always accepted. An unknown handle returns false and keeps the current cursor.
    if (cursor != ArrowCursor && cursors_.count(cursor) == 0)
        return false;
    currentCursor_ = cursor;
    return true;
}

void ScriptedWindowSystem::ShowMessageBox(WindowHandle owner, const std::wstring& caption,
                                          const std::wstring& text)
{
    // Recorded and returned at once, without blocking, so a test can read it through MessageBoxes.
    boxes_.push_back({owner, caption, text});
}
} // namespace Platform
