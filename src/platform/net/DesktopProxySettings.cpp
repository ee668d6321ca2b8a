#include "platform/net/DesktopProxySettings.h"

#include "platform/foundation/Settings.h"

#include <gio/gio.h>

namespace platform::net {

namespace {

// The desktop's proxy settings, looked up once: making a settings object starts the
// settings backend's machinery, which every request would otherwise pay for. Reading a
// key still gives its current value. Nothing when the schema is not installed.
GSettings* desktopProxySettings()
{
    static GSettings* const settings = []() -> GSettings* {
        // GSettings aborts on an unknown schema, so it is looked up first.
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (!source)
            return nullptr;
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE);
        if (!schema)
            return nullptr;
        bool complete = g_settings_schema_has_key(schema, "mode") && g_settings_schema_has_key(schema, "autoconfig-url");
        g_settings_schema_unref(schema);
        return complete ? g_settings_new("org.gnome.system.proxy") : nullptr;
    }();
    return settings;
}

}

std::optional<std::string> DesktopProxySettings::autoConfigURL()
{
    if (!Settings::boolean("proxy.useDesktop", true))
        return std::nullopt;
    GSettings* settings = desktopProxySettings();
    if (!settings)
        return std::nullopt;
    std::optional<std::string> url;
    gchar* mode = g_settings_get_string(settings, "mode");
    if (mode && std::string_view(mode) == "auto") {
        gchar* address = g_settings_get_string(settings, "autoconfig-url");
        if (address && *address)
            url = address;
        g_free(address);
    }
    g_free(mode);
    return url;
}

}
