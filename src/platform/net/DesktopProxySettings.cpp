/*
 * Reads the desktop's GNOME proxy settings through GSettings. Both lookups share one settings
 * object, made on first use and only when the schema and both keys it reads exist. autoConfigURL()
 * gives the auto-configuration URL in mode "auto". manualProxy() gives, in mode "manual", the
 * scheme's HTTP proxy, or else the SOCKS one, with the ignore list joined by commas. Both give
 * nothing while the app setting "proxy.useDesktop" (on by default) is off.
 */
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
    // The static initializer runs once, even with concurrent first callers, and a null result is
    // kept too, so a missing schema is never looked up again.
    static GSettings* const settings = []() -> GSettings* {
        // GSettings aborts on an unknown schema, so it is looked up first.
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (!source)
            return nullptr;
        // TRUE lets the lookup search the default source's parent sources as well.
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE);
        if (!schema)
            return nullptr;
        // Both keys read later must exist, or reading them would abort as well; the schema
        // reference is dropped before the settings object is made by name.
        bool complete = g_settings_schema_has_key(schema, "mode") && g_settings_schema_has_key(schema, "autoconfig-url");
        g_settings_schema_unref(schema);
        return complete ? g_settings_new("org.gnome.system.proxy") : nullptr;
    }();
    return settings;
}

}

std::optional<std::string> DesktopProxySettings::autoConfigURL()
{
    // With the default true, the desktop's proxies count unless the setting is explicitly off.
    if (!Settings::boolean("proxy.useDesktop", true))
        return std::nullopt;
    GSettings* settings = desktopProxySettings();
    if (!settings)
        return std::nullopt;
    std::optional<std::string> url;
    gchar* mode = g_settings_get_string(settings, "mode");
    // Any mode other than "auto" (such as "manual" or "none") gives no URL, and so does an empty
    // autoconfig-url.
    if (mode && std::string_view(mode) == "auto") {
        gchar* address = g_settings_get_string(settings, "autoconfig-url");
        if (address && *address)
            url = address;
        g_free(address);
    }
    g_free(mode);
    return url;
}

Result<std::optional<DesktopManualProxy>> DesktopProxySettings::manualProxy(const std::string& scheme)
{
    if (!Settings::boolean("proxy.useDesktop", true))
        return std::optional<DesktopManualProxy>();
    GSettings* settings = desktopProxySettings();
    if (!settings)
        return std::optional<DesktopManualProxy>();
    gchar* mode = g_settings_get_string(settings, "mode");
    // Only mode "manual" names proxies here; the mode string is freed before any early return.
    bool manual = mode && std::string_view(mode) == "manual";
    g_free(mode);
    if (!manual)
        return std::optional<DesktopManualProxy>();

    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    // proxyOf gives nothing for a missing child schema or an empty host, and an error for a port
    // outside 1..65535; otherwise it gives the proxy with the given type. A host with port 0
    // therefore fails the request instead of being passed over.
    auto proxyOf = [&](const char* child, ProxySettings::Type type) -> Result<std::optional<ProxySettings>> {
        std::string schemaName = std::string("org.gnome.system.proxy.") + child;
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaName.c_str(), TRUE);
        if (!schema)
            return std::optional<ProxySettings>();
        g_settings_schema_unref(schema);
        GSettings* childSettings = g_settings_get_child(settings, child);
        gchar* host = g_settings_get_string(childSettings, "host");
        int port = g_settings_get_int(childSettings, "port");
        std::string hostText = host ? host : "";
        g_free(host);
        g_object_unref(childSettings);
        if (hostText.empty())
            return std::optional<ProxySettings>();
        if (port <= 0 || port > 65535)
            return Error("NetHTTPRequestErrorDomain", 6,
                { { kLocalizedDescriptionKey,
                    Value("Unable to obtain information on proxy servers needed for request (the desktop's proxy has no port)") } });
        return std::optional<ProxySettings>(ProxySettings { type, hostText, port });
    };
    // Every scheme but "https" uses the http child. TRY hands a port error straight back, so a
    // broken HTTP proxy is not replaced by the SOCKS one.
    auto chosen = TRY(proxyOf(scheme == "https" ? "https" : "http", ProxySettings::Type::HTTP));
    // The SOCKS proxy is tried only when the scheme's own proxy has no host or no schema.
    if (!chosen)
        chosen = TRY(proxyOf("socks", ProxySettings::Type::SOCKS5));
    if (!chosen)
        return std::optional<DesktopManualProxy>();

    std::string ignored;
    gchar** hosts = g_settings_get_strv(settings, "ignore-hosts");
    for (gchar** at = hosts; at && *at; ++at)
        ignored += std::string(ignored.empty() ? "" : ",") + *at;
    g_strfreev(hosts);
    return std::optional<DesktopManualProxy>(DesktopManualProxy { *chosen, ignored });
}
}
