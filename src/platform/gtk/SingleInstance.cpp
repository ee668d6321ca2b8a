/*
 * Keeps one running instance per data folder. It registers a GApplication under a name derived
 * from the folder, and a later process can pass its URIs to that instance over the session bus.
 * The constructor connects the application's open and activate signals to handlers stored in Impl,
 * then registers, which settles isPrimary. The signals read the handlers when they are emitted, so
 * handlers set after construction are still called. handOver uses its own bus connection: it asks
 * the bus whether the name has an owner, then sends Open or Activate without waiting for a reply.
 * idForHome gives both sides the same name for a folder.
 */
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
    // Stays true when there is no session bus or registration fails, so the process then acts as
    // the primary one.
    bool primary { true };
};

SingleInstance::SingleInstance(const std::string& id) : m_impl(std::make_unique<Impl>())
{
    Impl& impl = *m_impl;
    // HANDLES_OPEN makes the application emit open with the handed-over files instead of refusing
    // them.
    impl.application = GObjectPtr<GApplication>::adopt(g_application_new(id.c_str(), G_APPLICATION_HANDLES_OPEN));
    // Impl outlives the connections: they are cleared first in the destructor.
    impl.signals.push_back(connectSignal(impl.application.get(), "open",
        std::function<void(GApplication*, gpointer, int, char*)>([&impl](GApplication*, gpointer files, int count, char*) {
            std::vector<std::string> uris;
            // GLib passes an array of count GFile pointers. A file with no URI is skipped, so uris
            // can be shorter than count.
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
    // A remote registration means another process already owns the name, so this one is not
    // primary.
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

SingleInstance::Delivery SingleInstance::handOver(const std::string& id, const std::vector<std::string>& uris)
{
    // Mirrors the constructor: without a bus there is no registered instance to reach.
    if (!thisMachine().sessionBus)
        return Delivery::NobodyListening;
    ErrorHolder error;
    auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) {
        log(std::string("Desktop: no session bus to hand over on: ") + (error.error ? error.error->message : ""));
        return Delivery::Failed;
    }
    // The bus answers this, not the primary one, so a busy primary one holds nothing up.
    GVariant* owned = g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", id.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    gboolean hasOwner = FALSE;
    if (owned) {
        g_variant_get(owned, "(b)", &hasOwner);
        g_variant_unref(owned);
    }
    if (!hasOwner)
        return Delivery::NobodyListening;

    // The application's interface on the bus: its object path is its name with dots as
    // slashes.
    std::string path = "/" + id;
    // Object path elements allow only letters, digits and underscores. So "a.b-c" becomes
    // "/a/b_c": dots separate elements and hyphens become underscores.
    for (char& c : path) {
        if (c == '.')
            c = '/';
        else if (c == '-')
            c = '_';
    }
    auto message = GObjectPtr<GDBusMessage>::adopt(
        g_dbus_message_new_method_call(id.c_str(), path.c_str(), "org.gtk.Application", uris.empty() ? "Activate" : "Open"));
    GVariantBuilder platformData;
    g_variant_builder_init(&platformData, G_VARIANT_TYPE_VARDICT);
    if (uris.empty()) {
        // Both bodies end with an empty platform-data dictionary. Open's middle argument is an
        // empty hint string.
        g_dbus_message_set_body(message.get(), g_variant_new("(a{sv})", &platformData));
    } else {
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE_STRING_ARRAY);
        for (const auto& uri : uris)
            g_variant_builder_add(&list, "s", uri.c_str());
        g_dbus_message_set_body(message.get(), g_variant_new("(assa{sv})", &list, "", &platformData));
    }
    // No reply is awaited. NO_AUTO_START keeps the bus from launching a new instance if the owner
    // has just exited.
    g_dbus_message_set_flags(message.get(), GDBusMessageFlags(G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED | G_DBUS_MESSAGE_FLAGS_NO_AUTO_START));
    // Sending only queues the message; the flush makes sure it has left before this process ends.
    if (!g_dbus_connection_send_message(bus.get(), message.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, error.out())
        || !g_dbus_connection_flush_sync(bus.get(), nullptr, error.out())) {
        log(std::string("Desktop: could not hand over to the running instance: ") + (error.error ? error.error->message : ""));
        return Delivery::Failed;
    }
    return Delivery::Sent;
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
    // An empty home stands for the default folder and keeps the plain id.
    if (home.empty())
        return kApplicationId;
    std::error_code failed;
    // If making the path absolute or canonical fails, the path is used as given; otherwise
    // symlinked or relative spellings of one folder give one id.
    std::string absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(home, failed), failed).string();
    if (failed)
        absolute = home;
    // "/data/" and "/data" are one folder.
    while (absolute.size() > 1 && absolute.back() == '/')
        absolute.pop_back();
    // Folds the path's bytes into 64 bits, xor then multiply per byte, so equal paths always give
    // the same suffix.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : absolute) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char suffix[24];
    // ".h" plus 16 hex digits is 18 characters and fits the 24-byte buffer with its terminator.
    // The leading letter keeps the bus-name element from starting with a digit, which bus names
    // forbid.
    std::snprintf(suffix, sizeof suffix, ".h%016llx", static_cast<unsigned long long>(hash));
    return std::string(kApplicationId) + suffix;
}
}
