// Opening the log-in window's module (see BrowserModule.h).
#include "linkwell/factory/BrowserModule.h"

#include <dlfcn.h>

#include <mutex>

#include "linkwell/log/Log.h"

namespace linkwell
{

std::string BrowserModulePath()
{
    Dl_info self{};
    // dladdr on a function of this library gives the file it was loaded from; the window's module
    // is looked for beside it, or by bare file name through dlopen's own search when there is no
    // path.
    if (dladdr(reinterpret_cast<void*>(&BrowserModulePath), &self) == 0 || self.dli_fname == nullptr)
    {
        return kBrowserModuleFile;
    }
    std::string path = self.dli_fname;
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
    {
        return kBrowserModuleFile;
    }
    return path.substr(0, slash + 1) + kBrowserModuleFile;
}

CreateBrowserWindowFn LoadBrowserModule(const std::string& path)
{
    static std::mutex lock;
    static CreateBrowserWindowFn entry = nullptr;
    std::lock_guard<std::mutex> held(lock);
    // Only a successful load is cached, so a call after a failure tries to load again.
    if (entry != nullptr)
    {
        return entry;
    }
    // Never closed: the window starts GTK and WebKit, whose threads and
    // registrations outlive any window.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr)
    {
        const char* why = dlerror();
        Log(false, true, "The log-in window cannot open: %s did not load (%s)", path.c_str(),
            why != nullptr ? why : "no reason given");
        return nullptr;
    }
    auto found = reinterpret_cast<CreateBrowserWindowFn>(dlsym(handle, kBrowserModuleEntry));
    if (found == nullptr)
    {
        Log(false, true, "The log-in window cannot open: %s has no %s", path.c_str(), kBrowserModuleEntry);
        // Closed only when the entry is missing; RTLD_NODELETE keeps a module that did load from
        // ever being unmapped.
        dlclose(handle);
        return nullptr;
    }
    entry = found;
    return entry;
}

} // namespace linkwell
