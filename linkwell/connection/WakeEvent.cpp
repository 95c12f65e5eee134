// Auto-reset wake of the worker (see WakeEvent.h).
#include "linkwell/connection/WakeEvent.h"

namespace linkwell
{

void WakeEvent::Signal()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        signalled_ = true;
    }
    // Notified after the lock is released, so the woken waiter need not block on it.
    changed_.notify_one();
}

void WakeEvent::Wait()
{
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return signalled_; });
    // Clearing the flag under the lock uses up the signal, so only this one wait gets through.
    signalled_ = false;
}

bool WakeEvent::WaitFor(std::chrono::milliseconds time)
{
    std::unique_lock<std::mutex> hold(lock_);
    if (!changed_.wait_for(hold, time, [this] { return signalled_; }))
    {
        // On timeout the flag is left unchanged.
        return false;
    }
    signalled_ = false;
    return true;
}

} // namespace linkwell
