// What the game holds of liblinkwell.so: the library (loaded at run time, never linked: the game must
// run without it), the factory its export makes and the one connection. Objects the library makes
// are released through their own Destroy slot, so that their memory goes back to the library, and in
// the order it needs: the factory, then the connection (whose destructor ends its worker thread),
// then the library.
#pragma once

#include "linkwell/Linkwell.h"

#include <functional>
#include <memory>
#include <string>

// A loaded library, unloaded when the object goes.
class LinkwellLibrary
{
public:
    virtual ~LinkwellLibrary() = default;
    // An exported symbol's address, or null.
    virtual void* Symbol(const char* name) = 0;
    // Keeps the library mapped for the rest of the process, whatever the object does later: once
    // its window toolkit has started, its threads and registered types outlive any unloading.
    virtual void KeepLoaded() {}
};

// "linkwell" through the platform's module loader (beside the program first); null when missing.
std::unique_ptr<LinkwellLibrary> LoadLinkwellLibrary();

class LinkwellModule
{
public:
    static constexpr const char* LibraryName = "linkwell";
    static constexpr const char* FactoryExport = "MakeKilnFactory";

    LinkwellModule() = default;
    ~LinkwellModule();
    LinkwellModule(const LinkwellModule&) = delete;
    LinkwellModule& operator=(const LinkwellModule&) = delete;

    // Lets go of everything held, then keeps the library the loader gives; false without one.
    bool Load(const std::function<std::unique_ptr<LinkwellLibrary>()>& loader);
    // The library's factory export; null without it.
    MakeKilnFactoryFn FactoryMaker() const;
    // The factory the export makes, in place of one held before; false when it made none.
    bool MakeFactory(MakeKilnFactoryFn make);
    // A new HTTP client of the factory (the caller's until Connect); null without one.
    linkwell::IHttpClient* MakeClient();
    // The connection the factory makes on the client, in place of one held before; it owns the
    // client. A client the library would not take is released here. False when none was made.
    bool Connect(linkwell::IHttpClient* client, const linkwell::ConnectionParams& params);
    // A browser window of the factory on the address (the caller destroys it); null when none was
    // made. The window starts the library's toolkit, so the library stays loaded from then on.
    linkwell::IBrowserWindow* OpenWindow(const char16_t* caption, const std::string& address, void* owner);
    // The factory, then the connection, then the library.
    void Release();

    linkwell::IConnection* Connection() const { return connection; }
    bool HasFactory() const { return factory != nullptr; }
    bool HasLibrary() const { return library != nullptr; }

private:
    std::unique_ptr<LinkwellLibrary> library;
    linkwell::IClientFactory* factory = nullptr;
    linkwell::IConnection* connection = nullptr;
};
