#include "platform/foundation/SharedLibrary.h"

#include <dlfcn.h>

namespace platform {

namespace {

std::string loaderReason()
{
    const char* reason = ::dlerror();
    return reason ? reason : "unknown reason";
}

}

Result<SharedLibrary> SharedLibrary::open(const std::string& name)
{
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return Error::withDescription("The library " + name + " could not be loaded: " + loaderReason());
    return SharedLibrary(name, handle);
}

Result<void*> SharedLibrary::address(const char* symbol) const
{
    // A function's address is never null, so null means the symbol is missing (and the
    // loader's reason, if any, is cleared with it).
    ::dlerror();
    void* found = ::dlsym(m_handle, symbol);
    if (!found)
        return Error::withDescription("The library " + m_name + " has no function " + symbol + ": " + loaderReason());
    return found;
}

}
