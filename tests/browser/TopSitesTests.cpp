// The New Tab page: the library's most visited records as tiles in visit order, with their
// titles shortened and escaped and their links kept to web pages and library files; the
// pane it goes into keeps its web view and is marked as showing the page.

#include "mainscreen/StartUpEnvironment.h"
#include "support/MainScreenUnderTest.h"

#include "browser/ReadingList.h"
#include "browser/TopSitesPage.h"
#include "browser/URLBar.h"
#include "browser/WebPanes.h"

#include "library/DbManager.h"
#include "library/LumoItem.h"

#include "platform/foundation/Folders.h"
#include "platform/foundation/UUID.h"
#include "platform/headless/WebViewDouble.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform;

namespace {

// Builds a library record of type "URL" with the given title, address and visit count. The uuid
// defaults to a fresh one, so a test passes its own only when it checks the thumbnail path built
// from it.
LumoItem visited(const std::string& title, const std::string& url, int visits, std::string uuid = makeUUIDString())
{
    LumoItem record;
    record.title = title;
    record.url1 = url;
    record.kType = "URL";
    record.kUUID = std::move(uuid);
    record.visits = visits;
    return record;
}

// Counts non-overlapping matches: each search resumes after the end of the previous match, so "aa"
// is found twice in "aaaa", not three times.
std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A main screen under test whose back button is a custom button set disabled at the start, so a
// test can see whether opening the New Tab page enables it; the virtual clock is moved on 5 before
// any test step runs.
struct TopSitesScreen {
    TopSitesScreen()
    {
        // The button goes in through the binding outlets and is then reached again through
        // views(), which is where the checks read it.
        main.webPanes().outletsForBinding().browserBackButton = Button::create(ButtonType::Custom);
        main.webPanes().views().browserBackButton->setEnabled(false);
        env.time.advance(5);
    }

    // Saves a copy whose orderIndex is the table's record count before the save, so each saved
    // record goes after those already in that table. A refused save fails the test and returns
    // from this helper only.
    void save(const LumoItem& record, const char* table = "bookmarks_table")
    {
        LumoItem copy = record;
        copy.orderIndex = main.library().getLumoRecordsCount(table);
        ASSERT_TRUE(main.library().saveRecordLumorandeDB_parent_tableName(copy, nullptr, table));
    }

    // Pane n as numbered by the web panes; the reference stays tied to the screen's own pane
    // state.
    PaneState& pane(int n) { return *main.webPanes().pane(n); }

    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest main;
};

}

// A title of 24 units stays whole, while longer ones keep their first 25 units and gain "...": 25
// b's become 25 b's plus "...", and 40 c's become 25 c's plus "...".
TEST(TopSites, TilesFollowVisitsWithShortenedTitles)
{
    const std::string uuid = makeUUIDString();
    std::vector<LumoItem> records {
        visited(std::string(24, 'a'), "http://a.test/", 1, uuid),
        visited(std::string(25, 'b'), "https://b.test/x?y=1&z=2", 1),
        visited(std::string(40, 'c'), "http://c.test/", 1),
        // Counted in UTF-16 units: 24 accented letters fit whole.
        visited("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
            "http://d.test/", 1),
    };
    // The page is built straight from the records, with no library or pane involved.
    const std::string html = browser::topSitesPage(records);

    // rfind at position 0 only matches at the start, so this checks that the page begins with the
    // style header.
    EXPECT_EQ(html.rfind("<html><head><style>", 0), 0u);
    EXPECT_NE(html.find("</style></head><title>New Tab</title><body><div id='container'><ul id='filter'>"
                        "<li class='current'>Most Visited</li></ul><ul id='portfolio'>"),
        std::string::npos);
    // A tile links to the address and shows the thumbnail kept under
    // .lumorande_docs/<uuid>/thumbnail.png at 230 by 230, followed by the title.
    EXPECT_NE(html.find("<li class='all'> <a href='http://a.test/'><img src='.lumorande_docs/" + uuid
                  + "/thumbnail.png' height='230' width='230'>" + std::string(24, 'a') + "</a></li>"),
        std::string::npos);
    // The & of the query is written as &amp; inside the single-quoted href.
    EXPECT_NE(html.find("<a href='https://b.test/x?y=1&amp;z=2'>"), std::string::npos);
    EXPECT_NE(html.find(">" + std::string(25, 'b') + "...</a>"), std::string::npos);
    EXPECT_NE(html.find(">" + std::string(25, 'c') + "...</a>"), std::string::npos);
    // No run of 26 c's anywhere proves the 40-letter title was cut and not shown in full after the
    // cut one.
    EXPECT_EQ(html.find(std::string(26, 'c')), std::string::npos);
    EXPECT_EQ(occurrences(html, "\xC3\xA9..."), 0u);
    // All four records have one visit, so the tiles keep the order the records were given in.
    EXPECT_LT(html.find("a.test"), html.find("b.test"));
    EXPECT_LT(html.find("b.test"), html.find("c.test"));
    // The last 25 characters are exactly the closing tags of the list, container, body and page.
    EXPECT_EQ(html.substr(html.size() - 25), "</ul></div></body></html>");
}

TEST(TopSites, LibraryTextIsEscapedAndLinksStayToWebPagesAndLibraryFiles)
{
    // The documents folder is where file links must point for a tile to be kept.
    const std::string documents = Folders::documents();
    struct Case {
        std::string title;
        std::string url;
        std::string uuid;
        bool tile;
        std::string expected; // a part of the page when there is a tile
    };
    // A quote in an address becomes &#39;, so it cannot close the href attribute, and a uuid that
    // climbs folders gives an empty image source while the tile itself stays.
    const std::vector<Case> cases {
        { "<script>alert(1)</script>", "http://a.test/", makeUUIDString(), true, ">&lt;script&gt;alert(1)&lt;/script&gt;...</a>" },
        { "quote", "http://a.test/'onmouseover='alert(1)", makeUUIDString(), true, "href='http://a.test/&#39;onmouseover=&#39;alert(1)'" },
        { "bad folder", "http://a.test/", "../../etc", true, "<img src='' height" },
        // Addresses as the web writes them get their tile, escaped as browsers escape them.
        { "raw path", "http://a.test/caf\u00e9 [x]|y^", makeUUIDString(), true, "href='http://a.test/caf%C3%A9%20%5Bx%5D%7Cy%5E'" },
        { "raw query", "https://b.test/?tag[]=x", makeUUIDString(), true, "href='https://b.test/?tag%5B%5D=x'" },
        { "offline copy", "file://" + documents + "/saved/page.html", makeUUIDString(), true,
            "href='file://" + documents + "/saved/page.html'" },
        { "offline path", documents + "/saved/page.html", makeUUIDString(), true, "href='" + documents + "/saved/page.html'" },
        { "script link", "javascript:alert(1)", makeUUIDString(), false, "" },
        { "outside file", "file:///etc/passwd", makeUUIDString(), false, "" },
        { "climbing file", "file://" + documents + "/../secret.html", makeUUIDString(), false, "" },
        { "other scheme", "lumorande://TopSites", makeUUIDString(), false, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Each case builds a page from its single record, so either one tile or none is expected.
        const std::string html = browser::topSitesPage({ visited(c.title, c.url, 1, c.uuid) });
        EXPECT_EQ(occurrences(html, "<li class='all'>"), c.tile ? 1u : 0u);
        if (c.tile) {
            EXPECT_NE(html.find(c.expected), std::string::npos) << html.substr(html.find("<ul id='portfolio'>"));
        }
        // No case may leave a raw script tag in the page, whether or not it made a tile.
        EXPECT_EQ(html.find("<script>"), std::string::npos);
    }
}

// Thirteen records with 100 down to 88 visits, split between two tables, so the page must draw on
// both and drop the least visited.
TEST(TopSites, PaneShowsTheTwelveMostVisitedInPlace)
{
    TopSitesScreen screen;
    for (int i = 0; i < 13; ++i)
        screen.save(visited("site " + std::to_string(i), "http://s" + std::to_string(i) + ".test/", 100 - i),
            i % 2 ? "RSS_table" : "bookmarks_table");
    // Pane 1 is current, yet the page is opened into pane 3, so the target pane comes from the
    // call rather than from the current one.
    screen.main.webPanes().setCurrentLumorandeViewId(1);
    PaneState& third = screen.pane(3);
    // The web view is kept to prove afterwards that the pane still holds the same object.
    auto webView = third.views().webView;
    // Pane 3 starts with a detected feed and RSS turned on; opening the page must clear both.
    third.feedDetected(true);
    screen.main.readingList().setRSSActivated(3, true);

    screen.main.openNewTabPage(3);

    EXPECT_EQ(third.views().webView, webView);
    EXPECT_EQ(third.currentURL(), "lumorande://TopSites");
    EXPECT_FALSE(third.isRSSable());
    EXPECT_FALSE(screen.main.readingList().isRSSActivated(3));
    EXPECT_TRUE(screen.main.webPanes().views().browserBackButton->isEnabled());
    EXPECT_EQ(screen.main.urlBar().addressField()->text(), "lumorande://TopSites");

    auto web = std::dynamic_pointer_cast<headless::WebViewDouble>(webView);
    // Moving the clock on lets the pane's load reach the web view double's delegate.
    screen.env.time.advance(5);
    // The page goes through the pane's load filter with the documents folder as its address.
    const std::string asked = "ask 5 " + net::URL::fileURL(Folders::documents(), true).absoluteString();
    // Delegate calls are matched by prefix only, so anything the double appends after the address
    // does not matter.
    const auto calls = web->delegateCalls();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const std::string& call) { return call.rfind(asked, 0) == 0; }));
    // Rebuilt from the library's top visits: twelve tiles, with s12 (88 visits, the fewest) left
    // out and s0 first.
    const std::string html = browser::topSitesPage(screen.main.library().getTabTopVisits());
    EXPECT_EQ(occurrences(html, "<li class='all'>"), 12u);
    EXPECT_EQ(html.find("s12.test"), std::string::npos);
    // Checks each adjacent pair from s0 to s11, so the tiles run from most to least visited.
    for (int i = 0; i + 1 < 12; ++i)
        EXPECT_LT(html.find("s" + std::to_string(i) + ".test/"), html.find("s" + std::to_string(i + 1) + ".test/"));
}

TEST(TopSites, AnEmptyLibraryLeavesThePaneAsItWas)
{
    TopSitesScreen screen;
    // Every record in both tables is deleted, so the library has no top visits to show.
    for (const char* table : { "bookmarks_table", "RSS_table" }) {
        for (const LumoItem& record : screen.main.library().getLumoRecords_filter(table, ""))
            ASSERT_TRUE(screen.main.library().deleteLumoRecord_tableName(record, table));
    }
    ASSERT_TRUE(screen.main.library().getTabTopVisits().empty());
    PaneState& first = screen.pane(1);
    first.setCurrentURL("http://before.test/");
    screen.main.urlBar().addressField()->setText("http://before.test/");
    // The request count before opening, to prove afterwards that nothing was loaded.
    const auto requests = std::dynamic_pointer_cast<headless::WebViewDouble>(first.views().webView)->requests().size();

    screen.main.openNewTabPage(1);

    // With no records, the pane, address field and back button all stay as they were set before.
    EXPECT_EQ(first.currentURL(), "http://before.test/");
    EXPECT_FALSE(first.isLoadingTopPage());
    EXPECT_EQ(screen.main.urlBar().addressField()->text(), "http://before.test/");
    EXPECT_FALSE(screen.main.webPanes().views().browserBackButton->isEnabled());
    EXPECT_EQ(std::dynamic_pointer_cast<headless::WebViewDouble>(first.views().webView)->requests().size(), requests);
}
