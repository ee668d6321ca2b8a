#include "platform/gtk/SingleInstance.h"

#include "platform/foundation/Log.h"
#include "platform/gtk/DesktopEnvironment.h"
#include "platform/gtk/GObjectSupport.h"

#include <gio/gio.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace platform::gtk {

namespace {

constexpr const char* kApplicationId = "org.tellora.Tellora";

}

struct SingleInstance::Impl {
    GObjectPtr<GApplication> application;
    std::vector<SignalConnection> signals;
    std::function<void(const std::vector<std::string>&)> onOpen;
    std::function<void()> onActivate;
    bool primary { true };
};

SingleInstance::SingleInstance(const std::string& id) : m_impl(std::make_unique<Impl>())
{
    Impl& impl = *m_impl;
    impl.application = GObjectPtr<GApplication>::adopt(g_application_new(id.c_str(), G_APPLICATION_HANDLES_OPEN));
    // Impl outlives the connections: they are cleared first in the destructor.
    impl.signals.push_back(connectSignal(impl.application.get(), "open",
        std::function<void(GApplication*, gpointer, int, char*)>([&impl](GApplication*, gpointer files, int count, char*) {
            std::vector<std::string> uris;
            auto** list = static_cast<GFile**>(files);
            for (int i = 0; i < count; ++i) {
                char* uri = g_file_get_uri(list[i]);
                if (uri)
                    uris.emplace_back(uri);
                g_free(uri);
            }
            if (impl.onOpen)
                impl.onOpen(uris);
        })));
    impl.signals.push_back(connectSignal(impl.application.get(), "activate", std::function<void(GApplication*)>([&impl](GApplication*) {
        if (impl.onActivate)
            impl.onActivate();
    })));
    // With no bus to reach, registering would only fork a bus launcher of GLib's.
    if (!thisMachine().sessionBus)
        return;
    ErrorHolder error;
    if (!g_application_register(impl.application.get(), nullptr, error.out())) {
        log(std::string("Desktop: could not register the running instance: ") + (error.error ? error.error->message : ""));
        return;
    }
    impl.primary = !g_application_get_is_remote(impl.application.get());
}

SingleInstance::~SingleInstance()
{
    m_impl->signals.clear();
}

bool SingleInstance::isPrimary() const
{
    return m_impl->primary;
}

bool SingleInstance::handOver(const std::vector<std::string>& uris)
{
    GApplication* application = m_impl->application.get();
    if (uris.empty()) {
        g_application_activate(application);
    } else {
        std::vector<GFile*> files;
        files.reserve(uris.size());
        for (const auto& uri : uris)
            files.push_back(g_file_new_for_uri(uri.c_str()));
        g_application_open(application, files.data(), int(files.size()), "");
        for (GFile* file : files)
            g_object_unref(file);
    }
    GDBusConnection* connection = g_application_get_dbus_connection(application);
    if (!connection)
        return false;
    ErrorHolder error;
    return g_dbus_connection_flush_sync(connection, nullptr, error.out());
}

void SingleInstance::setOpenHandler(std::function<void(const std::vector<std::string>&)> handler)
{
    m_impl->onOpen = std::move(handler);
}

void SingleInstance::setActivateHandler(std::function<void()> handler)
{
    m_impl->onActivate = std::move(handler);
}

std::string SingleInstance::idForHome(const std::string& home)
{
    if (home.empty())
        return kApplicationId;
    std::error_code failed;
    std::string absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(home, failed), failed).string();
    if (failed)
        absolute = home;
    // "/data/" and "/data" are one folder.
    while (absolute.size() > 1 && absolute.back() == '/')
        absolute.pop_back();
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : absolute) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".h%016llx", static_cast<unsigned long long>(hash));
    return std::string(kApplicationId) + suffix;
}
}
