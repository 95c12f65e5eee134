#include "platform/system/CloseSignals.h"

#include "platform/system/Thread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <mutex>
#include <semaphore.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform
{

namespace
{

constexpr int closeSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the handler, so lock-free atomics and sem_post only.
std::atomic<int> pendingSignal{0};
std::atomic<int> firstSignal{0};
std::atomic<bool> finished{false};
std::atomic<bool> installed{false};
// The signals taken over; one ignored when the program started stays ignored.
bool caught[3] = {};
sem_t wake;
uint32_t deadlineMs = 0;
uint32_t holdLimitMs = 0;
// The holds under way, and when one last began or ended (monotonic nanoseconds).
std::atomic<int> holds{0};
std::atomic<int64_t> holdChangedAt{0};

std::mutex removeLock;
std::string removePath;

void onCloseSignal(int signalNumber)
{
    const int savedErrno = errno;
    pendingSignal.store(signalNumber);
    int none = 0;
    if (firstSignal.compare_exchange_strong(none, signalNumber))
        sem_post(&wake);
    errno = savedErrno;
}

void setDisposition(void (*handler)(int))
{
    struct sigaction action
    {
    };
    action.sa_handler = handler;
    // The rest of the program (SDL, X11, the audio thread) must not see its
    // system calls cut short by a close request.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < 3; ++i)
        if (caught[i])
            sigaction(closeSignals[i], &action, nullptr);
}

[[noreturn]] void endBy(int signalNumber)
{
    static const char note[] = "The program did not close in time after a close signal; it ends now.\n";
    ssize_t written = write(STDERR_FILENO, note, sizeof note - 1);
    (void)written;
    {
        std::lock_guard<std::mutex> guard(removeLock);
        if (!removePath.empty())
            unlink(removePath.c_str());
    }
    struct sigaction standard
    {
    };
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signalNumber, &standard, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signalNumber);
    // Not reached: the default action of the three signals ends the process.
    syscall(SYS_exit_group, 128 + signalNumber);
    for (;;)
        pause();
}

int64_t monotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

timespec asTimespec(int64_t nanoseconds)
{
    return timespec{time_t(nanoseconds / 1000000000LL), long(nanoseconds % 1000000000LL)};
}

uint32_t watch()
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);

    // The end of a hold wakes the watchdog too; only a signal starts the clock.
    while (firstSignal.load() == 0 && !finished.load())
        if (sem_wait(&wake) != 0 && errno != EINTR)
            return 0;
    if (finished.load())
        return 0;

    const int64_t signalledAt = monotonicNow();
    const int64_t deadline = int64_t(deadlineMs) * 1000000LL;
    for (;;)
    {
        if (finished.load())
            return 0;
        // A hold keeps the process up to its limit; its end gives the close the whole deadline.
        // The count first: a hold seen ended has its end time stored already.
        const bool held = holds.load() > 0;
        const int64_t changedAt = holdChangedAt.load();
        int64_t endAt = std::max(signalledAt, changedAt) + deadline;
        if (held)
            endAt = std::max<int64_t>(endAt, changedAt + int64_t(holdLimitMs) * 1000000LL);
        if (monotonicNow() >= endAt)
            break;
        const timespec until = asTimespec(endAt);
        if (sem_clockwait(&wake, CLOCK_MONOTONIC, &until) == 0 || errno == EINTR || errno == ETIMEDOUT)
            continue;
        // The semaphore cannot be waited on: sleep the rest of the time out.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR)
        {
        }
    }
    if (finished.load())
        return 0;
    endBy(firstSignal.load());
}

} // namespace

bool InstallCloseSignals(uint32_t deadlineMilliseconds, uint32_t holdLimitMilliseconds)
{
    if (installed.exchange(true))
        return true;
    deadlineMs = deadlineMilliseconds;
    holdLimitMs = holdLimitMilliseconds;
    if (sem_init(&wake, 0, 0) != 0)
        return false;
    Thread watchdog;
    if (!watchdog.Start(&watch))
        return false;
    watchdog.Detach();
    // A program started with a signal ignored (nohup, a background job of a
    // shell) keeps it ignored, as its starter asked.
    for (size_t i = 0; i < 3; ++i)
    {
        struct sigaction current
        {
        };
        caught[i] = sigaction(closeSignals[i], nullptr, &current) == 0 && current.sa_handler != SIG_IGN;
    }
    setDisposition(&onCloseSignal);
    return true;
}

int TakeCloseSignal()
{
    return pendingSignal.exchange(0);
}

bool CloseSignalReceived()
{
    return firstSignal.load() != 0;
}

void SetRemoveOnForcedEnd(const std::string& path)
{
    std::lock_guard<std::mutex> guard(removeLock);
    removePath = path;
}

void CloseFinished()
{
    if (!installed.load() || finished.exchange(true))
        return;
    setDisposition(SIG_DFL);
    sem_post(&wake);
}

CloseDeadlineHold::CloseDeadlineHold()
{
    holdChangedAt.store(monotonicNow());
    holds.fetch_add(1);
}

CloseDeadlineHold::~CloseDeadlineHold()
{
    holdChangedAt.store(monotonicNow());
    if (holds.fetch_sub(1) == 1 && installed.load() && firstSignal.load() != 0)
        sem_post(&wake);
}

} // namespace Platform
