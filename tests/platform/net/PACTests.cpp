/*
 * Checks the proxy auto-config path: PACAnswer::parseList turns an answer string into typed
 * entries or refuses it whole, PACEvaluator::evaluate runs a FindProxyForURL script under wall,
 * CPU, memory and size limits and returns those entries, and DesktopProxySettings names the script
 * from the desktop settings. Tests that change process-wide settings remove or reset them before
 * returning.
 */
#include "platform/foundation/Settings.h"
#include "platform/net/DesktopProxySettings.h"
#include "platform/net/PACAnswer.h"
#include "platform/net/PACEvaluator.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

using platform::net::PACAnswer;
using platform::net::PACEvaluator;
using Type = PACAnswer::Type;

namespace {

// The parse result is dereferenced unchecked, so callers pass only text that parses.
platform::net::URL parsedURL(const std::string& text)
{
    return *platform::net::URL::parse(text);
}

// Wraps a body as FindProxyForURL(url, host), so cases give only the body and can use return and
// the two arguments.
std::string script(const std::string& body)
{
    return "function FindProxyForURL(url, host) {\n" + body + "\n}\n";
}

}

TEST(PACAnswer, ListsAreReadStrictly)
{
    struct Case {
        const char* text;
        std::vector<PACAnswer> expected; // empty: refused
    };
    // Blanks and empty entries between or after semicolons are skipped, keywords ignore case, a
    // bracketed IPv6 host loses its brackets, and ports run from 1 to 65535. A string with no
    // entry at all is refused, and one bad entry refuses the whole list, as the trailing nonsense
    // case shows.
    const Case cases[] = {
        { "DIRECT", { { Type::Direct, "", 0 } } },
        { "PROXY proxy.example:8080", { { Type::HTTP, "proxy.example", 8080 } } },
        { " proxy  10.0.0.1:3128 ;SOCKS [::1]:1080; DIRECT;",
            { { Type::HTTP, "10.0.0.1", 3128 }, { Type::SOCKS, "::1", 1080 }, { Type::Direct, "", 0 } } },
        { "", {} },
        { " ; ; ", {} },
        { "DIRECT extra", {} },
        { "PROXY no-port", {} },
        { "PROXY host:0", {} },
        { "PROXY host:65536", {} },
        { "PROXY host:80x", {} },
        { "PROXY host:80:81", {} },
        { "PROXY bad host:80", {} },
        { "PROXY [not-v6]:80", {} },
        { "PROXY a..b:80", {} },
        { "HTTPS secure.example:443", {} },
        { "PROXY good.example:80; nonsense", {} },
        { "PROXY evil\r\nHost:80", {} },
    };
    for (const auto& c : cases) {
        auto parsed = PACAnswer::parseList(c.text);
        if (c.expected.empty()) {
            EXPECT_FALSE(parsed.ok()) << c.text;
            continue;
        }
        // ASSERT stops the case before *parsed is read from an error.
        ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error().localizedDescription();
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
}

TEST(PACEvaluator, ScriptsAnswerOrAreGivenUpWithinTheirLimits)
{
    // One Limits object serves every case: CPU and memory stay fixed while wallSeconds is
    // overwritten per case, so the checks after the loop run with the last case's 10 seconds.
    PACEvaluator::Limits limits;
    limits.wallSeconds = 3;
    limits.cpuSeconds = 1;
    limits.memoryBytes = 16 * 1024 * 1024;
    struct Case {
        const char* name;
        std::string body;
        std::vector<PACAnswer> expected; // empty: given up
        double wallSeconds;
    };
    // Every helper function the scripts may call, each with one answer it must give.
    const std::string helpers = R"JS(
        var checks = [
            isPlainHostName("intranet") && !isPlainHostName("www.example.org"),
            dnsDomainIs("www.Example.org", ".example.org") && !dnsDomainIs("example.net", ".example.org"),
            localHostOrDomainIs("www", "www.example.org") && localHostOrDomainIs("www.example.org", "www.example.org")
                && !localHostOrDomainIs("www.example.com", "www.example.org"),
            dnsDomainLevels("www.example.org") === 2 && dnsDomainLevels("intranet") === 0,
            shExpMatch("http://host/a/b.html", "*/a/*") && shExpMatch("a.b", "?.b") && !shExpMatch("a.b", "a.c") && shExpMatch("x(1)", "x(?)"),
            isInNet("10.1.2.3", "10.0.0.0", "255.0.0.0") && !isInNet("11.1.2.3", "10.0.0.0", "255.0.0.0"),
            isInNet("localhost", "127.0.0.0", "255.0.0.0"),
            dnsResolve("127.0.0.1") === "127.0.0.1" && isResolvable("localhost"),
            dnsResolve("no-such-host.invalid") === null && !isResolvable("no-such-host.invalid"),
            /^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$/.test(myIpAddress()),
            weekdayRange("SUN", "SAT") && weekdayRange("SAT", "FRI", "GMT") && !weekdayRange("XYZ"),
            dateRange("JAN", "DEC") && dateRange(1, 31) && !dateRange(1990, 1991) && dateRange(2000, 2999),
            timeRange(0, 24) && timeRange(0, 0, 0, 23, 59, 59) && !timeRange("bad"),
            typeof require === "undefined" && typeof XMLHttpRequest === "undefined" && typeof print === "undefined"
        ];
        for (var i = 0; i < checks.length; ++i)
            if (!checks[i])
                return "PROXY failed-check-" + i + ":1";
        return "PROXY all-helpers-ok:1";
    )JS";
    // With 0.5 wall seconds a loop is ended by the wall limit before the 1-second CPU limit; with
    // 30, only the CPU limit can end it in time, and the allocating case likewise needs the memory
    // limit. The helpers case puts the first failing check's index into its answer, so a failure
    // names the helper.
    const Case cases[] = {
        { "direct", "return 'DIRECT';", { { Type::Direct, "", 0 } }, 3 },
        { "proxy for the host", "return host === 'www.example.org' ? 'PROXY proxy.example:3128' : 'DIRECT';",
            { { Type::HTTP, "proxy.example", 3128 } }, 3 },
        { "list", "return 'PROXY a.example:1; SOCKS b.example:2; DIRECT';",
            { { Type::HTTP, "a.example", 1 }, { Type::SOCKS, "b.example", 2 }, { Type::Direct, "", 0 } }, 3 },
        { "helpers", helpers, { { Type::HTTP, "all-helpers-ok", 1 } }, 3 },
        { "loops", "while (true) { }", {}, 0.5 },
        { "loops past the CPU limit", "while (true) { }", {}, 30 },
        { "allocates without end", "var all = []; while (true) all.push(new Array(65536).join('x') + all.length);", {}, 30 },
        { "throws", "throw new Error('no proxy for you');", {}, 3 },
        { "answers garbage", "return 'PROXY';", {}, 3 },
        { "answers a number", "return 42;", {}, 3 },
        // Past its share of look-ups a script hears "not found" at once.
        { "asks too often",
            "for (var i = 0; i < 100000; ++i) if (dnsResolve('h' + i + '.invalid') !== null) return 'PROXY resolved:1'; return 'DIRECT';",
            { { Type::Direct, "", 0 } }, 10 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        limits.wallSeconds = c.wallSeconds;
        auto answers = PACEvaluator::evaluate(script(c.body), parsedURL("http://www.example.org/page?q=1"), limits);
        if (c.expected.empty()) {
            EXPECT_FALSE(answers.ok());
            continue;
        }
        ASSERT_TRUE(answers.ok()) << answers.error().localizedDescription();
        EXPECT_EQ(*answers, c.expected);
    }

    // A syntax error and a script without FindProxyForURL both fail rather than answer.
    EXPECT_FALSE(PACEvaluator::evaluate("var x = ;", parsedURL("http://a.example/"), limits).ok());
    EXPECT_FALSE(PACEvaluator::evaluate("var noFunction = 1;", parsedURL("http://a.example/"), limits).ok());
    // Ten bytes is less than any wrapped script, so it is refused by size.
    limits.maxScriptBytes = 10;
    EXPECT_FALSE(PACEvaluator::evaluate(script("return 'DIRECT';"), parsedURL("http://a.example/"), limits).ok());
}

TEST(PACEvaluator, MissingHelperIsAnErrorNotACrash)
{
    // Points evaluation at a helper program that does not exist; EXPECT rather than ASSERT keeps
    // the removal reachable, so later tests use the default helper.
    platform::Settings::set("proxy.pacHelper", "/nonexistent/tellora-pac-helper");
    EXPECT_FALSE(PACEvaluator::evaluate(script("return 'DIRECT';"), parsedURL("http://a.example/")).ok());
    platform::Settings::remove("proxy.pacHelper");
}

TEST(DesktopProxySettings, AutomaticModeNamesTheScript)
{
    // Checks only that the schema is installed, then drops the reference; g_settings_new would
    // abort on a missing schema.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
    if (!schema)
        GTEST_SKIP() << "the desktop's proxy schema is not installed";
    g_settings_schema_unref(schema);
    GSettings* settings = g_settings_new("org.gnome.system.proxy");
    // These writes reach the user's real settings store, which is why both keys are reset at the
    // end.
    g_settings_set_string(settings, "autoconfig-url", "http://config.example/proxy.pac");
    g_settings_set_string(settings, "mode", "none");
    EXPECT_EQ(platform::net::DesktopProxySettings::autoConfigURL(), std::nullopt);
    g_settings_set_string(settings, "mode", "auto");
    EXPECT_EQ(platform::net::DesktopProxySettings::autoConfigURL(), "http://config.example/proxy.pac");
    // proxy.useDesktop set to NO makes the desktop's automatic mode count for nothing.
    platform::Settings::set("proxy.useDesktop", "NO");
    EXPECT_EQ(platform::net::DesktopProxySettings::autoConfigURL(), std::nullopt);
    platform::Settings::remove("proxy.useDesktop");
    g_settings_reset(settings, "mode");
    g_settings_reset(settings, "autoconfig-url");
    g_object_unref(settings);
}
