// Look-ups of the selected web text on the headless web view: which pane opens which
// address, how the selection is escaped, and what is refused.

#include "mainscreen/LumorandeViewController.h"
#include "mainscreen/StartUpEnvironment.h"

#include "mainscreen/ToastManager.h"
#include "platform/headless/WebViewDouble.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <gtest/gtest.h>

using namespace platform;
using platform::headless::WebViewDouble;

namespace {

struct MainScreen {
    MainScreen() : controller(env.buildController())
    {
        auto& globals = lumorandeGlobals();
        globals.searchEngineSiteURL = "http://www.google.es";
        globals.encyclopediaSiteURL = "http://es.wikipedia.org";
        globals.dictionarySiteURL = "http://es.thefreedictionary.com";
    }

    LumorandeViewController& c() { return *controller; }
    PaneState& pane(int n) { return *controller->pane(n); }

    std::vector<std::string> requestsOf(int n)
    {
        auto web = std::dynamic_pointer_cast<WebViewDouble>(pane(n).webView);
        return web ? web->requestURLs() : std::vector<std::string>();
    }

    std::string lastRequestOf(int n)
    {
        auto urls = requestsOf(n);
        return urls.empty() ? std::string() : urls.back();
    }

    mainscreentest::StartUpEnvironment env;
    std::shared_ptr<LumorandeViewController> controller;
};

using LookUp = void (LumorandeViewController::*)();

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
    const Case cases[] = {
        // British English keeps the default sites, not its table entries.
        { "google british", &LumorandeViewController::googleContextMenu, "EnglishGb", 1, false, "a/b c", 2,
            "http://www.google.com/search?q=a%2Fb%20c", "" },
        { "google current language", &LumorandeViewController::googleContextMenu, "SpanishEs", 3, false, "casa", 2,
            "http://www.google.es/search?q=casa", "" },
        { "bing from pane 2", &LumorandeViewController::bingContextMenu, "EnglishUs", 2, false, "x&y=1", 3,
            "http://www.bing.com/search?q=x%26y%3D1", "" },
        { "yahoo", &LumorandeViewController::yahooContextMenu, "EnglishUs", 1, false, "#?'", 2,
            "http://search.yahoo.com/search?p=%23%3F%27", "" },
        { "wiki british", &LumorandeViewController::wikiContextMenu, "EnglishGb", 1, false, "Tea time", 2,
            "http://en.wikipedia.org/?search=Tea%20time", "Tea time" },
        { "wiki current language", &LumorandeViewController::wikiContextMenu, "SpanishEs", 2, false, "sol", 3,
            "http://es.wikipedia.org/?search=sol", "sol" },
        { "dictionary", &LumorandeViewController::dictionaryContextMenu, "SpanishEs", 1, false, "árbol", 2,
            "http://es.thefreedictionary.com/%C3%A1rbol", "árbol" },
        // While a document is being edited every look-up goes to pane 3.
        { "editing from pane 2", &LumorandeViewController::googleContextMenu, "EnglishGb", 2, true, "pen", 3,
            "http://www.google.com/search?q=pen", "" },
        { "editing from pane 1", &LumorandeViewController::dictionaryContextMenu, "SpanishEs", 1, true, "pluma", 3,
            "http://es.thefreedictionary.com/pluma", "pluma" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        MainScreen screen;
        screen.c().networkMonitor().setConnected(true);
        screen.c().readAloudFeature().setTTSLang(test.language);
        screen.c().webPanes().setCurrentPaneNumber(test.currentPane);
        screen.c().documentEditor().setEditing(test.editing);
        screen.c().halo().setSelectedWebText(test.selection);

        (screen.c().*test.lookUp)();
        screen.env.time.advance(1);

        EXPECT_EQ(screen.lastRequestOf(test.expectedPane), test.expectedURL);
        EXPECT_EQ(screen.pane(test.expectedPane).currentURL, test.expectedURL);
        EXPECT_EQ(screen.c().halo().selectedWebText(), test.selectionAfter);
        if (test.editing) {
            EXPECT_EQ(screen.c().webPanes().currentPaneNumber(), 3);
        }
        auto& shownView = screen.pane(test.expectedPane).browserView;
        EXPECT_FALSE(shownView && shownView->isHidden());
    }
}

TEST(LookUps, CatalanAndGalicianDictionariesAppendTheWordToTheirQuery)
{
    for (const char* language : { "Catalan", "Valencian", "Galician" }) {
        SCOPED_TRACE(language);
        MainScreen screen;
        screen.c().networkMonitor().setConnected(true);
        screen.c().readAloudFeature().setTTSLang(language);
        lumorandeGlobals().dictionarySiteURL = "http://dlc.iec.cat/results.asp?txtEntrada=";
        screen.c().halo().setSelectedWebText("casa gran");
        screen.c().dictionaryContextMenu();
        screen.env.time.advance(1);
        EXPECT_EQ(screen.lastRequestOf(2), "http://dlc.iec.cat/results.asp?txtEntrada=casa%20gran");
    }
}

TEST(LookUps, RepeatingALookUpUsesWhatTheFirstLeftOfTheSelection)
{
    MainScreen screen;
    screen.c().networkMonitor().setConnected(true);
    screen.c().readAloudFeature().setTTSLang("EnglishGb");
    screen.c().webPanes().setCurrentPaneNumber(1);
    screen.c().halo().setSelectedWebText("word");

    screen.c().dictionaryContextMenu();
    screen.c().dictionaryContextMenu();
    screen.env.time.advance(1);
    EXPECT_EQ(screen.lastRequestOf(2), "http://es.thefreedictionary.com/word");

    // The first search empties the selection, so the second has nothing to look up and
    // opens the search engine's own site instead of searching for nothing.
    screen.c().googleContextMenu();
    screen.env.time.advance(1);
    EXPECT_EQ(screen.lastRequestOf(2), "http://www.google.com/search?q=word");
    screen.c().googleContextMenu();
    screen.env.time.advance(1);
    EXPECT_EQ(screen.lastRequestOf(2), "http://www.google.com/search?q=word");
    EXPECT_EQ(screen.lastRequestOf(3), "http://www.google.es");
}

TEST(LookUps, WithoutASelectionTheServicesOwnSiteOpensInPaneThree)
{
    struct Case {
        const char* name;
        LookUp lookUp;
        const char* opened;
    };
    const Case cases[] = {
        { "google", &LumorandeViewController::googleContextMenu, "http://www.google.es" },
        { "bing", &LumorandeViewController::bingContextMenu, "http://www.bing.com" },
        { "yahoo", &LumorandeViewController::yahooContextMenu, "http://search.yahoo.com" },
        { "wikipedia", &LumorandeViewController::wikiContextMenu, "http://es.wikipedia.org" },
        { "dictionary", &LumorandeViewController::dictionaryContextMenu, "http://es.thefreedictionary.com" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainScreen screen;
        screen.c().networkMonitor().setConnected(true);
        screen.c().readAloudFeature().setTTSLang("EnglishGb");
        screen.c().webPanes().setCurrentPaneNumber(1);
        screen.c().halo().clearSelectedWebText();
        auto before = screen.requestsOf(2);

        (screen.c().*c.lookUp)();
        screen.env.time.advance(1);

        EXPECT_EQ(screen.requestsOf(2), before);
        EXPECT_EQ(screen.lastRequestOf(3), c.opened);
    }
}

TEST(LookUps, OfflineOnlyAlertsAndKeepsTheSelection)
{
    MainScreen screen;
    screen.c().networkMonitor().setConnected(false);
    screen.c().halo().setSelectedWebText("word");
    auto before = screen.requestsOf(2);

    screen.c().googleContextMenu();
    screen.env.time.advance(1);

    EXPECT_EQ(screen.requestsOf(2), before);
    EXPECT_EQ(screen.c().halo().selectedWebText(), "word");
    ASSERT_FALSE(ToastManager::sharedManager().shownButtons().empty());
    EXPECT_EQ(ToastManager::sharedManager().shownButtons().back()->notification()->description(), "Not connected to the Internet.");
}

TEST(LookUps, SitesThatAreNotWebAddressesLoadNothing)
{
    for (const char* site : { "file:///etc", "javascript:alert(1)//" }) {
        SCOPED_TRACE(site);
        MainScreen screen;
        screen.c().networkMonitor().setConnected(true);
        screen.c().readAloudFeature().setTTSLang("SpanishEs");
        screen.c().documentEditor().setEditing(true);
        lumorandeGlobals().dictionarySiteURL = site;
        screen.c().halo().setSelectedWebText("passwd");
        auto before = screen.requestsOf(3);

        screen.c().dictionaryContextMenu();
        screen.env.time.advance(1);

        EXPECT_EQ(screen.requestsOf(3), before);
    }
}
