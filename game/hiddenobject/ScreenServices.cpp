// The default screen services; see ScreenServices.h.
#include "game/hiddenobject/ScreenServices.h"

#include "game/media/LevelReport.h"
#include "game/spine/Core.h"

namespace
{

// Each request goes through Core. Without a Core, the profile is null, the level name is empty and
// the sound request does nothing.
class DefaultScreenServices final : public ScreenServices
{
public:
    TarnEngine::XmlNode* GetCurrentProfile() override
    {
        Core* core = Core::Get();
        return core ? core->GetProfileStore().FindCurrentProfile() : nullptr;
    }
    std::wstring GetCurrentLevelName() override
    {
        Core* core = Core::Get();
        return core ? core->GetGameMgr().GetCurrentLevelName() : std::wstring();
    }
    void PlayAmbientScene(const std::wstring& fileName) override
    {
        Core* core = Core::Get();
        if (!core)
            return;
        TarnEngine::AmbientSoundScene& ambient = core->GetSound().GetAmbient();
        // The scene plays only if it loaded.
        if (ambient.Load(fileName))
            ambient.Play();
    }
    void ReportPowerUpUsed(const std::wstring& name, const std::wstring& value) override
    {
        ::ReportPowerUpUsed(name, value);
    }
};

// Not owned; while it is null, Get returns the fallback.
ScreenServices* installed = nullptr;

} // namespace

ScreenServices& ScreenServices::Get()
{
    static DefaultScreenServices fallback;
    return installed ? *installed : fallback;
}

// Returns the previous services so the caller can put them back; installing null returns to the
// fallback.
ScreenServices* ScreenServices::Install(ScreenServices* services)
{
    ScreenServices* previous = installed;
    installed = services;
    return previous;
}
