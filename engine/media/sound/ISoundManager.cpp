// Sound service base; see ISoundManager.h.
#include "engine/media/sound/ISoundManager.h"

#include "engine/core/diagnostics/Console.h"
#include "engine/media/sound/SoundFader.h"

namespace TarnEngine
{

namespace
{
// The manager last constructed is the one published for Get. Only the destructor of that same
// manager clears it, so it stays null until a manager is built.
ISoundManager* g_soundManager = nullptr;
}

ISoundManager::ISoundManager()
{
    g_soundManager = this;
    if (Console* console = GetMainConsole())
    {
        // Each console function name comes with its parameter count. Only the names the console
        // accepted are kept, so the destructor unregisters just those.
        const std::pair<const wchar_t*, int32_t> commands[] = {
            {L"audio.SetGroupVolume", 2}, {L"audio.getclassvolume", 1},      {L"audio.playsound", 1},
            {L"audio.setenabled", 1},     {L"audio.setoutputlogenabled", 1},
        };
        for (const auto& [name, parameters] : commands)
            if (console->RegisterFunction(name, this, parameters))
                registeredCommands.push_back(name);
    }
}

ISoundManager::~ISoundManager()
{
    // The console usually goes first; when it is still there it must not call a manager that is gone.
    if (Console* console = GetMainConsole())
        for (const std::wstring& name : registeredCommands)
            console->UnregisterFunction(name);
    // When an older manager is destroyed after a newer one was built, this check keeps the newer
    // one published.
    if (g_soundManager == this)
        g_soundManager = nullptr;
}

ISoundManager* ISoundManager::Get()
{
    return g_soundManager;
}

void ISoundManager::FadeInSound(const std::wstring& name, float duration, float from, float to, bool rewind)
{
    if (fader)
        fader->FadeInByName(name, duration, from, to, rewind);
}

void ISoundManager::FadeSound(const std::wstring& name, float duration, float from, float to)
{
    // Both fades go by name through the fader. This one uses FadeOutByName, so the sound stops
    // once the ramp ends.
    if (fader)
        fader->FadeOutByName(name, duration, from, to);
}

} // namespace TarnEngine
