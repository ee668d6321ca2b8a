#include "platform/net/DesktopProxySettings.h"

#include "platform/foundation/Settings.h"

#include <gio/gio.h>

namespace platform::net {

std::optional<std::string> DesktopProxySettings::autoConfigURL()
{
    if (!Settings::boolean("proxy.useDesktop", true))
        return std::nullopt;
    // GSettings aborts on an unknown schema, so it is looked up first.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return std::nullopt;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE);
    if (!schema)
        return std::nullopt;
    bool complete = g_settings_schema_has_key(schema, "mode") && g_settings_schema_has_key(schema, "autoconfig-url");
    g_settings_schema_unref(schema);
    if (!complete)
        return std::nullopt;
    GSettings* settings = g_settings_new("org.gnome.system.proxy");
    std::optional<std::string> url;
    gchar* mode = g_settings_get_string(settings, "mode");
    if (mode && std::string_view(mode) == "auto") {
        gchar* address = g_settings_get_string(settings, "autoconfig-url");
        if (address && *address)
            url = address;
        g_free(address);
    }
    g_free(mode);
    g_object_unref(settings);
    return url;
}

}
