/*
 * Checks the browser's address rules as plain function calls: which parsed addresses the load
 * filter admits under the "whitelist" and "open" settings, how typed text becomes an address or
 * nothing, how search text is escaped into one query value, and which links count as feeds or
 * commands. Each test removes the settings it sets, so no mode or search host carries into the
 * next test.
 */
#include "browser/BrowserRules.h"

#include "platform/foundation/Folders.h"
#include "platform/foundation/Settings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Holds the load filter mode for one scope and removes the key when destroyed, so a failed
// expectation inside the scope still leaves no mode behind for later cases.
class ModeGuard {
public:
    explicit ModeGuard(const char* mode) { Settings::set("browser.load_filter", mode); }
    ~ModeGuard() { Settings::remove("browser.load_filter"); }
};

}

TEST(BrowserRules, LoadFilterJudgesTheParsedAddressInBothModes)
{
    // A file under the documents folder: refused in whitelist mode but loaded in open mode, while
    // an address that climbs out with /.. or names a sibling folder starting with the same text is
    // refused in both modes.
    std::string document = net::URL::fileURL(Folders::documents() + "/.lumorande_docs/x/readLaterHTML.html").absoluteString();
    struct Case {
        std::string url;
        bool whitelist;
        bool open;
    };
    const Case cases[] = {
        { "about:blank", true, true },
        { "http://www.google.com/m/search?q=a", true, true },
        { "https://translate.google.co.uk/translate?u=x", true, true },
        { "http://google.com/", true, true },
        // The engine's name inside another site's host, path or query does not count.
        { "http://google.example.com/", false, true },
        { "http://notgoogle.com/", false, true },
        { "http://example.org/?x=.google.&about:blank", false, true },
        { "tellora://anything", true, true },
        { "lumorande://TopSites", true, true },
        { "x-twwebview://dom-loaded", true, true },
        { "x-twwebview://elsewhere", false, false },
        { "mailto:someone@example.org", false, true },
        { "newWindow:http%3A%2F%2Fexample.org%2F", false, true },
        { "newWindow:http%3A%2F%2Fwww.google.com%2F", true, true },
        { "javascript:alert(1)", false, false },
        { "ftp://example.org/file", false, false },
        { "file:///etc/passwd", false, false },
        { document, false, true },
        { net::URL::fileURL(Folders::documents(), true).absoluteString(), false, true },
        { net::URL::fileURL(Folders::documents() + "/../x").absoluteString(), false, false },
        { net::URL::fileURL(Folders::documents() + "-other/x").absoluteString(), false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto url = net::URL::parse(c.url);
        ASSERT_TRUE(url);
        {
            // This guard lives only in the inner block, so its removal runs before the open guard
            // sets the key and each check reads exactly one mode.
            ModeGuard guard("whitelist");
            EXPECT_EQ(browser::admitsLoad(*url), c.whitelist);
        }
        ModeGuard guard("open");
        EXPECT_EQ(browser::admitsLoad(*url), c.open);
    }
}

TEST(BrowserRules, TypedTextBecomesAnAddressOrNothing)
{
    struct Case {
        std::string typed;
        std::optional<std::string> address;
    };
    const Case cases[] = {
        { "example.org/a?b=c", "http://example.org/a?b=c" },
        { "https://secure.example.org/", "https://secure.example.org/" },
        { "http://example.org", "http://example.org" },
        { "two words", std::nullopt },
        { "http://two words", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto address = browser::typedAddress(c.typed);
        EXPECT_EQ(address ? std::optional<std::string>(address->absoluteString()) : std::nullopt, c.address);
    }
}

TEST(BrowserRules, SearchTextTravelsAsOneQueryValue)
{
    // Every reserved character, space, &, =, # and / included, becomes a percent escape, so the
    // whole text stays one q value; with no search_host set the default host is used.
    EXPECT_EQ(
        browser::searchPageAddress("fish & chips=good #1/2"), "http://www.google.com/m/search?q=fish%20%26%20chips%3Dgood%20%231%2F2");
    Settings::set("browser.search_host", "search.example.net");
    // The plus sign is escaped as %2B too, so it cannot be read back as a space.
    EXPECT_EQ(browser::searchPageAddress("a+b"), "http://search.example.net/m/search?q=a%2Bb");
    Settings::remove("browser.search_host");
}

TEST(BrowserRules, FeedLinksAndCommandPrefixes)
{
    // The extension decides regardless of case: .rss and .georss mark a feed, while a path merely
    // named rss, an .xml file or rss.html does not.
    for (const char* feed : { "http://a.example/news.rss", "http://a.example/map.georss", "http://a.example/x.RSS" })
        EXPECT_TRUE(browser::isFeedLink(*net::URL::parse(feed))) << feed;
    for (const char* page : { "http://a.example/rss", "http://a.example/feed.xml", "http://a.example/rss.html" })
        EXPECT_FALSE(browser::isFeedLink(*net::URL::parse(page))) << page;

    EXPECT_TRUE(browser::isSystemCommand("lumorande://TopSites"));
    EXPECT_TRUE(browser::isSystemCommand("http://lumorande:kmemory"));
    EXPECT_FALSE(browser::isSystemCommand("http://example.org/lumorande:x"));
    EXPECT_TRUE(browser::isEditionCommand("tellora:x"));
    EXPECT_FALSE(browser::isEditionCommand("tellora4s://example.org"));
}
