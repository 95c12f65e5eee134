// The session watch over sd-bus; see Session.h. Signals are matched on the
// bus and read when the engine polls; nothing runs on a thread of its own.
// logind is asked through its current unique bus name, so that nobody else
// on the system bus can pass for it.
#include "platform/system/Session.h"

#include <systemd/sd-bus.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace Platform
{
namespace
{
constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";
// A desktop that does not answer at once is not waited for at start-up.
constexpr uint64_t kCallTimeoutMicroseconds = 2000000;

// The screen savers whose start and end are told as a lock and an unlock.
constexpr const char* kScreenSaverInterfaces[] = {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"};

// libsystemd, opened by the first watch that has a bus to try rather than linked: it brings
// gcrypt, lzma, zstd and lz4, whose loading showed in the time to the program's first frame, and
// a machine without D-Bus (containers, CI) never needs it. Only the header's types are compiled
// in; the functions come from this table.
struct SdBus
{
    decltype(&sd_bus_open_system) openSystem;
    decltype(&sd_bus_open_user) openUser;
    decltype(&sd_bus_set_method_call_timeout) setMethodCallTimeout;
    decltype(&sd_bus_call_method) callMethod;
    decltype(&sd_bus_get_property_trivial) getPropertyTrivial;
    decltype(&sd_bus_match_signal) matchSignal;
    decltype(&sd_bus_process) process;
    decltype(&sd_bus_flush_close_unref) flushCloseUnref;
    decltype(&sd_bus_message_read) messageRead;
    decltype(&sd_bus_message_skip) messageSkip;
    decltype(&sd_bus_message_enter_container) messageEnterContainer;
    decltype(&sd_bus_message_exit_container) messageExitContainer;
    decltype(&sd_bus_message_unref) messageUnref;
    decltype(&sd_bus_error_free) errorFree;
};

template <typename Fn> bool resolve(void* handle, const char* name, Fn* out)
{
    *out = reinterpret_cast<Fn>(dlsym(handle, name));
    return *out != nullptr;
}

const SdBus* openSdBus()
{
    static SdBus library;
    // Kept for the process: a watch may be opened again at any time.
    void* handle = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr)
        return nullptr;
    const bool ok = resolve(handle, "sd_bus_open_system", &library.openSystem) &&
                    resolve(handle, "sd_bus_open_user", &library.openUser) &&
                    resolve(handle, "sd_bus_set_method_call_timeout", &library.setMethodCallTimeout) &&
                    resolve(handle, "sd_bus_call_method", &library.callMethod) &&
                    resolve(handle, "sd_bus_get_property_trivial", &library.getPropertyTrivial) &&
                    resolve(handle, "sd_bus_match_signal", &library.matchSignal) &&
                    resolve(handle, "sd_bus_process", &library.process) &&
                    resolve(handle, "sd_bus_flush_close_unref", &library.flushCloseUnref) &&
                    resolve(handle, "sd_bus_message_read", &library.messageRead) &&
                    resolve(handle, "sd_bus_message_skip", &library.messageSkip) &&
                    resolve(handle, "sd_bus_message_enter_container", &library.messageEnterContainer) &&
                    resolve(handle, "sd_bus_message_exit_container", &library.messageExitContainer) &&
                    resolve(handle, "sd_bus_message_unref", &library.messageUnref) &&
                    resolve(handle, "sd_bus_error_free", &library.errorFree);
    return ok ? &library : nullptr;
}

// Null when libsystemd cannot be opened or lacks a function; not tried again.
const SdBus* sdBus()
{
    static const SdBus* library = openSdBus();
    return library;
}

// The functions of a watch that exists: it is made only once the library is open.
const SdBus& api()
{
    return *sdBus();
}

// Whether either bus could be there, by the addresses sd-bus would try: the variables, else the
// system bus's socket and the session bus's in the runtime folder. Without any, the library is
// not loaded for connections that would fail.
bool someBusMayAnswer()
{
    for (const char* variable : {"DBUS_SYSTEM_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"})
        if (const char* address = std::getenv(variable); address != nullptr && *address != '\0')
            return true;
    if (access("/run/dbus/system_bus_socket", F_OK) == 0)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && *runtime != '\0' &&
           access((std::string(runtime) + "/bus").c_str(), F_OK) == 0;
}

sd_bus* closeBus(sd_bus* bus)
{
    // Closing also frees the floating match slots.
    return bus != nullptr ? api().flushCloseUnref(bus) : nullptr;
}

class DbusSessionWatch final : public SessionWatch
{
public:
    DbusSessionWatch() = default;
    ~DbusSessionWatch() override
    {
        system_ = closeBus(system_);
        user_ = closeBus(user_);
    }
    DbusSessionWatch(const DbusSessionWatch&) = delete;
    DbusSessionWatch& operator=(const DbusSessionWatch&) = delete;

    // Each true when that bus is reached (whether or not anyone there speaks).
    bool OpenSystemBus();
    bool OpenSessionBus();

    bool IsActive() override
    {
        pump();
        if (!active_)
            readActive();
        return active_;
    }

    void Poll(std::vector<SessionChange>& changes) override
    {
        pump();
        changes.insert(changes.end(), pending_.begin(), pending_.end());
        pending_.clear();
    }

private:
    static int onLock(sd_bus_message*, void* self, sd_bus_error*)
    {
        static_cast<DbusSessionWatch*>(self)->pending_.push_back(SessionChange::SessionLock);
        return 0;
    }
    static int onUnlock(sd_bus_message*, void* self, sd_bus_error*)
    {
        static_cast<DbusSessionWatch*>(self)->pending_.push_back(SessionChange::SessionUnlock);
        return 0;
    }
    static int onScreenSaver(sd_bus_message* message, void* self, sd_bus_error*)
    {
        int on = 0;
        if (api().messageRead(message, "b", &on) >= 0)
            static_cast<DbusSessionWatch*>(self)->pending_.push_back(on ? SessionChange::SessionLock
                                                                        : SessionChange::SessionUnlock);
        return 0;
    }
    static int onPropertiesChanged(sd_bus_message* message, void* self, sd_bus_error*);

    void setActive(bool active)
    {
        if (active == active_)
            return;
        active_ = active;
        pending_.push_back(active ? SessionChange::ConsoleConnect : SessionChange::ConsoleDisconnect);
    }
    void readActive();
    void pump();
    static void drain(sd_bus*& bus);

    sd_bus* system_ = nullptr;
    sd_bus* user_ = nullptr;
    std::string logindOwner_; // unique name of logind on the system bus
    std::string sessionPath_; // logind's object of this process's session
    bool active_ = true;
    std::vector<SessionChange> pending_;
};

bool DbusSessionWatch::OpenSystemBus()
{
    if (api().openSystem(&system_) < 0)
    {
        system_ = nullptr;
        return false;
    }
    api().setMethodCallTimeout(system_, kCallTimeoutMicroseconds);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const char* text = nullptr;
    // Who logind is now; without an owner there is no logind (and asking it
    // by name could start nothing but a wait).
    if (api().callMethod(system_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetNameOwner", &error, &reply, "s", kLogind) >= 0 &&
        api().messageRead(reply, "s", &text) >= 0 && text != nullptr)
        logindOwner_ = text;
    api().messageUnref(reply);
    reply = nullptr;
    api().errorFree(&error);
    if (logindOwner_.empty())
        return true;
    // Process 0 asks for the caller's own session (found by the bus from the
    // connection, so a process namespace does not confuse it).
    if (api().callMethod(system_, logindOwner_.c_str(), "/org/freedesktop/login1",
                         "org.freedesktop.login1.Manager", "GetSessionByPID", &error, &reply, "u",
                         uint32_t(0)) >= 0 &&
        api().messageRead(reply, "o", &text) >= 0 && text != nullptr)
        sessionPath_ = text;
    api().messageUnref(reply);
    api().errorFree(&error);
    if (sessionPath_.empty())
        return true; // not in a logind session: nothing to watch there
    const char* owner = logindOwner_.c_str();
    const char* path = sessionPath_.c_str();
    // Matches first, then the property, so that no change falls in between.
    if (api().matchSignal(system_, nullptr, owner, path, kSessionInterface, "Lock", &onLock, this) < 0 ||
        api().matchSignal(system_, nullptr, owner, path, kSessionInterface, "Unlock", &onUnlock, this) < 0 ||
        api().matchSignal(system_, nullptr, owner, path, "org.freedesktop.DBus.Properties",
                          "PropertiesChanged", &onPropertiesChanged, this) < 0)
    {
        sessionPath_.clear();
        return true;
    }
    readActive();
    return true;
}

bool DbusSessionWatch::OpenSessionBus()
{
    if (api().openUser(&user_) < 0)
    {
        user_ = nullptr;
        return false;
    }
    api().setMethodCallTimeout(user_, kCallTimeoutMicroseconds);
    for (const char* interface : kScreenSaverInterfaces)
        if (api().matchSignal(user_, nullptr, nullptr, nullptr, interface, "ActiveChanged", &onScreenSaver,
                              this) < 0)
        {
            user_ = closeBus(user_);
            return false;
        }
    return true;
}

void DbusSessionWatch::readActive()
{
    if (system_ == nullptr || sessionPath_.empty())
        return;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int active = 1;
    if (api().getPropertyTrivial(system_, logindOwner_.c_str(), sessionPath_.c_str(), kSessionInterface,
                                 "Active", &error, 'b', &active) >= 0)
        setActive(active != 0);
    api().errorFree(&error);
}

int DbusSessionWatch::onPropertiesChanged(sd_bus_message* message, void* self, sd_bus_error*)
{
    const char* interface = nullptr;
    if (api().messageRead(message, "s", &interface) < 0 || interface == nullptr ||
        std::strcmp(interface, kSessionInterface) != 0)
        return 0;
    if (api().messageEnterContainer(message, 'a', "{sv}") < 0)
        return 0;
    while (api().messageEnterContainer(message, 'e', "sv") > 0)
    {
        const char* name = nullptr;
        if (api().messageRead(message, "s", &name) < 0)
            return 0;
        int active = 0;
        if (name != nullptr && std::strcmp(name, "Active") == 0)
        {
            if (api().messageRead(message, "v", "b", &active) < 0)
                return 0;
            static_cast<DbusSessionWatch*>(self)->setActive(active != 0);
        }
        else if (api().messageSkip(message, "v") < 0)
            return 0;
        if (api().messageExitContainer(message) < 0)
            return 0;
    }
    return 0;
}

void DbusSessionWatch::drain(sd_bus*& bus)
{
    if (bus == nullptr)
        return;
    for (;;)
    {
        const int r = api().process(bus, nullptr);
        if (r == 0)
            return;
        if (r < 0)
        {
            // A bus that went away tells nothing more.
            bus = closeBus(bus);
            return;
        }
    }
}

void DbusSessionWatch::pump()
{
    drain(system_);
    drain(user_);
}
} // namespace

std::unique_ptr<SessionWatch> SessionWatch::Open()
{
    if (!someBusMayAnswer() || sdBus() == nullptr)
        return nullptr;
    auto watch = std::make_unique<DbusSessionWatch>();
    const bool system = watch->OpenSystemBus();
    const bool user = watch->OpenSessionBus();
    if (!system && !user)
        return nullptr;
    return watch;
}

} // namespace Platform
