// The running game's installation; see IGameHost.h.
#include "game/core/IGameHost.h"

namespace
{

IGameHost* g_installed = nullptr;

} // namespace

IGameHost* IGameHost::Get()
{
    return g_installed;
}

void IGameHost::Install(IGameHost* host)
{
    g_installed = host;
}
