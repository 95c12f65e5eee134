// The game-mode registration list; see BaseGame.h.
#include "game/spine/BaseGame.h"

namespace
{

// Built on the first call, so registrations made before main still find the list constructed.
std::vector<std::pair<int32_t, std::unique_ptr<BaseGame>>>& registrations()
{
    static std::vector<std::pair<int32_t, std::unique_ptr<BaseGame>>> list;
    return list;
}

} // namespace

void RegisterGameMode(int32_t index, BaseGame* game)
{
    // A null mode is ignored; any other is owned by the list from here.
    if (game)
        registrations().emplace_back(index, std::unique_ptr<BaseGame>(game));
}

std::vector<std::pair<int32_t, std::unique_ptr<BaseGame>>> TakeGameModeRegistrations()
{
    std::vector<std::pair<int32_t, std::unique_ptr<BaseGame>>> taken;
    // The swap leaves the list empty, so a second take returns nothing.
    taken.swap(registrations());
    return taken;
}
