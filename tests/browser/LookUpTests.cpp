// Look-ups of the selected web text on the headless web view: which pane opens which
// address, how the selection is escaped, and what is refused.

#include "mainscreen/StartUpEnvironment.h"
#include "support/MainScreenUnderTest.h"

#include "browser/LookUps.h"
#include "browser/WebPanes.h"
#include "editor/DocumentEditor.h"
#include "mainscreen/Halo.h"
#include "mainscreen/NetworkMonitor.h"
#include "mainscreen/ToastManager.h"
#include "mainscreen/ToastNotification.h"
#include "platform/headless/WebViewDouble.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"
#include "speech/ReadAloud.h"

#include <gtest/gtest.h>

using namespace platform;
using platform::headless::WebViewDouble;

namespace {

// Fixture that sets all three look-up sites to Spanish-language ones. The cases show that British
// English ignores the search and encyclopedia sites in favour of the default English ones. The
// dictionary site is used as set in every language shown.
struct LookUpScreen {
    LookUpScreen()
    {
        auto& lookUps = main.lookUps();
        lookUps.setSearchEngineSiteURL("http://www.google.es");
        lookUps.setEncyclopediaSiteURL("http://es.wikipedia.org");
        lookUps.setDictionarySiteURL("http://es.thefreedictionary.com");
    }

    testsupport::MainScreenUnderTest& c() { return main; }
    PaneState& pane(int n) { return *main.webPanes().pane(n); }

    // Empty when the pane's web view is not the headless double, so a missing double reads as no
    // requests.
    std::vector<std::string> requestsOf(int n)
    {
        auto web = std::dynamic_pointer_cast<WebViewDouble>(pane(n).views().webView);
        return web ? web->requestURLs() : std::vector<std::string>();
    }

    std::string lastRequestOf(int n)
    {
        auto urls = requestsOf(n);
        // Empty string when the pane has made no request yet.
        return urls.empty() ? std::string() : urls.back();
    }

    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest main;
};

using LookUp = void (LookUps::*)();

}

TEST(LookUps, EachServiceOpensItsAddressInTheNeighbouringPane)
{
    struct Case {
        const char* name;
        LookUp lookUp;
        const char* language;
        int currentPane;
        bool editing;
        const char* selection;
        int expectedPane;
        const char* expectedURL;
        const char* selectionAfter;
    };
    // Target pane rule as the cases show it: from pane 1 to pane 2, from pane 2 to pane 3, from
    // pane 3 to pane 2, and always pane 3 while editing. The three search engines empty the
    // selection, while the encyclopedia and dictionary keep it. Reserved characters and spaces are
    // percent-encoded, and non-ASCII letters become their UTF-8 bytes in percent form.
    const Case cases[] = {
        // British English keeps the default sites, not its table entries.
        { "google british", &LookUps::searchEngine, "EnglishGb", 1, false, "a/b c", 2, "http://www.google.com/search?q=a%2Fb%20c", "" },
        { "google current language", &LookUps::searchEngine, "SpanishEs", 3, false, "casa", 2, "http://www.google.es/search?q=casa", "" },
        { "bing from pane 2", &LookUps::bing, "EnglishUs", 2, false, "x&y=1", 3, "http://www.bing.com/search?q=x%26y%3D1", "" },
        { "yahoo", &LookUps::yahoo, "EnglishUs", 1, false, "#?'", 2, "http://search.yahoo.com/search?p=%23%3F%27", "" },
        { "wiki british", &LookUps::encyclopedia, "EnglishGb", 1, false, "Tea time", 2, "http://en.wikipedia.org/?search=Tea%20time",
            "Tea time" },
        { "wiki current language", &LookUps::encyclopedia, "SpanishEs", 2, false, "sol", 3, "http://es.wikipedia.org/?search=sol", "sol" },
        { "dictionary", &LookUps::dictionary, "SpanishEs", 1, false, "árbol", 2, "http://es.thefreedictionary.com/%C3%A1rbol", "árbol" },
        // While a document is being edited every look-up goes to pane 3.
        { "editing from pane 2", &LookUps::searchEngine, "EnglishGb", 2, true, "pen", 3, "http://www.google.com/search?q=pen", "" },
        { "editing from pane 1", &LookUps::dictionary, "SpanishEs", 1, true, "pluma", 3, "http://es.thefreedictionary.com/pluma", "pluma" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        LookUpScreen screen;
        screen.c().networkMonitor().setConnected(true);
        screen.c().readAloud().setTTSLang(test.language);
        screen.c().webPanes().setCurrentLumorandeViewId(test.currentPane);
        screen.c().documentEditor().setEditing(test.editing);
        screen.c().halo().setSelectedWebText(test.selection);

        (screen.c().lookUps().*test.lookUp)();
        // One second of virtual time lets the request reach the target pane.
        screen.env.time.advance(1);

        EXPECT_EQ(screen.lastRequestOf(test.expectedPane), test.expectedURL);
        EXPECT_EQ(screen.pane(test.expectedPane).currentURL(), test.expectedURL);
        EXPECT_EQ(screen.c().halo().selectedWebText(), test.selectionAfter);
        if (test.editing) {
            // While editing, pane 3 also becomes the current pane, not only the one that loads.
            EXPECT_EQ(screen.c().webPanes().currentLumorandeViewId(), 3);
        }
        auto& shownView = screen.pane(test.expectedPane).views().browserView;
        // Passes when the target pane has no browser view, or when it has one that is not hidden.
        EXPECT_FALSE(shownView && shownView->isHidden());
    }
}

TEST(LookUps, CatalanAndGalicianDictionariesAppendTheWordToTheirQuery)
{
    for (const char* language : { "Catalan", "Valencian", "Galician" }) {
        SCOPED_TRACE(language);
        LookUpScreen screen;
        screen.c().networkMonitor().setConnected(true);
        screen.c().readAloud().setTTSLang(language);
        // The site URL ends in the query's '=', and for each of these languages the encoded words
        // are appended right after it.
        screen.c().lookUps().setDictionarySiteURL("http://dlc.iec.cat/results.asp?txtEntrada=");
        screen.c().halo().setSelectedWebText("casa gran");
        screen.c().lookUps().dictionary();
        screen.env.time.advance(1);
        EXPECT_EQ(screen.lastRequestOf(2), "http://dlc.iec.cat/results.asp?txtEntrada=casa%20gran");
    }
}

TEST(LookUps, RepeatingALookUpUsesWhatTheFirstLeftOfTheSelection)
{
    LookUpScreen screen;
    screen.c().networkMonitor().setConnected(true);
    screen.c().readAloud().setTTSLang("EnglishGb");
    screen.c().webPanes().setCurrentLumorandeViewId(1);
    screen.c().halo().setSelectedWebText("word");

    screen.c().lookUps().dictionary();
    // The dictionary keeps the selection, so both calls look up "word"; only the last request is
    // checked.
    screen.c().lookUps().dictionary();
    screen.env.time.advance(1);
    EXPECT_EQ(screen.lastRequestOf(2), "http://es.thefreedictionary.com/word");

    // The first search empties the selection, so the second looks up the empty text.
    screen.c().lookUps().searchEngine();
    screen.env.time.advance(1);
    EXPECT_EQ(screen.lastRequestOf(2), "http://www.google.com/search?q=word");
    screen.c().lookUps().searchEngine();
    screen.env.time.advance(1);
    // After the first search engine call emptied the selection, the second sends an empty query.
    EXPECT_EQ(screen.lastRequestOf(2), "http://www.google.com/search?q=");
}

TEST(LookUps, WithoutASelectionEachServiceLooksUpTheEmptyTextInTheNeighbouringPane)
{
    struct Case {
        const char* name;
        LookUp lookUp;
        const char* opened;
    };
    const Case cases[] = {
        { "google", &LookUps::searchEngine, "http://www.google.com/search?q=" },
        { "bing", &LookUps::bing, "http://www.bing.com/search?q=" },
        { "yahoo", &LookUps::yahoo, "http://search.yahoo.com/search?p=" },
        { "wikipedia", &LookUps::encyclopedia, "http://en.wikipedia.org/?search=" },
        { "dictionary", &LookUps::dictionary, "http://es.thefreedictionary.com/" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LookUpScreen screen;
        screen.c().networkMonitor().setConnected(true);
        screen.c().readAloud().setTTSLang("EnglishGb");
        screen.c().webPanes().setCurrentLumorandeViewId(1);
        screen.c().halo().clearSelectedWebText();
        // Pane 1 is current, so pane 2 is the target. This snapshot shows that pane 3 gets no
        // request.
        auto before = screen.requestsOf(3);

        (screen.c().lookUps().*c.lookUp)();
        screen.env.time.advance(1);

        EXPECT_EQ(screen.lastRequestOf(2), c.opened);
        EXPECT_EQ(screen.requestsOf(3), before);
    }
}

TEST(LookUps, OfflineOnlyAlertsAndKeepsTheSelection)
{
    LookUpScreen screen;
    screen.c().networkMonitor().setConnected(false);
    screen.c().halo().setSelectedWebText("word");
    auto before = screen.requestsOf(2);

    screen.c().lookUps().searchEngine();
    screen.env.time.advance(1);

    // Offline, no request is made, the selection is kept, and the last toast carries the
    // not-connected text.
    EXPECT_EQ(screen.requestsOf(2), before);
    EXPECT_EQ(screen.c().halo().selectedWebText(), "word");
    ASSERT_FALSE(ToastManager::sharedManager().shownButtons().empty());
    EXPECT_EQ(ToastManager::sharedManager().shownButtons().back()->notification()->description(), "Not connected to the Internet.");
}

TEST(LookUps, SitesThatAreNotWebAddressesLoadNothing)
{
    for (const char* site : { "file:///etc", "javascript:alert(1)//" }) {
        SCOPED_TRACE(site);
        LookUpScreen screen;
        screen.c().networkMonitor().setConnected(true);
        screen.c().readAloud().setTTSLang("SpanishEs");
        // Editing makes pane 3 the target. The file and javascript sites leave its request list
        // unchanged.
        screen.c().documentEditor().setEditing(true);
        screen.c().lookUps().setDictionarySiteURL(site);
        screen.c().halo().setSelectedWebText("passwd");
        auto before = screen.requestsOf(3);

        screen.c().lookUps().dictionary();
        screen.env.time.advance(1);

        EXPECT_EQ(screen.requestsOf(3), before);
    }
}
