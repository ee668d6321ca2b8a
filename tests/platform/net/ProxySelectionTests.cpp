/*
 * Checks how ProxySettings::forURL picks a proxy: loopback hosts always go direct, the application
 * settings come before the environment variables, the desktop's manual proxy is used with its
 * ignored hosts, and an unusable proxy description is an error rather than a direct connection.
 * describe folds each result into a short string so cases compare as text, and every test removes
 * or resets the settings it changed.
 */
#include "platform/foundation/Settings.h"
#include "platform/net/ProxySettings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <gio/gio.h>

using platform::net::ProxySettings;
using platform::net::URL;

namespace {

// Sets an environment variable for the life of a test.
class ScopedVariable {
public:
    // Keeps the name pointer, not a copy, so it must outlive the object, as literals do; setenv
    // overwrites any value, and the destructor unsets the variable rather than restoring an
    // earlier one.
    ScopedVariable(const char* name, const char* value) : m_name(name) { ::setenv(name, value, 1); }
    ~ScopedVariable() { ::unsetenv(m_name); }

private:
    const char* m_name;
};

// Maps an error to error, an unset proxy to direct, and otherwise to type, host and port, as in
// http env.proxy:3128.
std::string describe(const platform::Result<ProxySettings>& chosen)
{
    if (!chosen.ok())
        return "error";
    if (!chosen->isSet())
        return "direct";
    return std::string(chosen->type == ProxySettings::Type::SOCKS5 ? "socks " : "http ") + chosen->host + ":"
        + std::to_string(chosen->port);
}

}

TEST(ProxySelection, LoopbackGoesDirectAndOtherHostsTakeTheSettingsThenTheEnvironment)
{
    ScopedVariable http("http_proxy", "http://env.proxy:3128/");
    ScopedVariable https("https_proxy", "socks5://socks.proxy");
    ScopedVariable excluded("no_proxy", "intranet.example, .corp.example,10.1.2.3");
    // Keeps the desktop's settings out of these cases.
    platform::Settings::set("proxy.useDesktop", "NO");
    struct Case {
        const char* url;
        const char* expected;
    };
    const Case fromEnvironment[] = {
        { "http://127.0.0.1:8080/speak", "direct" },
        { "http://127.9.8.7/", "direct" },
        { "http://localhost:5000/", "direct" },
        { "http://LOCALHOST/", "direct" },
        { "http://[::1]:8080/", "direct" },
        { "http://127.0.0.1.example/", "http env.proxy:3128" },
        { "http://news.example/", "http env.proxy:3128" },
        { "https://news.example/", "socks socks.proxy:1080" },
        { "http://intranet.example/", "direct" },
        { "http://www.corp.example/", "direct" },
        { "http://corp.example/", "direct" },
        { "http://notcorp.example/", "http env.proxy:3128" },
        { "http://10.1.2.3/", "direct" },
    };
    for (const auto& c : fromEnvironment) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(describe(ProxySettings::forURL(*URL::parse(c.url))), c.expected);
    }

    // The settings come before the environment, and still never for loopback.
    platform::Settings::set("proxy.http.host", "settings.proxy");
    platform::Settings::set("proxy.http.port", "8000");
    EXPECT_EQ(describe(ProxySettings::forURL(*URL::parse("http://news.example/"))), "http settings.proxy:8000");
    EXPECT_EQ(describe(ProxySettings::forURL(*URL::parse("http://127.0.0.1:9/"))), "direct");
    platform::Settings::remove("proxy.http.host");
    platform::Settings::remove("proxy.http.port");
    platform::Settings::remove("proxy.useDesktop");
}

TEST(ProxySelection, AnEnvironmentProxyThatCannotBeUnderstoodIsAnError)
{
    platform::Settings::set("proxy.useDesktop", "NO");
    // An unsupported scheme, a missing host, a port above 65535 and a blank in the host each fail
    // with the same error code; the variable is set anew in each iteration.
    for (const char* value : { "ftp://proxy:21", "http://", "http://proxy:99999", "http://a b" }) {
        SCOPED_TRACE(value);
        ScopedVariable http("http_proxy", value);
        auto chosen = ProxySettings::forURL(*URL::parse("http://news.example/"));
        ASSERT_FALSE(chosen.ok());
        EXPECT_EQ(chosen.error().code(), 6);
    }
    platform::Settings::remove("proxy.useDesktop");
}

TEST(ProxySelection, TheDesktopsManualProxyIsUsedWithItsIgnoredHosts)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy.http", TRUE) : nullptr;
    if (!schema)
        GTEST_SKIP() << "the desktop's proxy schema is not installed";
    g_settings_schema_unref(schema);
    GSettings* settings = g_settings_new("org.gnome.system.proxy");
    GSettings* http = g_settings_get_child(settings, "http");
    g_settings_set_string(settings, "mode", "manual");
    const gchar* ignored[] = { "localhost", "*.lan.example", nullptr };
    g_settings_set_strv(settings, "ignore-hosts", ignored);
    g_settings_set_string(http, "host", "desk.proxy");
    g_settings_set_int(http, "port", 8080);

    // proxy.useDesktop is unset here, so forURL consults the desktop's manual proxy; the wildcard
    // ignored host sends printer.lan.example direct.
    EXPECT_EQ(describe(ProxySettings::forURL(*URL::parse("http://news.example/"))), "http desk.proxy:8080");
    EXPECT_EQ(describe(ProxySettings::forURL(*URL::parse("http://printer.lan.example/"))), "direct");
    EXPECT_EQ(describe(ProxySettings::forURL(*URL::parse("http://127.0.0.1:8/"))), "direct");
    // A port of 0 makes the manual proxy an error, not a direct connection.
    g_settings_set_int(http, "port", 0);
    EXPECT_EQ(describe(ProxySettings::forURL(*URL::parse("http://news.example/"))), "error");
    g_settings_set_string(settings, "mode", "none");
    EXPECT_EQ(describe(ProxySettings::forURL(*URL::parse("http://news.example/"))), "direct");

    for (const char* key : { "host", "port" })
        g_settings_reset(http, key);
    for (const char* key : { "mode", "ignore-hosts" })
        g_settings_reset(settings, key);
    g_object_unref(http);
    g_object_unref(settings);
}
