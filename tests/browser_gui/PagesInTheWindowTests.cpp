// The web panes in the real window: the main screen built from its interface on the desktop
// backend, its panes on WebKit, pages from a loopback origin server. These are the features
// that depend on the bundle scripts running in real pages: feed detection, find, zoom, reader
// mode, the link probe of a hold, and that neither a page's own script nor a frame can send
// the application a command. Each thing the person does is followed by the layout check.

#include "support/LayoutCheck.h"
#include "support/MainScreenUnderTest.h"
#include "support/PageReports.h"
#include "support/TestSupport.h"
#include "support/gui/GuiTestSupport.h"

#include "mainscreen/Halo.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/Launcher.h"
#include "mainscreen/LumorandeAppDelegate.h"
#include "mainscreen/MainInterface.h"
#include "mainscreen/NetworkMonitor.h"
#include "mainscreen/ToastManager.h"
#include "mainscreen/ToastNotification.h"
#include "mainscreen/ToastNotificationButton.h"

#include "analytics/AnalyticsSession.h"
#include "browser/FindOnPage.h"
#include "browser/PageCommandGate.h"
#include "browser/PageCommands.h"
#include "browser/PageTranslator.h"
#include "browser/ReadingList.h"
#include "browser/TranslationPeer.h"
#include "browser/WebPanes.h"
#include "cloudstore/CSSession.h"
#include "editor/DocumentEditor.h"
#include "library/DbManager.h"
#include "mainscreen/PageGestures.h"
#include "peers/OriginServer.h"
#include "sharing/SHRActivityIndicator.h"
#include "speech/SpeechPlatform.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/gtk/DesktopBackend.h"
#include "platform/gtk/WebViewWebKit.h"
#include "platform/gtk/WindowGtk.h"
#include "platform/net/FakeReachabilityMonitor.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <mutex>

using namespace platform;
using journey::AnimationClock;
using platform::gtk::DesktopBackend;

namespace {

constexpr double kWait = 60;

void emptyFolder(const std::string& folder)
{
    (void)FileManager::removeItem(folder);
    (void)FileManager::createDirectory(folder, Intermediates::Create);
}

// The pages the tests load, all from one loopback server.
std::string pageNamed(const std::string& path)
{
    if (path == "/news.html")
        return "<html><head><title>News</title>"
               "<link rel='alternate' type='application/rss+xml' title='News' href='/feed.rss'></head>"
               "<body><p>The harbour news.</p></body></html>";
    if (path == "/feed.rss")
        return "<?xml version='1.0'?><rss version='2.0'><channel><title>Harbour</title>"
               "<item><title>High tide</title><link>LINK/item.html</link><description>Water and wind.</description></item>"
               "</channel></rss>";
    if (path == "/web.rss")
        // As feeds are published: undeclared HTML entities, markup inside a title, a link
        // relative to the feed's address.
        return "<?xml version='1.0'?><rss version='2.0'><channel><title>Caf&eacute; news</title>"
               "<item><title>Hello <b>bold</b> world</title><link>/item.html</link>"
               "<description>Cr&egrave;me&nbsp;br&ucirc;l&eacute;e</description></item></channel></rss>";
    if (path == "/tides.html")
        return "<html><head><title>Tides</title></head><body><p>The tide comes in.</p><p>A tide goes out.</p>"
               "<div>Tide tables, and <b>tide</b>s.</div></body></html>";
    if (path == "/article.html") {
        std::string prose;
        for (int i = 0; i < 8; ++i)
            prose += "<p>The harbour wall was built of granite blocks in the last century, and the sea has worn "
                     "its face smooth where the waves break at every high tide, winter and summer alike.</p>";
        return "<html><head><title>The Harbour Wall</title></head><body><nav>Home | Sections | Weather</nav>"
               "<div class='story'>"
            + prose + "</div><footer>Footer links</footer></body></html>";
    }
    if (path == "/links.html")
        return "<html><head><title>Links</title><style>body{margin:0} a{display:block;width:400px;height:120px}</style></head>"
               "<body><a href='/docs/a%20b%2Fc.html?q=%26x'>Escaped address</a></body></html>";
    if (path == "/hostile.html")
        // Once loaded, the page's own script and its frames try the reader's completion in
        // both command schemes and through the view's message handler.
        return "<html><head><title>Hostile</title><script>"
               "function attempt() {"
               "  try { window.webkit.messageHandlers.tellora.postMessage('lumorande://readerFinished=4'); } catch (e) { }"
               "  location.href = 'lumorande://readerFinished=4';"
               "  setTimeout(function () { location.href = 'tellora://readerFinished=4'; }, 100);"
               "}"
               "window.addEventListener('load', function () { setTimeout(attempt, 300); });"
               "</script></head><body><p>Nothing to see.</p>"
               "<iframe src='/frame.html'></iframe><iframe src='lumorande://readerFinished=4'></iframe></body></html>";
    if (path == "/greeting.html")
        return "<html><head><title>Greeting</title><style>.gone{display:none}</style></head><body>"
               "<p>Good morning</p><div>Fair <b>winds</b> today</div><p class='gone'>Hidden words</p>"
               "<script>var untouched = 'keep me';</script></body></html>";
    if (path == "/long.html") {
        // Three megabytes of text: more than the plug-in sends for translation.
        std::string body;
        const std::string paragraph = "<p>The tide comes in over the sand and goes out again before the evening. "
                                      "The boats wait on the mud until it turns.</p>";
        while (body.size() < 3 * 1024 * 1024)
            body += paragraph;
        return "<html><head><title>Long</title></head><body>" + body + "</body></html>";
    }
    if (path == "/house.html")
        return "<html><head><meta charset='utf-8'><title>House</title></head><body><p>The house is red.</p><div>Good "
               "morning</div></body></html>";
    if (path == "/casa.html")
        return "<html><head><meta charset='utf-8'><title>Casa</title></head><body><p>El perro come pan todos los d\u00edas en la casa de "
               "mi madre, "
               "y despu\u00e9s duerme junto a la ventana de la cocina.</p></body></html>";
    if (path == "/translate_t")
        return "<html><head><title>Translate</title></head><body><form onsubmit='return false'>"
               "<textarea id='source'></textarea><button id='gt-submit' onclick=\"document.body.dataset.sent='1'\">Translate</button>"
               "</form></body></html>";
    if (path == "/keep.html")
        // Every handler marks the document when it runs: on the live page they do.
        return "<html><head><title>Keep & read</title></head><body><p>Kept words.</p><img src='/pic.png'>"
               "<img src='/none.gif' onerror=\"document.documentElement.setAttribute('data-ran','1')\">"
               "<details open ontoggle=\"document.documentElement.setAttribute('data-ran','1')\"><summary>More</summary>Inside</details>"
               "</body></html>";
    if (path == "/framed.html")
        // A page with a feed whose frames load at once and later.
        return "<html><head><title>Framed</title>"
               "<link rel='alternate' type='application/rss+xml' title='News' href='/feed.rss'></head>"
               "<body><p>The harbour news.</p><iframe src='/inner.html'></iframe><script>"
               "setTimeout(function () { var f = document.createElement('iframe'); f.src = '/late.html';"
               "  document.body.appendChild(f); }, 600);</script></body></html>";
    if (path == "/fakeready.html")
        // Once loaded, the page and its frame try the view's document-ready report, then
        // send a command the pane refuses (and logs).
        return "<html><head><title>Fake</title><script>"
               "window.addEventListener('load', function () { setTimeout(function () {"
               "  location.href = 'x-twwebview://dom-loaded';"
               "  setTimeout(function () { location.href = 'lumorande://readerFinished=4'; }, 300); }, 300); });"
               "</script></head><body><iframe src='/fakeframe.html'></iframe></body></html>";
    if (path == "/fakeframe.html")
        return "<html><body><script>setTimeout(function () { location.href = 'x-twwebview://dom-loaded'; }, 300);</script></body></html>";
    if (path == "/frame.html")
        return "<html><body><script>"
               "setTimeout(function () {"
               "  try { window.webkit.messageHandlers.tellora.postMessage('lumorande://readerFinished=4'); } catch (e) { }"
               "  location.href = 'lumorande://readerFinished=4';"
               "}, 200);</script></body></html>";
    return "<html><head><title>Page</title></head><body><p>" + path + "</p></body></html>";
}

// A small PNG picture.
std::string pictureBytes()
{
    auto canvas = BitmapContext::createForImage(Size { 20, 10 }, true);
    canvas->setFillColor(Color::rgb(0, 0.5, 1));
    canvas->fillRect(Rect(0, 0, 20, 10));
    auto png = canvas->makeUIImage()->pngData().value();
    return std::string(png.begin(), png.end());
}

// The main screen on the desktop backend, started the way the application starts.
class PagesInTheWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        DeviceInfo::setIdiom(DeviceIdiom::Tablet);
        Device::current().reset();
        Screen::main().reset();
        Application::shared().reset();
        emptyFolder(Folders::documents());
        emptyFolder(Folders::configuration());
        testsupport::writeTestUserSettings();
        UserDefaults::resetStandard();
        Settings::reset();
        MenuController::shared().setMenuItems({});
        ToastManager::resetSharedManager();
        AnalyticsSession::resetSharedAnalyticsSession();
        SHRActivityIndicator::resetCurrentIndicator();
        CSSession::setSharedSession(nullptr);
        net::FakeReachabilityMonitor::install();
        setLogSink([this](std::string_view line) {
            std::lock_guard lock(logMutex);
            log.emplace_back(line);
        });

        server.setHandler([this](const peers::RecordedRequest& request) {
            if (request.path() == "/translate")
                return translationtest::translateAnswer(request);
            if (request.path() == "/pic.png")
                return peers::Answer::text(pictureBytes(), "image/png");
            std::string body = pageNamed(request.path());
            std::string type = request.path().ends_with(".rss") ? "application/rss+xml" : "text/html";
            const std::string marker = "LINK";
            if (auto at = body.find(marker); at != std::string::npos)
                body.replace(at, marker.size(), server.url(""));
            return peers::Answer::text(body, type);
        });

        backend = std::make_unique<DesktopBackend>();
        auto delegate = mainscreen::loadMainInterface();
        ASSERT_TRUE(delegate) << delegate.error().localizedDescription();
        Application::shared().launch();
        auto window = Application::shared().keyWindow();
        ASSERT_TRUE(window);
        shown = &backend->show(window);
        AnimationClock::watch(shown);
        ASSERT_TRUE(delegate.value()->viewController());
        screen = std::make_unique<testsupport::MainScreenUnderTest>(*delegate.value());
        pageReports = std::make_unique<testsupport::PageReports>(c().webPanes().panes());
        c().networkMonitor().setConnected(true);
        if (c().launcher().isLauncherVisible())
            c().launcher().hideLauncher(false);
        c().launcher().setTypingInField(false);
        for (auto* button : { &c().webPanes().outletsForBinding().RSSButton, &c().webPanes().outletsForBinding().readerButton,
                 &c().webPanes().outletsForBinding().readAloudButton }) {
            if (!*button)
                *button = Button::create(ButtonType::Custom);
        }
        if (auto& counter = c().findOnPage().outletsForBinding().sharedControl; !counter)
            counter = std::make_shared<SegmentedControl>(std::vector<std::string> { "<", "", ">" });
        for (int n = 1; n <= 3; ++n)
            ASSERT_TRUE(std::dynamic_pointer_cast<gtk::WebViewWebKit>(pane(n).views().webView)) << "pane " << n << " shows real pages";
    }

    void TearDown() override
    {
        if (shown && screen && !IsSkipped())
            expectSoundLayout("the last step");
        setLogSink({});
        // The application's own account of a failed journey, which the sink kept from the output.
        if (HasFailure()) {
            for (const auto& line : log)
                std::fprintf(stderr, "tellora: %s\n", line.c_str());
        }
        AnimationClock::watch(nullptr);
        pageReports.reset();
        screen.reset();
        Application::shared().reset();
        backend.reset();
        net::FakeReachabilityMonitor::uninstall();
        Device::current().reset();
        Screen::main().reset();
        DeviceInfo::reset();
    }

    testsupport::MainScreenUnderTest& c() { return *screen; }
    PaneState& pane(int n) { return *c().webPanes().pane(n); }
    bool waitFor(const std::function<bool()>& done, double seconds = kWait) { return backend->runLoop().runUntil(done, seconds); }
    std::string evaluate(int n, const std::string& script)
    {
        return pane(n).views().webView->stringByEvaluatingJavaScriptFromString(script);
    }

    // Loads a page of the server into a pane the way the URL bar does, and waits until the
    // pane has examined it.
    void open(int n, const std::string& path)
    {
        const std::string address = server.url(path);
        c().webPanes().setCurrentLumorandeViewId(n);
        pageReports->forget(n);
        c().webPanes().delayedReset(n, net::URLRequest(*net::URL::parse(address)));
        ASSERT_TRUE(waitFor([&] {
            auto shown = pane(n).views().webView->request();
            return pageReports->came(n) && shown && shown->url().absoluteString() == address;
        })) << path;
        expectSoundLayout(path + " in pane " + std::to_string(n));
    }

    // One thing a person does, then the layout check once its animations have run out;
    // with `started`, the check waits for it (a moment the action passes through) first.
    // False when it never came.
    bool act(const std::string& step, const std::function<void()>& action, const std::function<bool()>& started = {})
    {
        action();
        const bool came = !started || waitFor(started);
        expectSoundLayout(step);
        return came;
    }

    // Once the step's animations have run out, the window shows a sound layout.
    void expectSoundLayout(const std::string& step)
    {
        AnimationClock::awaitTwoTurns();
        EXPECT_TRUE(waitFor([] { return AnimationClock::settled(); })) << step << ": the animations end";
        shown->update();
        for (const auto& fault : journey::LayoutCheck(c(), *Application::shared().keyWindow(), shown).faults())
            ADD_FAILURE() << "after " << step << ": " << fault;
    }

    bool logged(const std::string& fragment)
    {
        std::lock_guard lock(logMutex);
        return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
    }

    int requestsFor(const std::string& path)
    {
        int count = 0;
        for (const auto& request : server.requests())
            count += request.path() == path ? 1 : 0;
        return count;
    }

    bool requested(const std::string& target)
    {
        for (const auto& request : server.requests()) {
            if (request.target == target)
                return true;
        }
        return false;
    }

    peers::OriginServer server;
    std::unique_ptr<DesktopBackend> backend;
    gtk::WindowGtk* shown { nullptr };
    std::unique_ptr<testsupport::MainScreenUnderTest> screen;
    std::unique_ptr<testsupport::PageReports> pageReports;
    std::mutex logMutex;
    std::vector<std::string> log;
};

}

TEST_F(PagesInTheWindow, APageWithAFeedOffersItAndTheFeedPageOpensItsEntries)
{
    // The shared tool bar's feed button follows pane 3.
    open(3, "/news.html");
    EXPECT_TRUE(pane(3).isRSSable());
    EXPECT_EQ(c().readingList().RSSfeeds(3), server.url("/feed.rss"));
    EXPECT_FALSE(c().webPanes().views().RSSButton->isHidden());

    act("reading the feed", [&] { c().readingList().readRSS(3); });
    ASSERT_TRUE(waitFor([&] {
        return c().readingList().isRSSActivated(3) && evaluate(3, "document.body.innerText").find("High tide") != std::string::npos;
    }));

    // The person taps the entry: it opens beside the feed.
    act("tapping the feed's entry", [&] { evaluate(3, "document.getElementsByTagName('a')[0].click(); ''"); });
    ASSERT_TRUE(waitFor([&] { return requested("/item.html"); }));
    EXPECT_EQ(pane(2).currentURL(), server.url("/item.html"));
}

TEST_F(PagesInTheWindow, AFeedAsPublishedShowsAllItsTextAndLinksToItsSite)
{
    act("reading a feed as published", [&] {
        c().readingList().setRSSfeeds(1, server.url("/web.rss"));
        c().readingList().readRSS(1);
    });
    ASSERT_TRUE(waitFor([&] { return c().readingList().isRSSActivated(1) && !evaluate(1, "document.body.innerText").empty(); }));
    const std::string text = evaluate(1, "document.body.innerText");
    EXPECT_NE(text.find("Hello bold world"), std::string::npos) << text;
    EXPECT_NE(text.find("Cr\u00e8me\u00a0br\u00fbl\u00e9e"), std::string::npos) << text;
    EXPECT_EQ(evaluate(1, "document.title"), "RSS Caf\u00e9 news");
    EXPECT_EQ(evaluate(1, "document.getElementsByTagName('a')[0].getAttribute('href')"),
        "lumorande://RSSitemDetail::link::" + server.url("/item.html") + "::browser::1");
}

TEST_F(PagesInTheWindow, FindOnPageCountsAndSteps)
{
    open(1, "/tides.html");
    act("searching for a word", [&] { c().findOnPage().findOnPage_keywords(1, "tide"); });
    // The count comes when the page answers.
    ASSERT_TRUE(waitFor([&] { return c().findOnPage().matchCount(1) == "4"; }));
    EXPECT_EQ(c().findOnPage().views().sharedControl->titleForSegment(1), "1/4");
    EXPECT_EQ(evaluate(1, "document.getElementsByClassName('jsl-mark').length"), "4");

    auto& control = *c().findOnPage().views().sharedControl;
    auto press = [&](int segment) {
        act(segment == 2 ? "the next match" : "the previous match", [&] {
            control.setSelectedSegmentIndex(segment);
            c().findOnPage().nextprevResultsFindOnPage(control);
        });
    };
    press(2);
    EXPECT_EQ(control.titleForSegment(1), "2/4");
    EXPECT_EQ(evaluate(1, "JSL.index"), "1") << "the page's highlight moved along";
    press(0);
    press(0);
    EXPECT_EQ(control.titleForSegment(1), "4/4");
    EXPECT_EQ(evaluate(1, "JSL.index"), "3");

    act("searching for a word the page lacks", [&] { c().findOnPage().findOnPage_keywords(1, "harbour"); });
    EXPECT_TRUE(waitFor([&] { return control.titleForSegment(1) == "0/0"; }));
    EXPECT_EQ(evaluate(1, "document.getElementsByClassName('jsl-mark').length"), "0");
}

TEST_F(PagesInTheWindow, ZoomStepsKeepGoingBeyondOneStep)
{
    open(2, "/tides.html");
    for (int step = 0; step < 3; ++step)
        act("zooming in", [&] { c().readingList().readerZoom(2, ReadingList::ReaderZoom::In); });
    EXPECT_EQ(evaluate(2, "document.body.style.fontSize"), "130%");
    for (int step = 0; step < 5; ++step)
        act("zooming out", [&] { c().readingList().readerZoom(2, ReadingList::ReaderZoom::Out); });
    EXPECT_EQ(evaluate(2, "document.body.style.fontSize"), "80%");
}

TEST_F(PagesInTheWindow, ReaderModeCleansAnArticleAndKeepsIt)
{
    open(1, "/article.html");
    EXPECT_EQ(evaluate(1, "isArticle()"), "true");
    const int before = c().library().getLumoRecordsCount("readlater_table");

    // The copy is written once the page's markup came; the panes are checked after that.
    ASSERT_TRUE(act(
        "keeping the article in reader mode", [&] { c().readingList().readerWebsite(1, ReadingList::ReaderFollowUp::Keep); },
        [&] { return c().library().getLumoRecordsCount("readlater_table") == before + 1; }));
    EXPECT_TRUE(c().readingList().isReaderActivated(1));
    EXPECT_FALSE(c().pageCommands().awaitsAnything(1));
    // The pane goes on with the kept copy, opened from its files: the cleaned article
    // without the page's navigation.
    ASSERT_TRUE(waitFor([&] {
        auto shown = pane(1).views().webView->request();
        return shown && shown->url().isFileURL() && !pane(1).views().webView->isLoading()
            && evaluate(1, "document.getElementsByTagName('p').length") != "0";
    })) << pane(1).currentURL();
    EXPECT_TRUE(c().readingList().isReaderActivated(1));
    EXPECT_NE(evaluate(1, "document.body.innerText").find("granite blocks"), std::string::npos);
    EXPECT_EQ(evaluate(1, "document.getElementsByTagName('nav').length"), "0");
    // The launcher that came up with the kept copy's icon goes down again.
    EXPECT_TRUE(waitFor([&] { return !c().launcher().isLauncherVisible(); }));
}

TEST_F(PagesInTheWindow, ALinkWithEscapesOpensFromTheLinkHaloAsWritten)
{
    open(3, "/links.html");
    act("holding the link", [&] { c().pageGestures().didPressLumorandeContextImageLinkMenu_ptw(Point(40, 40), Point(40, 84)); });
    ASSERT_TRUE(waitFor([&] { return c().halo().isMenuVisible(); })) << c().halo().selectedWebTagsString();

    // A link of pane 3 opens in pane 2.
    act("opening the link in another pane", [&] { c().pressHaloCommand("newWindowKey"); });
    ASSERT_TRUE(
        waitFor([&] { return server.requestCount() >= 2 && pane(2).views().webView->request() && !pane(2).views().webView->isLoading(); }));
    EXPECT_TRUE(requested("/docs/a%20b%2Fc.html?q=%26x")) << server.requests().back().target;
    EXPECT_EQ(pane(2).views().webView->request()->url().absoluteString(), server.url("/docs/a%20b%2Fc.html?q=%26x"));
}

TEST_F(PagesInTheWindow, NeitherAPagesOwnScriptNorAFrameCanSendACommand)
{
    open(1, "/hostile.html");
    const int before = c().library().getLumoRecordsCount("readlater_table");
    // The pane even waits for the very completion the page tries to send.
    c().pageCommands().awaitCompletion(1, browser::PageCommandKind::ReaderFinished, 4);

    ASSERT_TRUE(waitFor([&] { return logged("Refused a command URL"); }));
    EXPECT_FALSE(waitFor([&] { return c().readingList().isReaderActivated(1) || pane(1).currentURL() == "lumorande://TopSites"; }, 2.0));
    EXPECT_EQ(c().library().getLumoRecordsCount("readlater_table"), before);
    EXPECT_EQ(evaluate(1, "document.title"), "Hostile");
}

TEST_F(PagesInTheWindow, FramesOfAPageLeaveItsBookkeepingAndButtonsAlone)
{
    open(3, "/framed.html");
    ASSERT_TRUE(waitFor([&] { return !c().webPanes().views().RSSButton->isHidden(); }));
    // The late frame is asked about (and allowed) before the server sees it.
    ASSERT_TRUE(waitFor([&] { return requested("/late.html"); }));
    EXPECT_TRUE(requested("/inner.html"));
    ASSERT_TRUE(pane(3).lastRequest());
    EXPECT_EQ(pane(3).lastRequest()->url().absoluteString(), server.url("/framed.html"));
    EXPECT_FALSE(c().webPanes().views().RSSButton->isHidden()) << "a frame hid the page's feed button";
    EXPECT_TRUE(pane(3).isRSSable());
}

TEST_F(PagesInTheWindow, NeitherAPageNorItsFrameCanReportTheDocumentReady)
{
    open(1, "/fakeready.html");
    // The view's own report came; from now on only a fake one could set the flag again.
    pageReports->forget(1);
    ASSERT_TRUE(waitFor([&] { return logged("Refused a command URL"); }));
    EXPECT_FALSE(pageReports->came(1));
}

TEST_F(PagesInTheWindow, APageWithAnUntrustedCertificateIsRefusedWithAMessage)
{
    peers::OriginServer::Options options;
    options.tls = peers::TestCertificates::shared().selfSigned();
    peers::OriginServer secure(options);
    secure.route("/", peers::Answer::text("<html><body>secret</body></html>", "text/html"));
    // The notice is looked for before the layout check, which waits for its animation to end.
    ASSERT_TRUE(act(
        "opening a page with an untrusted certificate",
        [&] {
            c().webPanes().setCurrentLumorandeViewId(2);
            c().webPanes().delayedReset(2, net::URLRequest(*net::URL::parse(secure.url("/"))));
        },
        [&] {
            for (auto& button : ToastManager::sharedManager().shownButtons()) {
                if (button->notification()->description() == "The certificate of this page is not trusted, so the page was not opened.")
                    return true;
            }
            return false;
        }));
    EXPECT_EQ(secure.requestCount(), 0u) << "nothing was sent over the untrusted connection";
}

TEST_F(PagesInTheWindow, PagesAreTranslatedInPlaceAndACleanedPageIsThenReadAloud)
{
    // The first start's spoken welcome comes a few seconds in and would count as a read:
    // on a loaded machine the steps below take longer than that.
    c().cancelDelayedCall("firstTimeLaunchWelcome");
    Settings::set("translate.scheme", "http");
    Settings::set("translate.host", translationtest::hostOf(server));
    Settings::set("speech.host", translationtest::hostOf(server));
    open(1, "/greeting.html");
    act("translating the page", [&] {
        c().webPanes().setCurrentLumorandeViewId(1);
        c().pressHaloCommand("transDEKey");
    });
    ASSERT_TRUE(waitFor([&] {
        return c().pageTranslator().isTranslated(1) && !c().pageCommands().awaitsAnything(1) && !pane(1).views().activityInd->isAnimating();
    }));
    std::string text = evaluate(1, "document.body.innerText");
    EXPECT_NE(text.find("morning Good"), std::string::npos) << text;
    EXPECT_NE(text.find("today winds Fair"), std::string::npos) << "a block goes as one text, not word by word: " << text;
    EXPECT_EQ(evaluate(1, "document.getElementsByTagName('b')[0].textContent"), "winds") << "its bold word keeps its element";
    EXPECT_EQ(evaluate(1, "document.getElementsByClassName('gone')[0].textContent"), "Hidden words");
    EXPECT_EQ(evaluate(1, "document.getElementsByTagName('script')[0].textContent"), "var untouched = 'keep me';");
    EXPECT_EQ(requestsFor("/translate"), 1) << "one batch for a short page";
    // A read asks the speech service first. This server speaks no speech protocol, so a read
    // ends at once without sound: only the request it sent lasts to be seen.
    const std::string speechPage = SpeechPlatform::messagePageURL().value().path();
    EXPECT_EQ(requestsFor(speechPage), 0) << "a page translated in place is not read aloud";

    // Reader mode first, then the translation, then the read-aloud.
    open(2, "/article.html");
    ASSERT_TRUE(act(
        "reader mode, then translation and reading aloud",
        [&] { c().readingList().readerWebsite(2, ReadingList::ReaderFollowUp::TranslateOrReadAloud); },
        [&] { return requestsFor(speechPage) > 0; }));
    EXPECT_FALSE(c().pageCommands().awaitsAnything(2));
    EXPECT_EQ(evaluate(2, "document.getElementById('ktitle').textContent"), "Wall Harbour The");
}

TEST_F(PagesInTheWindow, APageOfSeveralMegabytesIsRefusedWholeWithAMessage)
{
    Settings::set("translate.scheme", "http");
    Settings::set("translate.host", translationtest::hostOf(server));
    open(1, "/long.html");
    act("translating the page", [&] {
        c().webPanes().setCurrentLumorandeViewId(1);
        c().pressHaloCommand("transDEKey");
    });
    ASSERT_TRUE(waitFor([&] {
        return c().pageTranslator().isTranslated(1) && !c().pageCommands().awaitsAnything(1) && !pane(1).views().activityInd->isAnimating();
    }));
    auto shown = ToastManager::sharedManager().shownButtons();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const auto& button) {
        return button->notification()->description() == "This page (or part of it) is too long to translate; that part stays as it is.";
    }));
    EXPECT_EQ(requestsFor("/translate"), 0) << "nothing of the page was sent";
    EXPECT_EQ(evaluate(1, "document.getElementsByTagName('p').length > 1000 ? 'whole' : 'cut'"), "whole");
}

TEST_F(PagesInTheWindow, TheOwnServiceTranslatesAnEnglishPageIntoSpanishAndOffersASpanishPage)
{
    Settings::set("translate.host", "local");
    Settings::set("translate.detect_host", "local");
    c().pageTranslator().setFirstTranslationLanguage("en");
    open(1, "/house.html");
    c().webPanes().setCurrentLumorandeViewId(1);
    auto translated = [&] {
        return c().pageTranslator().isTranslated(1) && !c().pageCommands().awaitsAnything(1) && !pane(1).views().activityInd->isAnimating();
    };
    act("translating into Spanish", [&] { c().pressHaloCommand("transESKey"); });
    ASSERT_TRUE(waitFor(translated, 90));
    std::string text = evaluate(1, "document.body.innerText");
    EXPECT_NE(text.find("La casa es roja."), std::string::npos) << text;
    EXPECT_NE(text.find("Buenos d\u00edas"), std::string::npos) << text;

    // Asked again, the page already holds the scripts; the translation still finishes.
    ASSERT_TRUE(act(
        "translating into Spanish again", [&] { c().pressHaloCommand("transESKey"); },
        [&] { return c().pageCommands().awaitsAnything(1); }));
    ASSERT_TRUE(waitFor(translated, 90)) << "the second translation finishes";
    EXPECT_NE(evaluate(1, "document.body.innerText").find("La casa es roja."), std::string::npos);

    // The halo then dims the languages the service cannot reach, and says so when one is chosen.
    act("opening the pane's halo", [&] {
        c().halo().setMenuVisible(false);
        c().halo().didPressBrowserToolBar();
    });
    ASSERT_TRUE(waitFor([&] { return !c().pageTranslator().isAskingTranslationTargets(); }));
    const auto& unavailable = c().halo().haloMenuVC()->flags().unavailableItems;
    EXPECT_TRUE(unavailable.contains("transJAKey"));
    EXPECT_FALSE(unavailable.contains("transESKey"));
    EXPECT_FALSE(unavailable.contains("transFRKey")) << "French is reached through Spanish";
    // Shown once the notices before it (the translations' ends among them) leave room; looked
    // for before the layout check, which waits for the notices' animations to end.
    EXPECT_TRUE(act(
        "choosing a language the service lacks", [&] { c().pressDisabledHaloCommand("transJAKey"); },
        [&] {
            auto shown = ToastManager::sharedManager().shownButtons();
            return std::any_of(shown.begin(), shown.end(), [](const auto& button) {
                return button->notification()->description() == "The translation service cannot translate into this language (ja).";
            });
        }));
    act("dismissing the halo", [&] { c().halo().haloMenuVC()->didPressDismissMenu(); });
    // No page loads while a halo is up: the next page waits for it to fold away.
    ASSERT_TRUE(waitFor([&] { return !c().halo().isMenuVisible(); })) << "the halo folds away";

    // A Spanish page is recognised and translation is offered.
    c().pageTranslator().setFirstTranslationLanguage("en");
    open(2, "/casa.html");
    ASSERT_TRUE(waitFor([&] { return c().pageTranslator().isTranslatable(2); }, 30));
    EXPECT_TRUE(logged("Lang Detected = es"));
}

TEST_F(PagesInTheWindow, TheDocumentReachesTheTranslationPagesSourceBoxWhole)
{
    Settings::set("translate.scheme", "http");
    Settings::set("translate.host", translationtest::hostOf(server));
    Settings::set("translate.page_host", translationtest::hostOf(server));
    act("translating the document", [&] {
        c().documentEditor().textView()->setText("He said \"hi\" and it's\r\nnext line");
        c().webPanes().setCurrentLumorandeViewId(3);
        c().pressHaloCommand("transDEKey");
    });
    EXPECT_EQ(WebView::userAgent(), WebPanes::desktopUserAgent());
    // Marked on the page: its title is the application's after the click.
    ASSERT_TRUE(waitFor([&] { return evaluate(3, "document.body.dataset.sent") == "1"; }));
    EXPECT_TRUE(requested("/translate_t?text=Translating...&sl=auto&tl=de"));
    EXPECT_EQ(evaluate(3, "document.getElementById('source').value"), "He said \"hi\" and it's\nnext line");
    EXPECT_NE(WebView::userAgent(), WebPanes::desktopUserAgent());
}

TEST_F(PagesInTheWindow, AReadLaterCopyOpensWithItsPicturesAndNoneOfThePagesScripts)
{
    open(1, "/keep.html");
    ASSERT_TRUE(waitFor([&] { return evaluate(1, "document.documentElement.getAttribute('data-ran')") == "1"; }));
    const int before = c().library().getLumoRecordsCount("readlater_table");

    // The copy is made once the page gives its markup; the panes stay laid out for the
    // copy's picture until then.
    act("keeping the page to read later", [&] {
        c().readingList().saveReadLaterOffline(1);
        ASSERT_TRUE(waitFor([&] { return c().library().getLumoRecordsCount("readlater_table") == before + 1; }));
    });
    LumoItem record = c().library().getLumoRecordAt_tableName(before, "readlater_table");
    ASSERT_TRUE(record.kUUID);
    const std::string copy
        = net::URL::fileURL(Folders::documents() + "/.lumorande_docs/" + *record.kUUID + "/readLaterHTML.html").absoluteString();
    // Shown again from its files once the picture is in.
    ASSERT_TRUE(waitFor([&] {
        auto shown = pane(1).views().webView->request();
        return shown && shown->url().absoluteString() == copy && !pane(1).views().webView->isLoading()
            && evaluate(1, "document.images[0].complete && document.images[0].naturalWidth") == "20";
    }));
    EXPECT_EQ(evaluate(1, "document.title"), "Keep & read");
    EXPECT_EQ(evaluate(1, "document.body.innerText.indexOf('Kept words.') >= 0"), "true");
    EXPECT_FALSE(waitFor([&] { return !evaluate(1, "document.documentElement.getAttribute('data-ran')").empty(); }, 1.5));
    // The launcher that came up with the kept copy's icon goes down again.
    EXPECT_TRUE(waitFor([&] { return !c().launcher().isLauncherVisible(); }));
}

TEST_F(PagesInTheWindow, TheApplicationsOwnTranslationPageTranslatesTheDocumentThroughTheService)
{
    Settings::set("translate.scheme", "http");
    Settings::set("translate.host", translationtest::hostOf(server));
    act("translating the document through the service", [&] {
        c().documentEditor().textView()->setText("Fair \"winds\" today\r\nand calm seas");
        c().webPanes().setCurrentLumorandeViewId(3);
        c().pressHaloCommand("transDEKey");
    });
    ASSERT_TRUE(waitFor([&] {
        return c().pageTranslator().isTranslated(3) && !c().pageCommands().awaitsAnything(3)
            && !evaluate(3, "document.getElementById('result').textContent").empty();
    }));
    EXPECT_EQ(evaluate(3, "document.getElementById('source').value"), "Fair \"winds\" today\nand calm seas");
    EXPECT_EQ(evaluate(3, "document.getElementById('result').textContent"),
        translationtest::reversedWords("Fair \"winds\" today\nand calm seas"));
    EXPECT_FALSE(requested("/translate_t?text=Translating...&sl=auto&tl=de"));
}
