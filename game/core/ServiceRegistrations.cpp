// The services' registrations; see ServiceRegistrations.h.
#include "game/core/ServiceRegistrations.h"

#include "game/core/LoadingShield.h"
#include "game/core/PlayerState.h"
#include "game/media/LevelReport.h"
#include "game/media/MovingPerspective.h"
#include "game/media/SoundMgr.h"

void RegisterServices()
{
    RegisterPlayerStateScriptClass();
    RegisterLoadingShieldClass();
    RegisterSoundScriptClass();
    MovingPerspective::StaticClass();

    // The four calls above run on every call; this flag lets the perspective classes and
    // level-report functions register on the first call only.
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterPerspectiveClasses();
    RegisterLevelReportFunctions();
}
