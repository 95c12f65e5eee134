// The game's hold on liblinkwell.so; see LinkwellModule.h.
#include "game/social/LinkwellModule.h"

#include "platform/system/Module.h"

namespace
{

// Wraps the platform module handle, which keeps the library mapped while it lives; kept, once set,
// holds the second handle taken with the keep flag.
class PlatformLibrary final : public LinkwellLibrary
{
public:
    explicit PlatformLibrary(std::unique_ptr<Platform::Module> module) : module(std::move(module)) {}
    void* Symbol(const char* name) override { return module->Symbol(name); }
    // Loading the same library again with the keep flag marks the loaded one as never unloaded.
    void KeepLoaded() override
    {
        // Once a load has given a handle, later calls do nothing; a failed load leaves kept null,
        // so the next call tries again.
        if (!kept)
            kept = Platform::Module::Load(LinkwellModule::LibraryName, true);
    }

private:
    std::unique_ptr<Platform::Module> module;
    std::unique_ptr<Platform::Module> kept;
};

} // namespace

std::unique_ptr<LinkwellLibrary> LoadLinkwellLibrary()
{
    // A failed load gives null, which LinkwellModule::Load turns into false.
    std::unique_ptr<Platform::Module> module = Platform::Module::Load(LinkwellModule::LibraryName);
    if (!module)
        return nullptr;
    return std::make_unique<PlatformLibrary>(std::move(module));
}

LinkwellModule::~LinkwellModule()
{
    // The factory and connection are raw pointers that member destruction would not release, so
    // Release destroys them through their Destroy slots before the library goes.
    Release();
}

void LinkwellModule::Release()
{
    if (factory)
        factory->Destroy(linkwell::kDestroyFree);
    // Nulled after Destroy, so the second Release that the destructor makes after an earlier one
    // destroys nothing twice.
    factory = nullptr;
    if (connection)
        connection->Destroy(linkwell::kDestroyFree);
    connection = nullptr;
    library.reset();
}

bool LinkwellModule::Load(const std::function<std::unique_ptr<LinkwellLibrary>()>& loader)
{
    // What a first start made goes before its library does.
    Release();
    // The old library is already gone when the loader runs, so a loader that gives null leaves the
    // module empty rather than still holding the previous library.
    library = loader();
    return library != nullptr;
}

MakeKilnFactoryFn LinkwellModule::FactoryMaker() const
{
    // The symbol's address taken as the factory function's type; null when no library is held or
    // the export is missing.
    return library ? reinterpret_cast<MakeKilnFactoryFn>(library->Symbol(FactoryExport)) : nullptr;
}

bool LinkwellModule::MakeFactory(MakeKilnFactoryFn make)
{
    // The new factory is made first and the old one destroyed after; when make gives null the old
    // one is still destroyed and HasFactory turns false.
    linkwell::IClientFactory* made = make();
    if (factory)
        factory->Destroy(linkwell::kDestroyFree);
    factory = made;
    return factory != nullptr;
}

linkwell::IHttpClient* LinkwellModule::MakeClient()
{
    return factory ? factory->CreateHttpClient() : nullptr;
}

bool LinkwellModule::Connect(linkwell::IHttpClient* client, const linkwell::ConnectionParams& params)
{
    // The same order as MakeFactory: a failed creation still destroys a connection held before,
    // leaving Connection() null.
    linkwell::IConnection* connected = factory->CreateConnection(client, &params);
    if (connection)
        connection->Destroy(linkwell::kDestroyFree);
    connection = connected;
    if (!connection)
        client->Destroy(linkwell::kDestroyFree);
    return connection != nullptr;
}

linkwell::IBrowserWindow* LinkwellModule::OpenWindow(const char16_t* caption, const std::string& address,
                                                     void* owner)
{
    if (!factory)
        return nullptr;
    const linkwell::FBString first(address.c_str());
    // Before the window is made, since making it starts the library's toolkit.
    if (library)
        library->KeepLoaded();
    return factory->CreateBrowserWindow(caption, &first, owner);
}
