#include "app/DesktopModule.h"

#include "platform/foundation/SharedLibrary.h"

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
    // Every symbol is bound when the module opens, so a module that does not fit this
    // program fails here rather than in the middle of a session. The module is never
    // unloaded: the desktop libraries cannot be.
    auto loaded = []() -> platform::Result<CreateDesktopFrontEnd> {
        auto module = TRY(platform::SharedLibrary::open(modulePath().string()));
        CreateDesktopFrontEnd create = nullptr;
        TRY(module.resolve(create, kCreateDesktopFrontEndSymbol));
        return create;
    }();
    if (!loaded) {
        std::fprintf(
            stderr, "tellora: the desktop could not be loaded, running headless: %s\n", loaded.error().localizedDescription().c_str());
        return nullptr;
    }
    return std::unique_ptr<DesktopFrontEnd>((*loaded)());
}

}
