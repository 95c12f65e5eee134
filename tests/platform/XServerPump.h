// The message pump of the tests that run the platform's SDL window system on a real X server
// (XServer.h).
#pragma once

#include "platform/window/WindowSystem.h"

#include <SDL2/SDL.h>

namespace XServerSupport
{

// Dispatches what has arrived; true when Quit came, which ends the pump undispatched. The pointer
// query is a round trip on SDL's own connection, so every event the server made before it has
// been read by then.
inline bool DispatchArrived(Platform::WindowSystem& system)
{
    SDL_GetGlobalMouseState(nullptr, nullptr);
    Platform::WindowMessage message;
    for (int i = 0; i < 100000 && system.TakeMessage(message); ++i)
    {
        if (message.kind == Platform::MessageKind::Quit)
            return true;
        system.Dispatch(message);
    }
    return false;
}

} // namespace XServerSupport
