// The game around a modal window of the library; see ModalWindow.h.
#include "game/social/ModalWindow.h"

#include "engine/core/app/Window.h"
#include "engine/graphics/textures/IGIL.h"
#include "engine/runtime/EngineManager.h"
#include "platform/system/CloseSignals.h"
#include "platform/window/ModalCloseWatch.h"
#include "platform/window/WindowSystem.h"

#include <SDL2/SDL_syswm.h>

using namespace TarnEngine;

namespace
{

// The engine's render device; null when no engine runs.
IGIL* device()
{
    EngineManager* engine = EngineManager::Get();
    return engine ? engine->GetDevice() : nullptr;
}

// The SDL window behind the engine's game window; null when the engine, its window system or its
// window is missing.
SDL_Window* gameWindow()
{
    EngineManager* engine = EngineManager::Get();
    Platform::WindowSystem* windows = engine ? engine->GetWindowSystem() : nullptr;
    TarnEngine::Window* window = engine ? engine->GetWindow() : nullptr;
    return windows && window ? windows->GetSdlWindow(window->GetHandle()) : nullptr;
}

class PlatformCloseWatch final : public ModalCloseWatch
{
public:
    // The predicate lets the platform watch count a close signal as a close request alongside the
    // window manager's close; the window may be null when gameWindow finds none.
    explicit PlatformCloseWatch(SDL_Window* window)
        : watch(window, [] { return Platform::CloseSignalReceived(); })
    {
    }
    bool Fired() const override { return watch.Fired(); }

private:
    Platform::ModalCloseWatch watch;
};

} // namespace

// ---- ModalWindowContext: the running engine and the platform.

bool ModalWindowContext::IsFullscreen()
{
    // Without an engine this reports windowed, so a DisplayHold changes nothing.
    EngineManager* engine = EngineManager::Get();
    return engine && engine->IsFullscreen();
}

void ModalWindowContext::SetFullscreen(bool full)
{
    if (EngineManager* engine = EngineManager::Get())
        engine->SetFullscreen(full);
}

bool ModalWindowContext::DisplayStillFullscreen()
{
    // Only a created device that is not windowed counts; without a device this is false and no
    // device hold is taken.
    IGIL* gil = device();
    return gil && gil->IsCreated() && !gil->IsWindowed();
}

void ModalWindowContext::HoldDeviceWindowed(bool hold)
{
    IGIL* gil = device();
    if (!gil)
        return;
    // While the window is up the device is lost to the game; afterwards it takes the screen back.
    if (hold)
    {
        gil->SetFullscreen(false);
        gil->SetLost(false);
    }
    else
    {
        // Marked lost before going full screen again, the reverse of the hold's two steps.
        gil->SetLost(true);
        gil->SetFullscreen(true);
    }
}

void* ModalWindowContext::OwnerWindow()
{
    SDL_Window* sdl = gameWindow();
    if (!sdl)
        return nullptr;
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the caller's SDL version filled in before the call.
    SDL_VERSION(&info.version);
    // Only X11 gives an id; on any other video subsystem, or when the query fails, the window
    // opens without an owner.
    if (SDL_GetWindowWMInfo(sdl, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    // The X11 window id carried in a pointer-sized value.
    return reinterpret_cast<void*>(uintptr_t(info.info.x11.window));
}

bool ModalWindowContext::CloseRequested()
{
    return Platform::CloseSignalReceived();
}

std::unique_ptr<ModalCloseWatch> ModalWindowContext::WatchForClose()
{
    // Built on each call, so each modal window gets its own watch; a missing game window still
    // makes one.
    return std::make_unique<PlatformCloseWatch>(gameWindow());
}

void ModalWindowContext::TakeFocusBack()
{
    if (SDL_Window* sdl = gameWindow())
    {
        SDL_RaiseWindow(sdl);
        SDL_SetWindowInputFocus(sdl);
    }
}

// ---- ModalWindow.

ModalWindow::ModalWindow(std::unique_ptr<ModalWindowContext> givenContext) : context(std::move(givenContext))
{
    // A null context, the default argument, takes the one that reaches the running engine.
    if (!context)
        context = std::make_unique<ModalWindowContext>();
}

ModalWindow::DisplayHold::DisplayHold(ModalWindowContext& context) : context(context)
{
    // A windowed game gives a hold that does nothing: neither flag is set, so the destructor does
    // nothing either.
    wasFullscreen = context.IsFullscreen();
    if (!wasFullscreen)
        return;
    context.SetFullscreen(false);
    // Example: the engine leaves full screen but the device still reports not windowed; then the
    // device itself is held windowed and deviceHeld marks it for giving back.
    if (context.DisplayStillFullscreen())
    {
        context.HoldDeviceWindowed(true);
        deviceHeld = true;
    }
}

ModalWindow::DisplayHold::~DisplayHold()
{
    // Undone in reverse order: the device given back before the engine returns to full screen.
    if (deviceHeld)
        context.HoldDeviceWindowed(false);
    if (wasFullscreen)
        context.SetFullscreen(true);
}

ModalWindow::Shown ModalWindow::Run(const Opener& open)
{
    Shown shown;
    // The frame loop that closes the program in order does not run beside a modal window.
    if (context->CloseRequested())
    {
        shown.programClosing = true;
        return shown;
    }
    // open gets null as owner when the game window has no X11 id.
    linkwell::IBrowserWindow* window = open(context->OwnerWindow());
    // A window that was not made leaves both flags false and lastAddress empty.
    if (!window)
        return shown;
    linkwell::FBString last;
    {
        const std::unique_ptr<ModalCloseWatch> watch = context->WatchForClose();
        window->Show(&last);
        // Read while the watch still exists; the watch's scope ends before the window is
        // destroyed.
        shown.endedByCloseRequest = watch && watch->Fired();
    }
    window->Destroy(linkwell::kDestroyFree);
    // After Destroy, so the game window is raised only once the modal window has gone.
    context->TakeFocusBack();
    // A null text from the window becomes an empty address.
    shown.lastAddress = last.Text() ? last.Text() : "";
    return shown;
}
