// A render window's owner for tests that want the window and nothing of an engine: started, out of
// the splash screens, windowed, without a device, and consenting to close.
#pragma once

#include "engine/core/app/IWindowOwner.h"

namespace TarnEngine
{

class QuietWindowOwner : public IWindowOwner
{
public:
    void OnActivate() override {}
    void OnDeactivate() override {}
    bool IsFullscreen() const override { return false; }
    void SetFullscreen(bool) override {}
    bool IsStarted() const override { return true; }
    bool IsInSplash() const override { return false; }
    void SetSuspended(bool) override {}
    bool CanClose() override { return true; }
    bool IsDeviceReady() const override { return false; }
    bool IsWindowed() const override { return true; }
    void CheckMonitor() override {}
    void PresentAgain() override {}
};

} // namespace TarnEngine
