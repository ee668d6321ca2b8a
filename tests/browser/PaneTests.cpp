// The web panes on the headless web view and the virtual clock: the URL bar, fresh web
// views, the load filter's bookkeeping, load events, failures and the page scripts.

#include "mainscreen/StartUpEnvironment.h"
#include "support/MainScreenUnderTest.h"

#include "browser/CommandSheet.h"
#include "browser/FindOnPage.h"
#include "browser/InPageScripts.h"
#include "browser/LoadFilter.h"
#include "browser/PageTranslator.h"
#include "browser/PaneLayout.h"
#include "browser/ReadingList.h"
#include "browser/URLBar.h"
#include "browser/WebPanes.h"
#include "library/DbManager.h"
#include "mainscreen/Halo.h"
#include "mainscreen/Launcher.h"
#include "mainscreen/NetworkMonitor.h"
#include "mainscreen/PageGestures.h"
#include "mainscreen/ScreenWindow.h"
#include "mainscreen/ToastNotification.h"
#include "mainscreen/ToastNotificationButton.h"

#include "browser/BrowserRules.h"
#include "peers/OriginServer.h"

#include "platform/foundation/Folders.h"
#include "platform/headless/WebViewDouble.h"
#include "platform/net/CookieJar.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/services/MailTransport.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WebView.h"
#include "speech/ReadAloud.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

using namespace platform;
using platform::headless::PageNavigation;
using platform::headless::ScriptReply;
using platform::headless::WebViewDouble;

namespace {

// A built main screen whose panes have every control the browser features show and hide.
struct PanesUnderTest {
    // The member `env` is declared before `main`, so the start-up environment for the chosen
    // device idiom is built before the main screen and outlives it. The body then gives each
    // pane's search and halo menu buttons, and the shared RSS, reader and read-aloud buttons, real
    // custom buttons. The tests set and read their hidden state, so these outlets must exist
    // before any test acts.
    explicit PanesUnderTest(DeviceIdiom idiom = DeviceIdiom::Tablet) : env(idiom)
    {
        // Panes are numbered from 1 to 3, inclusive, and `pane(n)` takes these numbers as they
        // stand.
        for (int n = 1; n <= 3; ++n) {
            PaneState& state = pane(n);
            state.outletsForBinding().URLSearchButton = Button::create(ButtonType::Custom);
            state.outletsForBinding().haloBrowserMenuButton = Button::create(ButtonType::Custom);
        }
        // The RSS, reader and read-aloud buttons belong to the web panes as a whole, not to one
        // pane, so one button of each serves all three panes.
        main.webPanes().outletsForBinding().RSSButton = Button::create(ButtonType::Custom);
        main.webPanes().outletsForBinding().readerButton = Button::create(ButtonType::Custom);
        main.webPanes().outletsForBinding().readAloudButton = Button::create(ButtonType::Custom);
    }

    testsupport::MainScreenUnderTest& c() { return main; }
    PaneState& pane(int n) { return *main.webPanes().pane(n); }
    // `dynamic_pointer_cast` yields an empty pointer when a pane's view is not a `WebViewDouble`,
    // so tests assert on the result before they use it.
    std::shared_ptr<WebViewDouble> web(int n) { return std::dynamic_pointer_cast<WebViewDouble>(pane(n).views().webView); }

    // The current pane is set before Return is pressed because the shared bar loads into whatever
    // pane is current. The one-second advance of the virtual clock lets the load and its delegate
    // calls run before the caller checks anything.
    void type(int paneNumber, const std::string& text)
    {
        c().webPanes().setCurrentLumorandeViewId(paneNumber);
        c().urlBar().showNewURLBar();
        c().urlBar().addressField()->setText(text);
        c().urlBar().addressField()->pressReturn();
        env.time.advance(1);
    }

    std::string shownURL(int n)
    {
        // Gives an empty string both when the pane has no web view and when its view has no
        // request yet, so "nothing shown" reads the same in either case.
        auto request = pane(n).views().webView ? pane(n).views().webView->request() : std::nullopt;
        return request ? request->url().absoluteString() : std::string();
    }

    // Runs what is due now to its end: a page's answers come a turn after the step asked.
    void settle()
    {
        // The loop is capped at 100 turns, so a page that keeps scheduling work cannot hang the
        // test. It stops early on the first turn where `runOnce` reports that nothing ran.
        for (int turn = 0; turn < 100 && env.time.loop().runOnce(); ++turn) { }
    }

    std::vector<std::string> toastTexts()
    {
        // Collects the descriptions of the toast buttons now shown, in the order the shared toast
        // manager holds them, so a test can compare the exact sequence of messages.
        std::vector<std::string> texts;
        for (auto& button : ToastManager::sharedManager().shownButtons())
            texts.push_back(button->notification()->description());
        return texts;
    }

    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest main;
};

// Counts only the direct subviews that are web views. A test uses a count of 1 to prove a replaced
// web view was taken out of the container and not left beside the new one.
int webViewsIn(const View& container)
{
    int count = 0;
    for (auto& sub : container.subviews())
        count += std::dynamic_pointer_cast<WebView>(sub) ? 1 : 0;
    return count;
}

}

TEST(Panes, URLBarLoadsAddressesWithAMinuteTimeOutAndSearchesTheRest)
{
    // In each case, `pane` is where the text is typed, `loaded` is the address expected on the
    // request, and `search` marks text that is sent as a search query instead of an address.
    struct Case {
        int pane;
        std::string typed;
        std::string loaded;
        bool search;
    };
    const Case cases[] = {
        { 1, "example.org/page", "http://example.org/page", false },
        { 2, "https://secure.example.org/", "https://secure.example.org/", false },
        { 3, "  example.org  ", "http://example.org", false },
        { 1, "  two words ", "http://www.google.com/m/search?q=two%20words", true },
        { 2, "fish & chips=good", "http://www.google.com/m/search?q=fish%20%26%20chips%3Dgood", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case builds its own screen, so no pane state, current pane or web view carries over
        // from the case before.
        PanesUnderTest screen;
        // The view is kept before typing so that identity, not contents, shows whether the pane
        // got a fresh web view.
        auto before = screen.pane(c.pane).views().webView;
        screen.type(c.pane, c.typed);

        auto web = screen.web(c.pane);
        ASSERT_TRUE(web);
        // Panes 1 and 2 load on a fresh web view; pane 3 keeps its own.
        EXPECT_EQ(web != before, c.pane != 3);
        // A replaced view must lose its delegate and leave the view tree, and the pane's browser
        // view must hold exactly one web view afterwards. Otherwise a late callback from the old
        // view could still reach the pane.
        if (web != before) {
            EXPECT_FALSE(before->delegate());
            EXPECT_FALSE(before->superview());
            EXPECT_EQ(webViewsIn(*screen.pane(c.pane).views().browserView), 1);
        }
        ASSERT_FALSE(web->requests().empty());
        const auto& sent = web->requests().back();
        EXPECT_EQ(sent.url().absoluteString(), c.loaded);
        // A one-minute timeout is set on every typed load, addresses and searches alike.
        EXPECT_EQ(sent.timeoutInterval(), 60);
        // Typed addresses ask for cached data first and load only on a miss, while searches follow
        // the protocol's cache rules, so a repeated query is not answered from a stale cache.
        EXPECT_EQ(sent.cachePolicy(),
            c.search ? net::URLRequestCachePolicy::UseProtocolCachePolicy : net::URLRequestCachePolicy::ReturnCacheDataElseLoad);
        EXPECT_EQ(screen.pane(c.pane).currentURL(), c.loaded);
        EXPECT_EQ(screen.shownURL(c.pane), c.loaded);
        // Typing into a pane through the shared bar also makes that pane the current one.
        EXPECT_EQ(screen.c().webPanes().currentLumorandeViewId(), c.pane);
        EXPECT_TRUE(screen.c().paneLayout().views().browsersRootView->isUserInteractionEnabled());
    }
}

TEST(Panes, ReturnOnAnEmptyBarBlanksTheCurrentPane)
{
    PanesUnderTest screen;
    screen.type(1, "example.org");
    ASSERT_EQ(screen.shownURL(1), "http://example.org");
    screen.pane(1).views().URLSearchButton->setHidden(true);

    // Text of only spaces trims to nothing, which blanks the pane: its field shows about:blank,
    // its search button shows again and about:blank is loaded.
    screen.type(1, "   ");
    EXPECT_EQ(screen.pane(1).views().URLSearchInput->text(), "about:blank");
    EXPECT_FALSE(screen.pane(1).views().URLSearchButton->isHidden());
    EXPECT_EQ(screen.shownURL(1), "about:blank");
}

TEST(Panes, APageAskedForLeavesWhatMarkedThePageBefore)
{
    PanesUnderTest screen;
    // Sets the three per-pane marks (reader, RSS and translated) so the test can see which of them
    // a new page clears.
    auto mark = [&](int pane) {
        screen.c().readingList().setReaderActivated(pane, true);
        screen.c().readingList().setRSSActivated(pane, true);
        screen.c().pageTranslator().setTranslated(pane, true);
    };
    mark(1);
    mark(2);
    // The offline-HTML flag lives on the load filter and not on a pane. The load asked for in pane
    // 2 clears it, whichever pane set it.
    screen.c().loadFilter().setOfflineHTML(true);

    screen.type(2, "example.org/page");
    EXPECT_EQ(screen.shownURL(2), "http://example.org/page");
    EXPECT_FALSE(screen.c().readingList().isReaderActivated(2));
    EXPECT_FALSE(screen.c().readingList().isRSSActivated(2));
    EXPECT_FALSE(screen.c().pageTranslator().isTranslated(2));
    EXPECT_FALSE(screen.c().loadFilter().isOfflineHTML());
    // The pane that was not asked keeps its marks.
    EXPECT_TRUE(screen.c().readingList().isReaderActivated(1));
    // Pane 1 is checked after pane 2's load to show that clearing is limited to the pane where the
    // page was asked for.
    EXPECT_TRUE(screen.c().readingList().isRSSActivated(1));
    EXPECT_TRUE(screen.c().pageTranslator().isTranslated(1));

    // A search asked for is a new page too.
    mark(2);
    // A search query reaches the same clearing path as an address, so the reader and translation
    // marks drop again.
    screen.type(2, "two words");
    EXPECT_FALSE(screen.c().readingList().isReaderActivated(2));
    EXPECT_FALSE(screen.c().pageTranslator().isTranslated(2));
}

TEST(Panes, CommandsTypedIntoAPaneFieldGoThroughThatPanesFilterAndNotFromTheSharedBar)
{
    PanesUnderTest screen;
    // The shared bar's Return with the command text adds no start request to the journal, as the
    // expected list below shows. Only the pane field's entry is asked of a filter.
    screen.c().urlBar().addressField()->setText("lumorande://TopSites");
    screen.c().urlBar().addressField()->pressReturn();
    auto& field = *screen.pane(2).views().URLSearchInput;
    // The pane field's text has spaces around the command; the field is trimmed and ends up
    // holding the bare command.
    field.setText(" lumorande://TopSites ");
    field.pressReturn();
    screen.env.time.advance(1);

    std::vector<std::string> asked;
    // The world's journal records delegate calls from every web view. Only the start requests are
    // kept, each written as "ask", a number, the address and the filter's yes or no.
    for (auto& call : screen.env.world->journal())
        if (call.kind == headless::DelegateCall::Kind::ShouldStart)
            asked.push_back(call.text());
    // The command puts the New Tab page into the current pane, whose own load passes its
    // filter with the documents folder as address.
    const std::string newTabPage = "ask 5 " + net::URL::fileURL(Folders::documents(), true).absoluteString() + " yes";
    // The command is refused in pane 2 ("no"). The New Tab page's load, addressed at the documents
    // folder as a directory URL, is then allowed ("yes").
    EXPECT_EQ(asked, (std::vector<std::string> { "ask 5 lumorande://TopSites no", newTabPage }));
    // Pane 2's own view saw only the refused command, so the New Tab page was not loaded into it.
    EXPECT_EQ(screen.web(2)->delegateCalls(), std::vector<std::string> { "ask 5 lumorande://TopSites no" });
    // The page loads there.
    auto shownIn = screen.web(screen.c().webPanes().currentLumorandeViewId())->delegateCalls();
    // The current pane is looked up, not assumed, because the command decides where the New Tab
    // page goes. Its first call must be the New Tab request and its last a finish.
    ASSERT_FALSE(shownIn.empty());
    EXPECT_EQ(shownIn.front(), newTabPage);
    EXPECT_TRUE(shownIn.back().starts_with("finish ")) << shownIn.back();
    EXPECT_EQ(field.text(), "lumorande://TopSites");
}

TEST(Panes, AFinishedLoadBringsThePaneToRestWithItsTitleAndFeed)
{
    PanesUnderTest screen;
    // The page is registered on the headless world, so loads of this address get this markup,
    // delay and script answer.
    auto& page = screen.env.world->page("http://example.org/article");
    page.html = "<html><head><title>An Article</title></head><body>text</body></html>";
    // A latency of half a second means the view is still loading at the 0.1-second check below.
    page.latency = 0.5;
    page.answer("getRSSfeed()", ScriptReply("http://example.org/feed.rss"));
    // The poller reports the document ready, as a page does after the first 10 ms.
    screen.env.world->answer(LoadFilter::domReadyPoller(), ScriptReply::posting("x-twwebview://dom-loaded"));

    // `delayedReset` with a request gives pane 1 its web view and starts the load in it.
    screen.c().webPanes().delayedReset(1, net::URLRequest(*net::URL::parse("http://example.org/article")));
    screen.env.time.advance(0.1);
    EXPECT_TRUE(screen.web(1)->isLoading());
    // The stop button is shown by hand so the test can see that the finished load hides it again.
    screen.pane(1).views().webStop->setHidden(false);

    // Two seconds cover the 0.5-second latency plus the poller's report and the title and feed
    // scripts that follow.
    screen.env.time.advance(2);
    PaneState& pane = screen.pane(1);
    EXPECT_EQ(pane.views().title->text(), "An Article");
    EXPECT_FALSE(pane.views().title->isHidden());
    EXPECT_TRUE(pane.views().webStop->isHidden());
    EXPECT_FALSE(pane.views().activityInd->isAnimating());
    EXPECT_FALSE(pane.views().haloBrowserMenuButton->isHidden());
    // The app-wide network activity indicator must also be off once the only loading pane has
    // finished.
    EXPECT_FALSE(Application::shared().isNetworkActivityIndicatorVisible());
    EXPECT_EQ(screen.c().readingList().RSSfeeds(1), "http://example.org/feed.rss");
    EXPECT_TRUE(pane.isRSSable());
    EXPECT_TRUE(pane.detectedRSS());
    // The DOM-ready callback reached the pane and was not loaded as a page.
    EXPECT_TRUE(pane.DOMloaded());
    EXPECT_EQ(screen.shownURL(1), "http://example.org/article");
    // The pane records the request it last loaded, and it must match the article, not the
    // DOM-ready report address.
    ASSERT_TRUE(pane.lastRequest());
    EXPECT_EQ(pane.lastRequest()->url().absoluteString(), "http://example.org/article");
    // The poller script must be evaluated exactly once for the load; the loop counts evaluated
    // scripts that equal it.
    int pollers = 0;
    for (auto& script : screen.web(1)->evaluatedScripts())
        pollers += script == LoadFilter::domReadyPoller() ? 1 : 0;
    EXPECT_EQ(pollers, 1);
}

// A page whose scripts keep its document busy holds nothing up when its load finishes: the
// pane is asked without waiting, its title and feed land once the page answers, and a page
// loaded meanwhile drops the stale answers of the one before.
TEST(Panes, ABusyPageIsAskedWithoutWaitingAndAStaleAnswerNeverLands)
{
    // `busy = 2` makes this page's scripts answer only after two seconds, while its load itself
    // ends sooner.
    PanesUnderTest screen;
    auto& busy = screen.env.world->page("http://example.org/busy");
    busy.html = "<html><head><title>Busy</title></head><body>text</body></html>";
    busy.busy = 2;
    busy.answer("getRSSfeed()", ScriptReply("http://example.org/feed.rss"));
    auto& next = screen.env.world->page("http://example.org/next");
    next.html = "<html><head><title>Next</title></head><body>text</body></html>";

    screen.c().webPanes().delayedReset(1, net::URLRequest(*net::URL::parse("http://example.org/busy")));
    // After one second the load has ended but no script has answered, so the title cannot yet be
    // "Busy".
    screen.env.time.advance(1);
    PaneState& pane = screen.pane(1);
    ASSERT_FALSE(screen.web(1)->isLoading());
    EXPECT_NE(pane.views().title->text(), "Busy") << "not answered yet";
    // Two more seconds pass the page's busy time, so the title and feed answers land in the pane.
    screen.env.time.advance(2);
    EXPECT_EQ(pane.views().title->text(), "Busy");
    EXPECT_EQ(screen.c().readingList().RSSfeeds(1), "http://example.org/feed.rss");
    EXPECT_TRUE(pane.isRSSable());
    // `heldSeconds` counts the time the view's caller was blocked on the page; zero shows the
    // load's end did not wait for the scripts.
    EXPECT_EQ(screen.web(1)->heldSeconds(), 0) << "the load's end waited on the page";

    // Loaded again, and before it answers the person goes on to the next page.
    screen.c().webPanes().delayedReset(1, net::URLRequest(*net::URL::parse("http://example.org/busy")));
    // The second load of the busy page ends after one second, while its answers are still two
    // seconds away.
    screen.env.time.advance(1);
    auto again = screen.web(1);
    ASSERT_FALSE(again->isLoading());
    // Loading the next page before those answers arrive makes them stale. The five-second advance
    // lets them arrive, and the pane must ignore them.
    screen.c().webPanes().delayedReset(1, net::URLRequest(*net::URL::parse("http://example.org/next")));
    screen.env.time.advance(5);
    EXPECT_EQ(screen.shownURL(1), "http://example.org/next");
    EXPECT_EQ(pane.views().title->text(), "Next");
    // The next page answers no feed, so a feed reported here could only have come from the stale
    // busy page.
    EXPECT_FALSE(pane.isRSSable()) << "the busy page's feed came late and was dropped";
    EXPECT_EQ(again->heldSeconds(), 0) << "leaving the busy page waited on it";
}

// A page that never answers: its loads end, the pane comes to rest, nothing waits on it.
TEST(Panes, APageThatNeverAnswersHoldsNothingUp)
{
    // A busy time of infinity means the page's scripts never answer at all.
    PanesUnderTest screen;
    auto& stuck = screen.env.world->page("http://example.org/stuck");
    stuck.html = "<html><head><title>Stuck</title></head><body>text</body></html>";
    stuck.busy = std::numeric_limits<double>::infinity();
    // Pane 1 gets a fresh web view while pane 3 keeps its own, so the stuck page is tried along
    // both paths.
    for (int n : { 1, 3 })
        screen.c().webPanes().delayedReset(n, net::URLRequest(*net::URL::parse("http://example.org/stuck")));
    screen.env.time.advance(10);
    for (int n : { 1, 3 }) {
        EXPECT_EQ(screen.shownURL(n), "http://example.org/stuck") << n;
        EXPECT_EQ(screen.web(n)->heldSeconds(), 0) << "pane " << n << " waited on the page";
        // The activity indicator stopping proves each pane came to rest even though no script
        // answer ever came.
        EXPECT_FALSE(screen.pane(n).views().activityInd->isAnimating()) << n;
    }
}

TEST(Panes, OnlyTheViewsOwnPollerReportsTheDocumentReady)
{
    PanesUnderTest screen;
    // The page itself navigates to the report's address; the poller says nothing.
    auto& page = screen.env.world->page("http://example.org/fake");
    // The page itself navigates to the report address after loading, while the global poller has
    // no answer here. A navigation from the page must not count as the report, and it must not be
    // loaded as a page either.
    page.navigatesWhenLoaded = PageNavigation::to("x-twwebview://dom-loaded");
    screen.c().webPanes().delayedReset(1, net::URLRequest(*net::URL::parse("http://example.org/fake")));
    screen.env.time.advance(2);
    EXPECT_FALSE(screen.pane(1).DOMloaded());
    EXPECT_EQ(screen.shownURL(1), "http://example.org/fake");
}

TEST(Panes, AnUntrustedCertificateIsRefusedWithAMessage)
{
    PanesUnderTest screen;
    // The load fails with the code this test treats as an untrusted certificate, so the pane shows
    // the message and does not show the address.
    screen.env.world->page("https://bad.example.org/").failure = -1202;
    screen.c().webPanes().delayedReset(2, net::URLRequest(*net::URL::parse("https://bad.example.org/")));
    screen.env.time.advance(2);
    EXPECT_EQ(screen.toastTexts(), std::vector<std::string> { "The certificate of this page is not trusted, so the page was not opened." });
    // Either nothing is shown or something other than the refused address; the bad address alone
    // fails the check.
    EXPECT_TRUE(screen.shownURL(2).empty() || screen.shownURL(2) != "https://bad.example.org/");
}

TEST(Panes, AFailedLoadProbesTheAddressThatFailedForAFeed)
{
    // A real origin server answers the feed address with an RSS document and counts the requests
    // it gets.
    peers::OriginServer server;
    server.route("/feed.rss", peers::Answer::text("<rss version='2.0'><channel><title>T</title></channel></rss>", "application/rss+xml"));
    PanesUnderTest screen;
    // A normal page is loaded first, so the failing load below replaces a page that is already
    // shown.
    screen.c().webPanes().delayedReset(1, net::URLRequest(*net::URL::parse("http://example.org/before")));
    screen.env.time.advance(2);
    // The feed cannot be shown in the pane: the load fails as interrupted.
    screen.env.world->page(server.url("/feed.rss")).failure = 102;
    screen.c().webPanes().delayedReset(1, net::URLRequest(*net::URL::parse(server.url("/feed.rss"))));
    screen.env.time.advance(2);
    // The probe arrives on its own schedule, so the loop runs the main loop and sleeps 5 ms of
    // real time per turn. With 400 turns it waits about two seconds at most, and it stops as soon
    // as a request comes in.
    for (int turn = 0; turn < 400 && server.requestCount() == 0; ++turn) {
        screen.env.time.loop().runOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Exactly one probe is made, and it asks for the address that failed.
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/feed.rss");
}

TEST(Panes, FeedAnswersEndingInASlashOfferNoFeed)
{
    PanesUnderTest screen;
    // `world->answer` sets the answer for every page. A feed address ending in "/" is taken as no
    // feed.
    screen.env.world->answer("getRSSfeed()", ScriptReply("http://example.org/"));
    screen.c().webPanes().delayedReset(2, net::URLRequest(*net::URL::parse("http://example.org/")));
    screen.env.time.advance(1);
    EXPECT_FALSE(screen.pane(2).isRSSable());
    // Detection did run (`detectedRSS` is true), but it found nothing offerable, so the shared RSS
    // button stays hidden.
    EXPECT_TRUE(screen.pane(2).detectedRSS());
    EXPECT_TRUE(screen.c().webPanes().views().RSSButton->isHidden());
}

TEST(Panes, ArticleDetectionAsksPaneThreeAfterInjectingTheUtilities)
{
    PanesUnderTest screen;
    ASSERT_FALSE(screen.c().inPageScripts().utilsJS().empty());
    // The reply is "true" only when the same call also defines `isArticle`, so the detection
    // passes only if the utilities script travels with the question.
    screen.env.world->answer(
        "isArticle()", [](const headless::ScriptCall& call) { return ScriptReply(call.defines("function isArticle") ? "true" : ""); });
    // This page's own answer overrides the world-wide one, so it is never taken as an article.
    screen.env.world->page("http://example.org/plain").answer("isArticle()", ScriptReply("false"));

    // `openURLInNewWindow` loads into pane 3, which is why pane 3 is checked here.
    screen.c().webPanes().openURLInNewWindow("http://example.org/story");
    screen.env.time.advance(1);
    EXPECT_TRUE(screen.pane(3).isReadable());
    EXPECT_TRUE(screen.pane(3).detectedArticle());

    // Asked for by pane 1, still pane 3's page is examined.
    screen.c().webPanes().openURLInNewWindow("http://example.org/plain");
    screen.env.time.advance(1);
    // Detection asked for pane 1 still examines pane 3's page, which now holds the plain page.
    // Neither pane is then marked readable.
    screen.c().loadFilter().detectArticle(1);
    EXPECT_FALSE(screen.pane(3).isReadable());
    EXPECT_FALSE(screen.pane(1).isReadable());
}

TEST(Panes, HostNotFoundSearchesTheTypedTextButAFramesFailureDoesNot)
{
    PanesUnderTest screen;
    screen.env.world->page("http://nosuchhost").failure = -1003;
    // This failure code stands for host-not-found here; the typed text "nosuchhost" is searched
    // instead, and pane 1 stays current.
    screen.type(1, "nosuchhost");
    screen.env.time.advance(1);
    EXPECT_EQ(screen.shownURL(1), "http://www.google.com/m/search?q=nosuchhost");
    EXPECT_EQ(screen.c().webPanes().currentLumorandeViewId(), 1);

    auto& framed = screen.env.world->page("http://example.org/framed");
    // The main page loads, but one of its frames fails with the same code. A frame's failure must
    // not turn the pane into a search.
    framed.frames = { "http://ads.nosuchhost/banner" };
    screen.env.world->page("http://ads.nosuchhost/banner").failure = -1003;
    screen.type(2, "example.org/framed");
    screen.env.time.advance(2);
    EXPECT_EQ(screen.shownURL(2), "http://example.org/framed");
}

TEST(Panes, NotConnectedBringsEveryPaneToRest)
{
    PanesUnderTest screen;
    // Only the page opened in pane 3 fails with the not-connected code, yet the checks below cover
    // every pane.
    screen.env.world->page("http://example.org/").failure = -1009;
    for (int n = 1; n <= 3; ++n) {
        // Every pane is made to look busy first: stop button shown, spinner running and an old
        // title. The failure must undo all of this in all three panes.
        screen.pane(n).views().webStop->setHidden(false);
        screen.pane(n).views().activityInd->startAnimating();
        screen.pane(n).views().title->setText("old");
    }
    screen.c().webPanes().openURLInNewWindow("http://example.org/");
    screen.env.time.advance(1);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(screen.pane(n).views().webStop->isHidden());
        EXPECT_FALSE(screen.pane(n).views().activityInd->isAnimating());
        EXPECT_EQ(screen.pane(n).views().title->text(), "");
        EXPECT_FALSE(screen.pane(n).views().URLSearchButton->isHidden());
    }
}

TEST(Panes, TheWhitelistEditionRefusesOrdinarySites)
{
    PanesUnderTest screen;
    // The whitelist setting is read by the load filter on each start request, so setting it after
    // the screen is built still takes effect.
    Settings::set("browser.load_filter", "whitelist");
    screen.c().webPanes().openURLInNewWindow("http://example.org/");
    screen.env.time.advance(1);
    screen.c().webPanes().openURLInNewWindow("http://www.google.com/m/search?q=x");
    screen.env.time.advance(1);
    auto calls = screen.web(3)->delegateCalls();
    ASSERT_GE(calls.size(), 2u);
    // An ordinary site is refused by the whitelist filter, while the search address is allowed and
    // becomes what pane 3 shows.
    EXPECT_EQ(calls[0], "ask 5 http://example.org/ no");
    EXPECT_EQ(calls[1], "ask 5 http://www.google.com/m/search?q=x yes");
    EXPECT_EQ(screen.shownURL(3), "http://www.google.com/m/search?q=x");
}

TEST(Panes, LinkClicksStayOnTheSiteOrRestOnAnEmptyAnchor)
{
    PanesUnderTest screen;
    screen.c().webPanes().openURLInNewWindow("http://www.example.org/start");
    screen.env.time.advance(1);
    // The view is kept so that clicks are made and delegate calls read on the same object.
    auto web = screen.web(3);

    // Same site: the click is refused and the target loads as the pane's own load.
    ASSERT_TRUE(web->clickLink("http://news.example.org/story"));
    screen.env.time.advance(1);
    EXPECT_EQ(screen.shownURL(3), "http://news.example.org/story");
    EXPECT_EQ(screen.pane(3).currentURL(), "http://news.example.org/story");
    auto calls = web->delegateCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ask 0 http://news.example.org/story no"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ask 5 http://news.example.org/story yes"), calls.end());

    // Another site's empty anchor is refused and the pane comes to rest.
    screen.pane(3).views().webStop->setHidden(false);
    // An empty "#" anchor on another site is refused as well. The pane comes to rest with its stop
    // button hidden and keeps showing the page before.
    ASSERT_TRUE(web->clickLink("http://elsewhere.test/#"));
    screen.env.time.advance(1);
    EXPECT_EQ(web->delegateCalls().back(), "ask 0 http://elsewhere.test/# no");
    EXPECT_TRUE(screen.pane(3).views().webStop->isHidden());
    EXPECT_EQ(screen.shownURL(3), "http://news.example.org/story");
}

// The person's click on a page whose scripts never answer: the pane follows the link at
// once, within the site, to another site and through a new window's relative link.
TEST(Panes, APersonsLinkOnABusyPageIsFollowedWithoutWaitingOnIt)
{
    struct Case {
        const char* link;
        const char* shown;
    };
    for (const Case& c : { Case { "http://news.example.org/story", "http://news.example.org/story" },
             Case { "http://other.test/next", "http://other.test/next" }, Case { "newwindow:/other", "http://www.example.org/other" } }) {
        PanesUnderTest screen;
        auto& busy = screen.env.world->page("http://www.example.org/start");
        busy.html = "<html><head><title>Busy</title></head><body>text</body></html>";
        // A busy time of infinity means the page's scripts never answer, so any wait on them would
        // show up in `heldSeconds`.
        busy.busy = std::numeric_limits<double>::infinity();
        screen.c().webPanes().openURLInNewWindow("http://www.example.org/start");
        screen.env.time.advance(1);
        auto web = screen.web(3);
        ASSERT_TRUE(web->clickLink(c.link)) << c.link;
        screen.env.time.advance(1);
        EXPECT_EQ(screen.shownURL(3), c.shown) << c.link;
        EXPECT_EQ(web->heldSeconds(), 0) << c.link << ": the click waited on the busy page";
    }
}

TEST(Panes, TheAddressLineNamesThePageShownAfterALinkOrAForm)
{
    PanesUnderTest screen;
    screen.env.world->page("http://example.org/start").html = "<html><head><title>Start</title></head></html>";
    screen.env.world->page("http://other.test/next").html = "<html><head><title>Next</title></head></html>";
    screen.env.world->page("http://other.test/answer").html = "<html><head><title>Answer</title></head></html>";
    // Typing a full address into pane 3 sets the pane's address line to that address, and the line
    // then follows each later page.
    screen.type(3, "http://example.org/start");
    auto line = screen.pane(3).views().URLSearchInput;
    ASSERT_EQ(line->text(), "http://example.org/start");

    // A followed link replaces the line's text with the new page's address.
    ASSERT_TRUE(screen.web(3)->clickLink("http://other.test/next"));
    screen.env.time.advance(1);
    EXPECT_EQ(screen.shownURL(3), "http://other.test/next");
    EXPECT_EQ(line->text(), "http://other.test/next") << "a followed link";

    ASSERT_TRUE(screen.web(3)->submitForm("/answer", "q=1"));
    screen.env.time.advance(1);
    EXPECT_EQ(line->text(), "http://other.test/answer") << "a form's answer";

    // What the person is typing into the line stays theirs.
    line->becomeFirstResponder();
    // While the line is first responder, the text being typed is left as it is, even when a link
    // loads a new page.
    line->setText("half typ");
    ASSERT_TRUE(screen.web(3)->clickLink("http://other.test/next"));
    screen.env.time.advance(1);
    EXPECT_EQ(line->text(), "half typ");
}

TEST(Panes, GoingBackOrForwardOntoAFormsAnswerShowsTheKeptPageWithoutSendingTheFormAgain)
{
    PanesUnderTest screen;
    auto& world = *screen.env.world;
    world.page("http://example.org/form").html = "<html><head><title>Form</title></head></html>";
    world.page("http://example.org/answer").html = "<html><head><title>Thanks for 1</title></head><body>Order 1</body></html>";
    world.page("http://example.org/later").html = "<html><head><title>Later</title></head></html>";
    // After the typed form page and the submitted answer, the typed "later" page makes three
    // history entries: form at 0, answer at 1, later at 2.
    screen.type(1, "http://example.org/form");
    ASSERT_TRUE(screen.web(1)->submitForm("/answer", "q=1"));
    screen.env.time.advance(1);
    // `settle` runs the answer page's title script, which comes a turn after the load, before the
    // title is checked.
    screen.settle();
    ASSERT_EQ(screen.pane(1).views().title->text(), "Thanks for 1");
    screen.type(1, "http://example.org/later");
    ASSERT_EQ(screen.pane(1).history().size(), 3u);
    // Only the form's answer at index 1 is kept as a page. The form page at index 0 was asked for
    // by its address and can simply be loaded again.
    EXPECT_TRUE(screen.c().webPanes().keepsFormAnswer(1, 1));
    EXPECT_FALSE(screen.c().webPanes().keepsFormAnswer(1, 0)) << "a page asked for by its address can be asked for again";

    // Asked for again without the form, the address would answer something else.
    world.page("http://example.org/answer").html = "<html><head><title>No order</title></head></html>";
    // Back, back, forward moves pane 1 from index 2 to 1, then 0, then back to 1. Each step is
    // called through a pointer to a `WebPanes` member function with the pane number.
    for (auto step : { &WebPanes::browserBack, &WebPanes::browserBack, &WebPanes::browserForward }) {
        (screen.c().webPanes().*step)(1);
        screen.env.time.advance(1);
    }
    screen.settle();
    EXPECT_EQ(screen.shownURL(1), "http://example.org/answer");
    // The answer page's markup was changed above, so the title "Thanks for 1" can only come from
    // the kept page. A new request would show "No order".
    EXPECT_EQ(screen.pane(1).views().title->text(), "Thanks for 1") << "the kept page, not a new request";
    EXPECT_EQ(screen.pane(1).views().URLSearchInput->text(), "http://example.org/answer");
    const auto toasts = screen.toastTexts();
    EXPECT_NE(std::find(toasts.begin(), toasts.end(), "This page answered a form. It is shown as it was; the form was not sent again."),
        toasts.end());
    // The kept page takes back its own place in history, so there are still three entries and the
    // pane stands at index 1.
    EXPECT_EQ(screen.pane(1).history().size(), 3u) << "the kept page takes its own place again";
    EXPECT_EQ(screen.pane(1).historyIdx(), 1);
}

// The person's own acts on a page that answers only after 2 s: stopping it and editing the
// address wait on nothing, and the title and the form's answer are kept when they come.
TEST(Panes, StoppingOrEditingOnABusyFormsAnswerWaitsOnNothing)
{
    PanesUnderTest screen;
    auto& world = *screen.env.world;
    world.page("http://example.org/form").html = "<html><head><title>Form</title></head></html>";
    auto& answer = world.page("http://example.org/answer");
    answer.html = "<html><head><title>Thanks for 1</title></head><body>Order 1</body></html>";
    // The answer page's scripts answer two seconds after it loads, while the person acts on it
    // before then.
    answer.busy = 2;
    world.page("http://example.org/later").html = "<html><head><title>Later</title></head></html>";
    screen.type(1, "http://example.org/form");
    ASSERT_TRUE(screen.web(1)->submitForm("/answer", "q=1"));
    screen.env.time.advance(1);
    auto busy = screen.web(1);
    ASSERT_EQ(screen.shownURL(1), "http://example.org/answer");

    // Stopping the view and focusing then leaving the shared bar are the person's acts. Both must
    // return without blocking on the busy page.
    screen.c().webPanes().stop_webView(1);
    auto field = screen.c().urlBar().addressField();
    field->becomeFirstResponder();
    field->resignFirstResponder();
    EXPECT_EQ(busy->heldSeconds(), 0) << "the person's acts waited on the page";

    // Three seconds pass the two-second busy time, and `settle` lets the delayed title answer
    // reach the pane.
    screen.env.time.advance(3);
    screen.settle();
    EXPECT_EQ(screen.pane(1).views().title->text(), "Thanks for 1");
    screen.type(1, "http://example.org/later");
    // The busy answer page was still recorded as a kept form answer once its answers arrived, at
    // index 1 as in the test before.
    EXPECT_TRUE(screen.c().webPanes().keepsFormAnswer(1, 1)) << "the busy page's answer was kept once it came";
}

// The person's page commands on a page that answers each script only after 2 s: none waits
// on the page, and what the page answers is taken when it comes.
TEST(Panes, APersonsPageCommandsOnABusyPageWaitOnNothing)
{
    // `act` is the person's command, run right after the busy page loads. `answered` checks what
    // the page's delayed answers produced; cases with no delayed answer to check leave it empty.
    struct Case {
        const char* name;
        std::function<void(PanesUnderTest&)> act;
        std::function<void(PanesUnderTest&)> answered;
    };
    // The page's answer for the elements under a point, in the double-bar form the halo keeps as
    // its selected web tags.
    const std::string link = "A||http://www.example.org/next||Next";
    const Case cases[] = {
        { "find on page", [](PanesUnderTest& s) { s.c().findOnPage().findOnPage_keywords(1, "tide"); },
            [](PanesUnderTest& s) { EXPECT_EQ(s.c().findOnPage().matchCount(1), "4"); } },
        { "hold on a link",
            [](PanesUnderTest& s) {
                // A hold on a link at the given point asks the page for the elements there, and
                // that answer becomes the halo's selected tags.
                s.c().pageGestures().didPressLumorandeContextImageLinkMenu_ptw(Point { 20, 20 }, Point { 20, 20 });
            },
            [link](PanesUnderTest& s) { EXPECT_EQ(s.c().halo().selectedWebTagsString(), link); } },
        { "secondary click on a link",
            [](PanesUnderTest& s) {
                auto web = s.web(1);
                web->setPointerOverLinkOrPicture(true);
                // The secondary click is made at the centre of the view, with the pointer marked
                // as over a link. The view must report that it shows its own menu there.
                EXPECT_TRUE(web->showsOwnMenuAtPoint(Point { web->bounds().width() / 2, web->bounds().height() / 2 }));
            },
            [link](PanesUnderTest& s) {
                EXPECT_EQ(s.c().halo().selectedWebTagsString(), link);
                EXPECT_TRUE(s.c().halo().isContextualSheetVisible());
                // Any sheet still shown is dismissed with index -1 and no animation, so nothing
                // stays open when the case ends.
                for (auto& sheet : ActionSheet::visibleSheets())
                    sheet->dismissWithClickedButtonIndex(-1, false);
            } },
        { "selection menu",
            [](PanesUnderTest& s) {
                auto web = s.web(1);
                s.c().pageGestures().setLocationTapWeb(
                    web->convertPointToView(Point { web->bounds().width() / 2, web->bounds().height() / 2 }, nullptr));
                // The selection menu must offer both the lumorande and talk actions right away,
                // before the page has answered.
                s.c().pageGestures().contextualMenuAction2();
                EXPECT_TRUE(s.c().pageGestures().canPerformAction("lumorandeContextMenu"));
                EXPECT_TRUE(s.c().pageGestures().canPerformAction("talkContextMenu"));
            },
            [](PanesUnderTest& s) { EXPECT_EQ(s.c().halo().selectedWebText(), "words under the point"); } },
        { "double tap", [](PanesUnderTest& s) { s.c().pageGestures().twoTaps(); }, {} },
        { "reader", [](PanesUnderTest& s) { s.c().readingList().readerWebsite(1, ReadingList::ReaderFollowUp::Keep); }, {} },
        { "read later", [](PanesUnderTest& s) { s.c().readingList().saveReadLaterOffline(1); },
            [](PanesUnderTest& s) {
                // Read later must store a record whose title is the busy page's, which it can only
                // get from the page's delayed title answer.
                const int count = s.c().library().getLumoRecordsCount("readlater_table");
                ASSERT_GE(count, 1);
                EXPECT_EQ(s.c().library().getLumoRecordAt_tableName(count - 1, "readlater_table").title, "Busy");
            } },
        { "read aloud", [](PanesUnderTest& s) { s.c().readAloud().readAloud(1); }, {} },
        { "shorten a link",
            [](PanesUnderTest& s) {
                s.c().webPanes().setCurrentLumorandeViewId(1);
                s.c().halo().setSelectedWebTagsString("A||http://long.test/story||Story");
                // The link sheet rows are scanned for the row with this title. A one-row command
                // sheet is built from it, and its first button is clicked through the shared
                // action handler.
                for (const SheetRow& row : sheetrows::kLink) {
                    if (std::string_view(row.title) == "Post Link to Twitter") {
                        auto sheet = CommandSheet::create({ row }, s.c().commandSheetActions().handler());
                        sheet->actionSheet_clickedButtonAtIndex(*sheet->sheet(), 0);
                    }
                }
            },
            {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanesUnderTest screen;
        auto& busy = screen.env.world->page("http://www.example.org/start");
        busy.html = "<html><head><title>Busy</title></head><body>text</body></html>";
        busy.busy = 2;
        // The page answers the find keyword with "4" and each element query by prefix. `rfind(…,
        // 0) == 0` tests "starts with", and the two element prefixes differ right after
        // "kGetElementsAt", so neither matches the other. `nullopt` leaves other scripts to the
        // world's default.
        busy.scriptHandler = [link](const headless::ScriptCall& call) -> std::optional<ScriptReply> {
            if (call.script == "JSL.setKW(\"tide\");")
                return ScriptReply("4");
            if (call.script.rfind("kGetElementsAt(", 0) == 0)
                return ScriptReply(link);
            if (call.script.rfind("kGetElementsAtText(", 0) == 0)
                return ScriptReply("words under the point");
            return std::nullopt;
        };
        screen.type(1, "http://www.example.org/start");
        // `settle` lets the loaded page's first turn of callbacks run, so the act starts from a
        // page at rest.
        screen.settle();
        auto web = screen.web(1);
        c.act(screen);
        // The wait is checked right after the act, before any clock advance, because a blocking
        // act would already have added held time.
        EXPECT_EQ(web->heldSeconds(), 0) << "the person's act waited on the page";
        // Ten seconds pass the page's two-second busy time; the delayed answers then arrive and
        // `settle` delivers them.
        screen.env.time.advance(10);
        screen.settle();
        if (c.answered)
            c.answered(screen);
    }
}

TEST(Panes, AnOfflineLinkClickShowsTheAlertAndStays)
{
    PanesUnderTest screen;
    screen.c().webPanes().openURLInNewWindow("http://www.example.org/start");
    screen.env.time.advance(1);
    // The network monitor is set to disconnected only after the page has loaded, so it is the link
    // click that meets the offline state.
    screen.c().networkMonitor().setConnected(false);
    ASSERT_TRUE(screen.web(3)->clickLink("http://other.example.net/"));
    screen.env.time.advance(1);
    EXPECT_EQ(screen.shownURL(3), "http://www.example.org/start");
    // Exactly one toast appears, the not-connected message, and the pane keeps showing the start
    // page.
    EXPECT_EQ(screen.toastTexts(), std::vector<std::string> { "Not connected to the Internet." });
}

TEST(Panes, FreshWebViewsReplaceTheOldOneAndStartAtTheDevicesFrame)
{
    PanesUnderTest screen;
    // Starting in landscape sets the device frame that fresh web views take; the expected frames
    // below are for this orientation.
    screen.c().screenWindow().startIn(InterfaceOrientation::LandscapeRight);
    auto first = screen.pane(1).views().webView;
    // `delayedReset` with no request still swaps pane 1's web view. Doing it twice must leave one
    // web view and both replaced views without delegates.
    screen.c().webPanes().delayedReset(1, std::nullopt);
    auto second = screen.pane(1).views().webView;
    screen.c().webPanes().delayedReset(1, std::nullopt);
    EXPECT_EQ(webViewsIn(*screen.pane(1).views().browserView), 1);
    EXPECT_FALSE(first->delegate());
    EXPECT_FALSE(second->delegate());
    EXPECT_EQ(screen.pane(1).views().webView->frame(), Rect(0, 44, 1024, 704));
    EXPECT_EQ(screen.pane(1).views().webView->dataDetectorTypes(), DataDetectorTypeNone);

    screen.pane(2).views().browserView->setHidden(true);
    screen.c().webPanes().delayedReset(2, std::nullopt);
    // With pane 2's browser view hidden, the fresh view's height is 660 instead of the 704 that
    // pane 1 gets. The fresh view also starts blank, with about:blank in its field and its title
    // hidden.
    EXPECT_EQ(screen.pane(2).views().webView->frame(), Rect(0, 44, 1024, 660));
    EXPECT_EQ(screen.pane(2).views().URLSearchInput->text(), "about:blank");
    EXPECT_TRUE(screen.pane(2).views().title->isHidden());

    // Pane 3 keeps its web view; no request changes nothing.
    auto third = screen.pane(3).views().webView;
    // Pane 3 keeps its web view on reset, and with no request given it loads nothing, so its
    // request stays empty.
    screen.c().webPanes().delayedReset(3, std::nullopt);
    screen.env.time.advance(1);
    EXPECT_EQ(screen.pane(3).views().webView, third);
    EXPECT_FALSE(third->request());
}

TEST(Panes, UserAgentsAreRegisteredForTheProcessOnly)
{
    PanesUnderTest screen;
    // The panes start with the device's own agent and come back to it, not to an old
    // tablet's, once the translation page had the desktop browser's.
    const std::string sessionAgent = WebView::userAgent();
    // The panes start with the device's own agent. Switching the desktop agent on and off must
    // return exactly to that first agent.
    EXPECT_EQ(sessionAgent, WebPanes::deviceUserAgent());
    WebPanes::activateDesktopAgent();
    EXPECT_EQ(WebView::userAgent(), WebPanes::desktopUserAgent());
    WebPanes::deactivateDesktopAgent();
    EXPECT_EQ(WebView::userAgent(), sessionAgent);
    // The agent restored after deactivation must not carry the old tablet marker string.
    EXPECT_EQ(WebView::userAgent().find("iPad"), std::string::npos);
    WebPanes::activateDesktopAgent();
    EXPECT_EQ(WebView::userAgent(), WebPanes::desktopUserAgent());
    // Registered, never stored: a fresh read of the defaults has no agent of ours.
    UserDefaults::resetStandard();
    // After the standard defaults are reset, the desktop agent is gone, which shows it was only
    // registered for this process.
    EXPECT_NE(WebView::userAgent(), WebPanes::desktopUserAgent());
}

TEST(Panes, DeletingCookiesEmptiesTheJarAndSaysSo)
{
    PanesUnderTest screen;
    auto& jar = net::CookieJar::shared();
    net::HTTPHeaders headers;
    headers.add("Set-Cookie", "a=1; Path=/");
    // One cookie is stored from a single Set-Cookie header, so the jar holds exactly one before
    // deleting.
    ASSERT_EQ(jar.storeResponseCookies(headers, *net::URL::parse("http://example.org/")).size(), 1u);
    screen.c().webPanes().delCookies();
    EXPECT_TRUE(jar.cookies().empty());
    // Deleting from an already empty jar still shows the same message, so two deletions give two
    // identical toasts.
    screen.c().webPanes().delCookies();
    EXPECT_EQ(screen.toastTexts(), (std::vector<std::string> { "Web Browser Cookies deleted", "Web Browser Cookies deleted" }));
}

TEST(Panes, AFeedbackMailCarriesThePagesLinkAsText)
{
    PanesUnderTest screen;
    // A recording transport that reports it can send is installed, so a mail link leads to a
    // composer instead of a refusal.
    auto transport = std::make_shared<RecordingMailTransport>();
    transport->setCanSend(true);
    MailTransport::install(transport);
    // The page's title link answers with markup in it. The mail body must carry it as text, with
    // "<" and ">" written as &lt; and &gt;.
    screen.env.world->answer(
        "document.getElementById('ktitle').getAttribute('href')", ScriptReply("http://example.org/<script>x</script>"));
    screen.c().webPanes().openURLInNewWindow("http://example.org/reader");
    screen.env.time.advance(1);
    ASSERT_TRUE(screen.web(3)->clickLink("mailto:feedback@tellora.app"));
    screen.env.time.advance(1);

    auto composer = std::dynamic_pointer_cast<MailComposeViewController>(screen.c().presentedScreen());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->message().toRecipients, std::vector<std::string> { "feedback@tellora.app" });
    EXPECT_NE(composer->message().body.find("http://example.org/&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
    // The mail link opens a composer and is not loaded into the pane, which still shows the reader
    // page.
    EXPECT_EQ(screen.shownURL(3), "http://example.org/reader");
    // The transport is installed globally, so it is removed again before the test ends.
    MailTransport::install(nullptr);
}

TEST(Panes, OnlyAPersonsActInThePageOpensMailFeedsOrNewWindowsAndNeverAFile)
{
    PanesUnderTest screen;
    auto transport = std::make_shared<RecordingMailTransport>();
    transport->setCanSend(true);
    MailTransport::install(transport);
    auto& framed = screen.env.world->page("http://example.org/framed");
    // Frames that load a mail address, a feed or a new-window link are the page's own doing, and
    // none of them may open a composer, mark a feed or open a window.
    framed.frames = { "mailto:someone@example.org", "http://feeds.example.org/news.rss", "newwindow:http://example.org/other" };
    screen.type(1, "example.org/framed");
    screen.env.time.advance(2);
    EXPECT_FALSE(screen.c().presentedScreen()) << "no composer for a frame";
    EXPECT_FALSE(screen.c().readingList().isRSSActivated(1));
    EXPECT_NE(screen.c().readingList().RSSfeeds(1), "http://feeds.example.org/news.rss");
    EXPECT_EQ(screen.shownURL(1), "http://example.org/framed");

    // A new-window link of the page itself to a file is refused; the page stays.
    ASSERT_TRUE(screen.web(1)->clickLink("newwindow:file:///etc/passwd"));
    screen.env.time.advance(2);
    EXPECT_EQ(screen.shownURL(1), "http://example.org/framed");
    EXPECT_NE(screen.pane(1).currentURL(), "file:///etc/passwd");

    // The page's own script, with no person behind it: a location change to a mail address
    // or a feed, and a click on a new-window link or on a feed link of the page's own site.
    screen.env.world->answer("misbehave(1)", ScriptReply::navigating(PageNavigation::to("mailto:script@example.org")));
    // Each script makes the page itself navigate. The third and fourth are even typed as link
    // clicks, but no person acted, so all four must leave the pane as it was.
    screen.env.world->answer("misbehave(2)", ScriptReply::navigating(PageNavigation::to("http://feeds.example.org/script.rss")));
    screen.env.world->answer("misbehave(3)",
        ScriptReply::navigating(PageNavigation::to("newwindow:http://example.org/scripted", WebViewNavigationType::LinkClicked)));
    screen.env.world->answer(
        "misbehave(4)", ScriptReply::navigating(PageNavigation::to("http://example.org/news.rss", WebViewNavigationType::LinkClicked)));
    for (const char* script : { "misbehave(1)", "misbehave(2)", "misbehave(3)", "misbehave(4)" }) {
        screen.web(1)->stringByEvaluatingJavaScriptFromString(script);
        screen.env.time.advance(2);
        EXPECT_FALSE(screen.c().presentedScreen()) << script;
        EXPECT_FALSE(screen.c().readingList().isRSSActivated(1)) << script;
        EXPECT_EQ(screen.shownURL(1), "http://example.org/framed") << script;
        EXPECT_NE(screen.pane(1).currentURL(), "http://example.org/scripted") << script;
    }

    // A person's click on the same new-window link opens it.
    ASSERT_TRUE(screen.web(1)->clickLink("newwindow:http://example.org/scripted"));
    // The same new-window link clicked by the person is opened, and it becomes pane 1's current
    // address.
    screen.env.time.advance(2);
    EXPECT_EQ(screen.pane(1).currentURL(), "http://example.org/scripted");
    MailTransport::install(nullptr);
}

TEST(Panes, LauncherFieldsMoveTheLauncherOutOfTheKeyboardsWayAndBack)
{
    PanesUnderTest screen;
    const auto& launcher = screen.c().launcher().views();
    ASSERT_TRUE(launcher.launcherView && launcher.readLaterScrollView && launcher.launcherURLSearchInput);
    // A new text field is placed in the read-later scroll view and given the launcher's field
    // delegate, standing for an icon's name field.
    auto name = std::make_shared<TextField>();
    launcher.readLaterScrollView->addSubview(name);
    name->setDelegate(screen.c().launcher().fieldDelegate());

    // An icon's name edits above the keyboard; leaving it brings the launcher down again.
    ASSERT_TRUE(name->becomeFirstResponder());
    screen.env.time.advance(1);
    // Editing the name moves the launcher up to y 385; leaving the field brings it back to y 635.
    EXPECT_EQ(launcher.launcherView->frame().origin.y, 385);
    ASSERT_TRUE(name->resignFirstResponder());
    screen.env.time.advance(1);
    EXPECT_EQ(launcher.launcherView->frame().origin.y, 635);

    // The search field makes room for its results row.
    ASSERT_TRUE(launcher.launcherURLSearchInput->becomeFirstResponder());
    screen.env.time.advance(1);
    // Focusing the search field puts the launcher in search mode at y 350, showing the search
    // results row and hiding the bookmarks row.
    EXPECT_TRUE(screen.c().launcher().isLauncherSearching());
    EXPECT_EQ(launcher.launcherView->frame().origin.y, 350);
    EXPECT_FALSE(launcher.searchScrollView->isHidden());
    EXPECT_TRUE(launcher.bookmarksScrollView->isHidden());
}
