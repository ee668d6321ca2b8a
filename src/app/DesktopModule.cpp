#include "app/DesktopModule.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace app {

namespace {

constexpr const char* kModuleName = "tellora-desktop.so";

std::filesystem::path modulePath()
{
    std::error_code failed;
    const auto executable = std::filesystem::canonical("/proc/self/exe", failed);
    if (failed)
        return kModuleName;
    const auto folder = executable.parent_path();
    for (const auto& candidate : { folder / kModuleName, folder / ".." / "lib" / "tellora" / kModuleName }) {
        if (std::filesystem::exists(candidate, failed))
            return candidate;
    }
    return folder / kModuleName;
}

}

std::unique_ptr<DesktopFrontEnd> loadDesktopFrontEnd()
{
    const std::string path = modulePath().string();
    // Every symbol is bound now, so a module that does not fit this program fails here
    // rather than in the middle of a session. The module is never unloaded: the desktop
    // libraries cannot be.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "tellora: the desktop could not be loaded, running headless: %s\n", ::dlerror());
        return nullptr;
    }
    auto create = reinterpret_cast<CreateDesktopFrontEnd>(::dlsym(module, kCreateDesktopFrontEndSymbol));
    if (!create) {
        std::fprintf(stderr, "tellora: the desktop could not be loaded, running headless: %s\n", ::dlerror());
        return nullptr;
    }
    return std::unique_ptr<DesktopFrontEnd>(create());
}

}
