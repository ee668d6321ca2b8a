// A pane follows the page a person takes it to, in the real window with the real mouse and
// keyboard: its address line names the page after a link, a form, a feed and a feed's
// entry; going back or forward onto a form's answer shows the answer kept, without sending
// the form again (or asking for it without its contents); a feed of Atom entries, linked
// from a page or opened by its own address, shows as a feed page whose entries open; and
// every page is asked for with the one agent of the session, also after the document was
// translated. Pages come from a loopback origin server.

#include "DesktopJourney.h"

#include "browser/TranslationPeer.h"
#include "browser/WebPanes.h"
#include "mainscreen/ToastNotification.h"
#include "mainscreen/ToastNotificationButton.h"
#include "peers/OriginServer.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"

#include <cstring>
#include <optional>
#include <set>

using namespace platform;
using journey::centreInWindow;
using journey::type;

namespace {

std::string htmlPage(const std::string& title, const std::string& body)
{
    return "<html><head><title>" + title
        + "</title><style>body{margin:0;background:#fff} a,button{display:block;width:100%;height:160px;"
          "font-size:40px;border:0;background:#dde}</style></head><body>"
        + body + "</body></html>";
}

class PaneFollowsThePage : public journey::DesktopJourney {
protected:
    void SetUp() override
    {
        journey::DesktopJourney::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        server.setHandler([this](const peers::RecordedRequest& request) { return answer(request); });
    }

    peers::Answer answer(const peers::RecordedRequest& request)
    {
        const std::string path = request.path();
        if (path == "/home")
            return peers::Answer::text(htmlPage("Home", "<a href='/second'>Second page</a>"), "text/html");
        if (path == "/second")
            return peers::Answer::text(
                htmlPage("Second",
                    "<form method='post' action='/answer'><input type='hidden' name='order' value='7'><button>Send</button></form>"),
                "text/html");
        if (path == "/answer")
            // Asked for without the form, the address answers something else.
            return request.method == "POST"
                ? peers::Answer::text(htmlPage("Thanks", "<p>Order " + request.body + " taken.</p>"), "text/html")
                : peers::Answer::text(htmlPage("No order", "<p>Nothing was ordered.</p>"), "text/html");
        if (path == "/later")
            return peers::Answer::text(htmlPage("Later", "<p>Later on.</p>"), "text/html");
        if (path == "/news")
            return peers::Answer::text("<html><head><title>News</title><link rel='alternate' type='application/atom+xml' href='/feed.atom'>"
                                       "</head><body style='background:#fff'><p>The harbour news.</p></body></html>",
                "text/html");
        if (path == "/feed.atom")
            // Entries link relative to the feed's base, as published feeds do.
            return peers::Answer::text("<?xml version='1.0' encoding='utf-8'?><feed xmlns='http://www.w3.org/2005/Atom' xml:base='/blog/'>"
                                       "<title>Harbour log</title><updated>2026-01-02T10:00:00Z</updated>"
                                       "<entry><title>Low tide</title><link rel='alternate' href='entries/low'/>"
                                       "<published>2026-01-02T10:00:00Z</published><summary>The water went out.</summary></entry>"
                                       "</feed>",
                "application/atom+xml");
        if (path == "/blog/entries/low")
            return peers::Answer::text(htmlPage("Low tide", "<p>The water went out.</p>"), "text/html");
        if (path == "/tides")
            return peers::Answer::text(
                htmlPage("Tides", "<p>The tide comes in.</p><p>A tide goes out.</p><div>Tide tables, and <b>tide</b>s.</div>"),
                "text/html");
        if (path == "/casa")
            return peers::Answer::text("<html><head><meta charset='utf-8'><title>Casa</title></head><body style='background:#fff'>"
                                       "<p>El perro come pan todos los d\u00edas en la casa de mi madre.</p></body></html>",
                "text/html");
        if (path == "/ajax/services/language/detect")
            return peers::Answer::text(R"({"responseData":{"language":"es","confidence":0.9}})", "application/json");
        if (path == "/translate")
            return translationtest::translateAnswer(request);
        if (path == "/translate_t")
            return peers::Answer::text("<html><head><title>Translate</title></head><body><textarea id='source'></textarea>"
                                       "<button id='gt-submit' onclick=\"document.body.dataset.sent='1'\">Translate</button></body></html>",
                "text/html");
        return peers::Answer::statusOnly(404);
    }

    // Opens the URL bar from the main tool bar, types an address and presses Return.
    void enterInURLBar(const std::string& text)
    {
        auto field = named<TextField>("URLToolBarTextField");
        clickOn(*named("browserNewURLButton"));
        ASSERT_TRUE(waitFor([&] { return field->isFirstResponder() && named("URLToolBar")->frame().origin.y < 1000; }))
            << "the URL bar comes up";
        type(text);
        ASSERT_TRUE(waitFor([&] { return field->text() == text; })) << "the bar reads: " << field->text();
        guitest::pressKey("Return");
    }

    // Whether the pane shows the page with this title, loaded and taken in.
    static bool settledOn(const journey::Pane& state, const std::string& title)
    {
        auto web = state.webView();
        return state.hasPageReport() && !web->isLoading()
            && web->stringByEvaluatingJavaScriptFromString("document.readyState == 'complete' ? document.title : ''") == title;
    }

    // Whether the pane shows the feed page, loaded: the pane's bar takes the page's own
    // title once it has (the feed's title showed there while it was read).
    static bool feedPageShown(const journey::Pane& state)
    {
        auto web = state.webView();
        return state.showsFeed() && !web->isLoading() && state.title()->text() == "RSS Harbour log"
            && web->stringByEvaluatingJavaScriptFromString("document.readyState == 'complete' ? document.title : ''") == "RSS Harbour log";
    }

    // A click on the first element of the pane's page that `selector` finds, where the page
    // shows it.
    void clickOnPage(const journey::Pane& state, const std::string& selector)
    {
        auto web = state.webView();
        auto at = [&](const char* side) {
            return std::stod(web->stringByEvaluatingJavaScriptFromString(
                "String(document.querySelector('" + selector + "').getBoundingClientRect()." + side + ")"));
        };
        const Point inPage { (at("left") + at("right")) / 2, (at("top") + at("bottom")) / 2 };
        clickAt(web->convertPointToView(inPage, nullptr));
    }

    int requestsFor(const std::string& method, const std::string& path)
    {
        int count = 0;
        for (const auto& request : server.requests())
            count += request.method == method && request.path() == path ? 1 : 0;
        return count;
    }

    // The window's pixels inside `area` (window points), row by row.
    std::vector<std::uint32_t> areaPicture(const Rect& area)
    {
        std::vector<std::uint32_t> pixels;
        auto picture = shown->capture();
        if (!picture)
            return pixels;
        const double scale = shown->contentScale();
        const auto& bitmap = *picture->bitmap();
        for (int y = int(area.minY() * scale); y < int(area.maxY() * scale); ++y) {
            for (int x = int(area.minX() * scale); x < int(area.maxX() * scale); ++x) {
                if (x < 0 || y < 0 || x >= bitmap.width() || y >= bitmap.height())
                    continue;
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, bitmap.argb32().data() + (std::size_t(y) * std::size_t(bitmap.width()) + std::size_t(x)) * 4, 4);
                pixels.push_back(pixel);
            }
        }
        return pixels;
    }

    static bool noticeShown(const std::string& text)
    {
        for (const auto& button : ToastManager::sharedManager().shownButtons()) {
            if (button->notification()->description() == text)
                return true;
        }
        return false;
    }

    static std::string noticesShown()
    {
        std::string all;
        for (const auto& button : ToastManager::sharedManager().shownButtons())
            all += "[" + button->notification()->description() + "] ";
        return all;
    }

    peers::OriginServer server;
};

}

// The address line after a link and a form; back and forward onto the form's answer show
// the answer kept; all of it asked for with the agent the first page was asked for with,
// although the document was translated on the way.
TEST_F(PaneFollowsThePage, TheAddressLineFollowsLinksAndFormsAndAFormsAnswerIsNotSentAgain)
{
    journey::Pane state = currentPane();
    auto line = state.addressLine();
    state.forgetPageReport();
    enterInURLBar(server.url("/home"));
    ASSERT_TRUE(waitFor([&] { return settledOn(state, "Home"); })) << state.loadedAddress();
    const int browsing = state.number();

    // The document translated in pane 3 has its translation page asked for as a desktop
    // browser would; the panes go back to their own agent afterwards.
    Settings::set("translate.scheme", "http");
    Settings::set("translate.host", "127.0.0.1:" + std::to_string(server.port()));
    Settings::set("translate.page_host", "127.0.0.1:" + std::to_string(server.port()));
    screen->webPanes().setCurrentLumorandeViewId(3);
    chooseHaloCommand("transDEKey");
    ASSERT_TRUE(waitFor([&] { return pane(3).webView()->stringByEvaluatingJavaScriptFromString("document.body.dataset.sent") == "1"; }))
        << "the document reaches the translation page";
    ASSERT_TRUE(waitFor([&] { return WebView::userAgent() != WebPanes::desktopUserAgent(); }));
    if (browsing == 3) {
        state.forgetPageReport();
        enterInURLBar(server.url("/home"));
        ASSERT_TRUE(waitFor([&] { return settledOn(state, "Home"); }));
    }
    screen->webPanes().setCurrentLumorandeViewId(browsing);

    state.forgetPageReport();
    clickOnPage(state, "a");
    ASSERT_TRUE(waitFor([&] { return settledOn(state, "Second"); })) << "the link opens: " << state.loadedAddress();
    EXPECT_EQ(line->text(), server.url("/second")) << "the address line follows a link";
    expectSoundLayout("a link followed");

    state.forgetPageReport();
    clickOnPage(state, "button");
    ASSERT_TRUE(waitFor([&] { return settledOn(state, "Thanks"); })) << "the form is sent: " << state.loadedAddress();
    EXPECT_EQ(line->text(), server.url("/answer")) << "the address line follows a form";
    ASSERT_EQ(requestsFor("POST", "/answer"), 1);

    state.forgetPageReport();
    enterInURLBar(server.url("/later"));
    ASSERT_TRUE(waitFor([&] { return settledOn(state, "Later"); }));
    auto backButton = named<Button>("browserBackButton");
    auto forwardButton = named<Button>("browserForwardButton");
    auto step = [&](const std::shared_ptr<Button>& button, const std::string& title) {
        ASSERT_TRUE(waitFor([&] { return !button->isHidden() && button->isEnabled(); }));
        state.forgetPageReport();
        clickOn(*button);
        ASSERT_TRUE(waitFor([&] { return settledOn(state, title); }))
            << "shows " << title << ", not " << state.webView()->stringByEvaluatingJavaScriptFromString("document.title") << " ("
            << state.historyReport() << ")";
    };
    step(backButton, "Thanks");
    EXPECT_TRUE(waitFor([&] { return noticeShown("This page answered a form. It is shown as it was; the form was not sent again."); }))
        << "the window says why the form was not sent";
    EXPECT_EQ(line->text(), server.url("/answer"));
    step(backButton, "Second");
    step(forwardButton, "Thanks");
    EXPECT_EQ(requestsFor("GET", "/answer"), 0) << "the answer is never asked for without its form";
    EXPECT_EQ(requestsFor("POST", "/answer"), 1) << "nor is the form sent again unasked";
    expectSoundLayout("forward onto a form's answer");

    // One agent for the session: the pages the person opened were all asked for with it.
    std::set<std::string> agents;
    for (const auto& request : server.requests()) {
        if (request.path() != "/translate_t" && request.path() != "/translate")
            agents.insert(request.header("User-Agent").value_or("(none)"));
    }
    EXPECT_EQ(agents.size(), 1u) << "first " << *agents.begin() << ", then " << *agents.rbegin();
}

// An Atom file opened by its own address shows as a feed page, not as its XML; a page's
// Atom feed shows the same way, and its entry, linked relative to the feed's base, opens
// beside it; the address lines name the feed and the entry.
TEST_F(PaneFollowsThePage, AnAtomFeedShowsAsAFeedPageWhoseEntriesOpen)
{
    journey::Pane state = currentPane();
    auto line = state.addressLine();
    enterInURLBar(server.url("/feed.atom"));
    ASSERT_TRUE(waitFor([&] { return feedPageShown(state); }))
        << "the feed's own address shows its feed page, not: "
        << state.webView()->stringByEvaluatingJavaScriptFromString("document.body ? document.body.innerText.slice(0, 80) : ''");
    EXPECT_EQ(line->text(), server.url("/feed.atom"));
    expectSoundLayout("an Atom file opened");

    auto rss = named("RSSButton");
    state.forgetPageReport();
    enterInURLBar(server.url("/news"));
    ASSERT_TRUE(waitFor([&] { return settledOn(state, "News") && !rss->isHidden(); })) << "the page offers its feed";
    EXPECT_EQ(line->text(), server.url("/news"));
    clickOn(*rss);
    ASSERT_TRUE(waitFor([&] { return feedPageShown(state); })) << "the feed shows: " << state.title()->text();
    EXPECT_EQ(line->text(), server.url("/feed.atom")) << "the address line names the feed";
    expectSoundLayout("an Atom feed");

    const int before = static_cast<int>(server.requests().size());
    clickOnPage(state, "h1 a, h2 a");
    journey::Pane entry = pane(state.number() == 2 ? 3 : 2);
    ASSERT_TRUE(waitFor([&] { return settledOn(entry, "Low tide"); }))
        << "the entry opens beside the feed; requests since: " << server.requests().size() - before;
    EXPECT_EQ(entry.addressLine()->text(), server.url("/blog/entries/low")) << "its address line names it";
    expectSoundLayout("a feed's entry");
}

// A Spanish page says which language it was found in; its translation says which language
// it goes into, and when it has ended.
TEST_F(PaneFollowsThePage, TheTranslationNoticesNameTheLanguagesAndTheEnd)
{
    Settings::set("translate.scheme", "http");
    Settings::set("translate.host", translationtest::hostOf(server));
    Settings::set("translate.detect_host", translationtest::hostOf(server));
    // Pane 3's translation is the document's: the page goes into pane 2.
    screen->webPanes().setCurrentLumorandeViewId(2);
    journey::Pane state = pane(2);
    state.forgetPageReport();
    enterInURLBar(server.url("/casa"));
    ASSERT_TRUE(waitFor([&] { return settledOn(state, "Casa"); }));
    EXPECT_TRUE(waitFor([&] {
        return noticeShown("It seems that this page (or part of it) is in another language.\nYou may use Extend->Translate Extension to "
                           "translate it\nPage language: Spanish");
    })) << "the page's language is named: "
        << noticesShown();
    expectSoundLayout("a Spanish page");

    chooseHaloCommand("transDEKey");
    EXPECT_TRUE(waitFor([&] { return noticeShown("Translating Web Page to German"); })) << noticesShown();
    EXPECT_TRUE(waitFor([&] { return noticeShown("Web page translated from Spanish to German."); }))
        << "the end is told: " << noticesShown();
    EXPECT_NE(
        state.webView()->stringByEvaluatingJavaScriptFromString("document.body.innerText").find("madre. mi de casa"), std::string::npos);
    expectSoundLayout("a page translated");
}

// Find on page, as Ctrl+F opens it: the counter in the window shows the matches found and
// the one the person is at as Next moves.
TEST_F(PaneFollowsThePage, FindOnPageShowsTheCountInTheWindow)
{
    journey::Pane state = currentPane();
    state.forgetPageReport();
    enterInURLBar(server.url("/tides"));
    ASSERT_TRUE(waitFor([&] { return settledOn(state, "Tides"); }));
    clickOnPage(state, "p");
    guitest::pressKeys({ "Control_L", "f" });
    auto field = named<TextField>("findOnPage");
    ASSERT_TRUE(waitFor([&] { return field->isFirstResponder(); })) << "Ctrl+F: the find field takes the typing";
    auto counter = named<SegmentedControl>("findOnPageControl");
    ASSERT_TRUE(waitFor([&] { return !counter->isHidden() && centreInWindow(*counter).y < window->bounds().height(); }));
    // The counter's middle segment as the window draws it.
    auto counterPicture = [&] {
        const Rect bounds = counter->bounds();
        const Point origin = counter->convertPointToView({ bounds.width() / 3, 0 }, nullptr);
        return areaPicture(Rect(origin.x, origin.y, bounds.width() / 3, bounds.height()));
    };
    const auto before = counterPicture();
    type("tide");
    guitest::pressKey("Return");
    ASSERT_TRUE(waitFor([&] { return counter->titleForSegment(1) == "1/4"; })) << counter->titleForSegment(1);
    EXPECT_TRUE(waitFor([&] { return counterPicture() != before; })) << "the window shows the count, not 0/0";
    const auto first = counterPicture();
    clickAt(counter->convertPointToView({ counter->bounds().width() * 5 / 6, counter->bounds().height() / 2 }, nullptr));
    ASSERT_TRUE(waitFor([&] { return counter->titleForSegment(1) == "2/4"; })) << "Next moves: " << counter->titleForSegment(1);
    EXPECT_TRUE(waitFor([&] { return counterPicture() != first; })) << "the window shows the match moved to";
    expectSoundLayout("find on page");
}
