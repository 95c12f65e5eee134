// Opening ICU on first use; see IcuLibrary.h.
#include "platform/text/IcuLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cwctype>

// The name a function has in the library: the header's macro, expanded.
#define PELLWOOD_ICU_QUOTE(name) #name
// The argument is expanded before it is stringized, so a version macro or a renamed function gives
// its value, not its own name.
#define PELLWOOD_ICU_NAME(name) PELLWOOD_ICU_QUOTE(name)

namespace Platform
{

namespace
{

// Built from the ICU version the headers were compiled against, so the loaded library matches the
// versioned function names looked up below.
constexpr const char* kIcuFile = "libicuuc.so." PELLWOOD_ICU_NAME(U_ICU_VERSION_MAJOR_NUM);

// Stores whatever dlsym returns and reports a missing name on standard error; the bool result lets
// open chain the lookups with &&.
template <typename Fn> bool resolve(void* handle, const char* name, Fn* out)
{
    *out = reinterpret_cast<Fn>(dlsym(handle, name));
    if (*out == nullptr)
        std::fprintf(stderr, "Text is laid out without Unicode's rules: %s has no %s\n", kIcuFile, name);
    return *out != nullptr;
}

const IcuLibrary* open()
{
    // Static so the returned table outlives the call; Icu runs open only once, so it is filled
    // only once.
    static IcuLibrary library;
    // Kept for the process: break iterators live in thread-local storage until their threads end.
    void* handle = dlopen(kIcuFile, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr)
    {
        const char* why = dlerror();
        std::fprintf(stderr, "Text is laid out without Unicode's rules: %s did not load (%s)\n", kIcuFile,
                     why != nullptr ? why : "no reason given");
        return nullptr;
    }
    // && stops at the first missing function and leaves the later entries null, but the table is
    // then not returned.
    const bool ok = resolve(handle, PELLWOOD_ICU_NAME(ubrk_open), &library.openBreaker) &&
                    resolve(handle, PELLWOOD_ICU_NAME(ubrk_close), &library.closeBreaker) &&
                    resolve(handle, PELLWOOD_ICU_NAME(ubrk_setText), &library.setBreakerText) &&
                    resolve(handle, PELLWOOD_ICU_NAME(ubrk_following), &library.following) &&
                    resolve(handle, PELLWOOD_ICU_NAME(ubrk_next), &library.next) &&
                    resolve(handle, PELLWOOD_ICU_NAME(u_isUWhiteSpace), &library.isWhiteSpace) &&
                    resolve(handle, PELLWOOD_ICU_NAME(u_isalnum), &library.isLetterOrDigit) &&
                    resolve(handle, PELLWOOD_ICU_NAME(u_tolower), &library.toLower);
    return ok ? &library : nullptr;
}

} // namespace

const IcuLibrary* Icu()
{
    // C++ runs this initializer once even when several threads reach it together; every later call
    // returns the stored pointer.
    static const IcuLibrary* library = open();
    return library;
}

char32_t ToLowerCase(char32_t c)
{
    const IcuLibrary* icu = Icu();
    return icu ? char32_t(icu->toLower(UChar32(c))) : c;
}

bool IsLetterOrDigit(char32_t c)
{
    if (const IcuLibrary* icu = Icu())
        return icu->isLetterOrDigit(UChar32(c)) != 0;
    return std::iswalnum(wint_t(c)) != 0;
}

} // namespace Platform
