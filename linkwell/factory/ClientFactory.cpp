// Factory of the library's objects (see ClientFactory.h).
#include "linkwell/factory/ClientFactory.h"

#include <new>

#include "linkwell/connection/Connection.h"
#include "linkwell/factory/BrowserModule.h"
#include "linkwell/http/HttpClient.h"
#include "linkwell/log/Log.h"

namespace linkwell
{

IClientFactory* ClientFactory::Make()
{
    // Null rather than an exception when memory runs out, since nothrow new is used; callers must
    // check.
    return new (std::nothrow) ClientFactory();
}

IHttpClient* ClientFactory::CreateHttpClient()
{
    return HttpClient::Make();
}

IConnection* ClientFactory::CreateConnection(IHttpClient* client, const ConnectionParams* params)
{
    // The log flags come from params, so a null argument returns null without any log line.
    if (params == nullptr || client == nullptr)
    {
        return nullptr;
    }
    bool toFile = params->logToFile != 0;
    bool toDebugger = params->logToDebugger != 0;
    // The version is checked before the URL, so a caller with both wrong sees only this line; a
    // null version text is logged as empty.
    if (!params->version.Equals(kInterfaceVersion))
    {
        Log(toFile, toDebugger, "Wrong version: requested %s, dll is  %s",
            params->version.Text() != nullptr ? params->version.Text() : "", kInterfaceVersion);
        return nullptr;
    }
    if (params->serverUrl.Length() == 0)
    {
        Log(toFile, toDebugger, "No server URL provided!");
        return nullptr;
    }
    return Connection::Make(client, *params);
}

IBrowserWindow* ClientFactory::CreateBrowserWindow(const char16_t* caption, const FBString* firstUrl,
                                                   void* owner)
{
    // The module is looked up on every call, so a failed load is tried again at the next window;
    // while it stays unavailable each request returns null.
    CreateBrowserWindowFn create = LoadBrowserModule(BrowserModulePath());
    return create != nullptr ? create(caption, firstUrl, owner) : nullptr;
}

const char* ClientFactory::GetVersion()
{
    return kInterfaceVersion;
}

void ClientFactory::Destroy(uint32_t flags)
{
    // Without kDestroyFree only the destructor runs, and the storage stays with the caller.
    if (flags & kDestroyFree)
    {
        delete this;
    }
    else
    {
        this->~ClientFactory();
    }
}

} // namespace linkwell
