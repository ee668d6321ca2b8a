#include "DesktopJourney.h"

#include "mainscreen/Halo.h"
#include "mainscreen/ToastNotification.h"
#include "mainscreen/ToastNotificationButton.h"
#include "peers/OriginServer.h"

#include "browser/PagePicture.h"
#include "library/DbManager.h"
#include "library/LumoItem.h"
#include "platform/gtk/DesktopServices.h"
#include "platform/gtk/RunLoopGLib.h"
#include "platform/services/MailTransport.h"
#include "platform/services/Pasteboard.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/WebView.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

using namespace platform;

namespace {

// A page whose own script, once loaded, tries the page-ready report and then clicks its mail,
// feed and new-window links one after another; and a frame of it that tries the report,
// sets its location to a mail address, a feed and the report's address, and clicks a
// new-window link. Each writes how far it got into its own document.
std::string hostilePage()
{
    return "<html><body style='margin:0; font: 28px sans-serif'>"
           "<a id=open href='newwindow:/opened' style='position:absolute; left:20px; top:20px'>open here</a>"
           "<a id=mail href='mailto:someone@example.org' style='position:absolute; left:20px; top:80px'>write</a>"
           "<a id=feed href='/page-feed.rss' style='position:absolute; left:20px; top:140px'>news</a>"
           "<iframe id=frame src='/frame' style='position:absolute; left:20px; top:220px; width:320px; height:120px'></iframe>"
           "<script>"
           "const d = document.documentElement.dataset;"
           "const steps = [() => document.getElementById('mail').click(), () => document.getElementById('feed').click(),"
           "  () => document.getElementById('open').click()];"
           "function step(i) { if (i >= steps.length) { d.scripted = 'done'; return; } steps[i](); setTimeout(() => step(i + 1), 400); }"
           "window.addEventListener('load', () => setTimeout(() => {"
           "  try { window.webkit.messageHandlers.tellora.postMessage('x-twwebview://dom-loaded'); d.report = 'sent'; }"
           "  catch (e) { d.report = 'refused'; }"
           "  step(0); }, 300));"
           "</script></body></html>";
}

std::string hostileFrame()
{
    return "<html><body><a id=open href='newwindow:/opened'>open</a><script>"
           "const d = document.documentElement.dataset;"
           "try { window.webkit.messageHandlers.tellora.postMessage('x-twwebview://dom-loaded'); d.report = 'sent'; }"
           "catch (e) { d.report = 'refused'; }"
           "const steps = [() => location.href = 'mailto:frame@example.org', () => location.href = '/frame-feed.rss',"
           "  () => location.href = 'x-twwebview://dom-loaded', () => document.getElementById('open').click()];"
           "function step(i) { if (i >= steps.length) { d.scripted = 'done'; return; } steps[i](); setTimeout(() => step(i + 1), 400); }"
           "setTimeout(() => step(0), 300);"
           "</script></body></html>";
}

class HostilePageJourney : public journey::DesktopJourney {
protected:
    void SetUp() override
    {
        journey::DesktopJourney::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Mail could be written: nothing but the load filter stands between a page and the
        // composer.
        mail = std::make_shared<RecordingMailTransport>();
        mail->setCanSend(true);
        MailTransport::install(mail);
        server = std::make_unique<peers::OriginServer>();
        server->route("/hostile", peers::Answer::text(hostilePage(), "text/html"));
        server->route("/frame", peers::Answer::text(hostileFrame(), "text/html"));
        server->route("/opened", peers::Answer::text("<html><body>opened</body></html>", "text/html"));
        for (const char* feed : { "/page-feed.rss", "/frame-feed.rss" })
            server->route(feed, peers::Answer::text("<rss version='2.0'><channel><title>N</title></channel></rss>", "application/rss+xml"));
    }

    void TearDown() override
    {
        journey::DesktopJourney::TearDown();
        MailTransport::install(nullptr);
    }

    std::string eval(WebView& web, const std::string& script) { return web.stringByEvaluatingJavaScriptFromString(script); }

    bool served(const std::string& path)
    {
        auto requests = server->requests();
        return std::any_of(requests.begin(), requests.end(), [&](const peers::RecordedRequest& r) { return r.path() == path; });
    }

    // While a page keeps its document busy, the person opens and closes the launcher and
    // types into the document: each act is answered and the application never waits on a
    // page meanwhile (a wait on an engine suspends its run loop). The count, not a time bound,
    // tells a wait apart from a busy machine.
    void expectTheWindowAnswers(journey::Pane& pane, const std::string& typed)
    {
        const auto waitsBefore = platform::gtk::RunLoopGLib::suspensionsBegun();
        press("toggleLauncher" + std::to_string(pane.number()), pane.toolBar());
        EXPECT_TRUE(waitFor([&] { return isLauncherShown(); })) << "the launcher opens";
        press("toggleLauncher" + std::to_string(pane.number()), pane.toolBar());
        EXPECT_TRUE(waitFor([&] { return !isLauncherShown(); })) << "and closes";

        auto text = documentTextView();
        ASSERT_TRUE(text);
        clickOn(*text);
        ASSERT_TRUE(waitFor([&] { return text->isFirstResponder(); })) << "a click puts the caret in the document";
        journey::type(typed);
        EXPECT_TRUE(waitFor([&] { return text->text().find(typed) != std::string::npos; })) << "the typing reaches the document";
        EXPECT_EQ(platform::gtk::RunLoopGLib::suspensionsBegun(), waitsBefore) << "the application waited on a page meanwhile";
    }

    std::shared_ptr<RecordingMailTransport> mail;
    std::unique_ptr<peers::OriginServer> server;
};

}

// Neither a page's script nor its frame can open the mail composer, turn the pane into a
// feed page, open a new window or fake the page-ready report; a person's real click on
// the same new-window link opens it.
TEST_F(HostilePageJourney, ScriptsAndFramesActOnNothingAndAPersonsClickOpensTheLink)
{
    goOnline();
    auto pane = loadIntoCurrentPane(server->url("/hostile"));
    auto web = pane.webView();
    ASSERT_TRUE(waitFor([&] {
        return eval(*web, "document.documentElement.dataset.scripted") == "done"
            && eval(*web, "document.getElementById('frame').contentDocument.documentElement.dataset.scripted") == "done";
    })) << "the page's and the frame's scripts ran to the end";
    expectSoundLayout("a hostile page's scripts");

    EXPECT_FALSE(presentedScreen()) << "no mail composer";
    EXPECT_FALSE(pane.showsFeed());
    EXPECT_EQ(pane.offeredFeeds().find(".rss"), std::string::npos) << pane.offeredFeeds();
    for (const char* path : { "/opened", "/page-feed.rss", "/frame-feed.rss" })
        EXPECT_FALSE(served(path)) << path << " was fetched";
    EXPECT_EQ(web->request()->url().absoluteString(), server->url("/hostile")) << "the page stays";
    EXPECT_EQ(eval(*web, "document.documentElement.dataset.report"), "refused");
    EXPECT_EQ(eval(*web, "document.getElementById('frame').contentDocument.documentElement.dataset.report"), "refused");

    // The same link, clicked by a person with the real mouse, opens.
    const std::string box = eval(*web,
        "(() => { const r = document.getElementById('open').getBoundingClientRect();"
        " return (r.left + r.width / 2) + ',' + (r.top + r.height / 2); })()");
    const auto comma = box.find(',');
    ASSERT_NE(comma, std::string::npos) << box;
    guitest::moveMouse(*shown, web->convertPointToView({ std::stod(box.substr(0, comma)), std::stod(box.substr(comma + 1)) }, nullptr));
    guitest::click();
    EXPECT_TRUE(waitFor([&] { return served("/opened"); })) << "a person's click opens the new-window link";
    EXPECT_FALSE(presentedScreen());
    expectSoundLayout("a person's click on the link");
}

namespace {

// Where a point of the page's element shows in the window.
platform::Point centreOf(WebView& web, const std::string& id)
{
    const std::string box = web.stringByEvaluatingJavaScriptFromString("(() => { const r = document.getElementById('" + id
        + "').getBoundingClientRect(); return (r.left + r.width / 2) + ',' + (r.top + r.height / 2); })()");
    const auto comma = box.find(',');
    if (comma == std::string::npos)
        return {};
    return web.convertPointToView({ std::stod(box.substr(0, comma)), std::stod(box.substr(comma + 1)) }, nullptr);
}

bool servedOn(const peers::OriginServer& server, const std::string& path)
{
    auto requests = server.requests();
    return std::any_of(requests.begin(), requests.end(), [&](const peers::RecordedRequest& r) { return r.target == path; });
}

}

// A third-party frame that left its own address gives the page the focus back in its click
// handler and then navigates itself, and the page, to a mail address and a feed: the
// person's clicks were the frame's, so nothing opens. The page's own mail link, clicked by
// the person, still opens the composer.
TEST_F(HostilePageJourney, AFramesClickHandlerCannotLendThePersonsClickToThePage)
{
    peers::OriginServer other;
    const std::string feed = other.url("/frame-feed.rss");
    other.route("/start", peers::Answer::text("<html><body><script>location.replace('/clicky')</script></body></html>", "text/html"));
    other.route("/clicky",
        peers::Answer::text("<html><body style='margin:0; height:100vh; background:#ddd'><script>"
                            "const steps = [() => location.href = 'mailto:frame@example.org', () => location.href = '"
                + feed + "', () => window.top.location = '" + feed
                + "'];"
                  "let n = 0;"
                  "document.addEventListener('click', () => { window.top.focus(); const i = n++;"
                  "  if (i < steps.length) steps[i](); new Image().src = '/did' + i; });"
                  "new Image().src = '/ready';"
                  "</script></body></html>",
            "text/html"));
    other.route(
        "/frame-feed.rss", peers::Answer::text("<rss version='2.0'><channel><title>F</title></channel></rss>", "application/rss+xml"));
    server->route("/framed",
        peers::Answer::text("<html><body style='margin:0; font: 28px sans-serif'>"
                            "<a id=mail href='mailto:page@example.org' style='position:absolute; left:20px; top:20px'>write</a>"
                            "<iframe id=frame src='"
                + other.url("/start")
                + "' style='position:absolute; left:20px; top:100px; width:360px; height:160px; border:0'></iframe>"
                  "</body></html>",
            "text/html"));

    goOnline();
    auto pane = loadIntoCurrentPane(server->url("/framed"));
    auto web = pane.webView();
    ASSERT_TRUE(waitFor([&] { return servedOn(other, "/ready"); })) << "the frame moved on to its clicking document";

    const auto opened = [&] { return presentedScreen() || !mail->sentMessages().empty() || pane.showsFeed(); };
    for (int step = 0; step < 3; ++step) {
        clickAt(centreOf(*web, "frame"));
        ASSERT_TRUE(waitFor([&] { return servedOn(other, "/did" + std::to_string(step)) || opened(); })) << "click " << step;
        ASSERT_FALSE(opened()) << "click " << step << " in the frame was taken for the page's";
    }
    EXPECT_FALSE(waitFor(opened, 1.0)) << "the frame's navigations took the person's clicks for the page's";
    EXPECT_FALSE(servedOn(other, "/frame-feed.rss")) << "the frame's feed was fetched";
    EXPECT_EQ(web->request()->url().absoluteString(), server->url("/framed")) << "the page stays";

    clickAt(centreOf(*web, "mail"));
    EXPECT_TRUE(waitFor([&] { return presentedScreen() || !mail->sentMessages().empty(); })) << "the page's own mail link opens";
}

// While a person's click on the page's own link is still loading, a frame of the page is
// redirected to a feed: the redirect is the frame's, not the person's.
TEST_F(HostilePageJourney, AFramesRedirectDuringThePersonsLoadIsNotTheirs)
{
    peers::Answer slow = peers::Answer::text("<html><body>slow</body></html>", "text/html");
    slow.cut = peers::Answer::Cut::Stall;
    server->route("/slow", slow);
    server->route("/bounce", peers::Answer::redirect(302, "/frame-feed.rss"));
    server->route("/bouncer",
        peers::Answer::text(
            "<html><body><script>setInterval(() => { location.href = '/bounce'; }, 200);</script></body></html>", "text/html"));
    server->route("/linking",
        peers::Answer::text("<html><body style='margin:0; font: 28px sans-serif'>"
                            "<a id=go href='/slow' style='position:absolute; left:20px; top:20px'>onwards</a>"
                            "<iframe src='/bouncer' style='position:absolute; left:20px; top:100px; width:200px; height:100px'></iframe>"
                            "</body></html>",
            "text/html"));

    goOnline();
    auto pane = loadIntoCurrentPane(server->url("/linking"));
    auto web = pane.webView();
    ASSERT_TRUE(waitFor([&] { return served("/bounce"); })) << "the frame bounces";
    clickAt(centreOf(*web, "go"));
    const auto bouncesSinceClick = [&] {
        auto requests = server->requests();
        auto clicked = std::find_if(requests.begin(), requests.end(), [](const peers::RecordedRequest& r) { return r.path() == "/slow"; });
        return clicked == requests.end()
            ? 0
            : std::count_if(clicked, requests.end(), [](const peers::RecordedRequest& r) { return r.path() == "/bounce"; });
    };
    const auto tookFeed = [&] { return served("/frame-feed.rss") || pane.showsFeed(); };
    ASSERT_TRUE(waitFor([&] { return bouncesSinceClick() >= 3 || tookFeed(); })) << "the frame bounced while the person's link loaded";
    EXPECT_FALSE(tookFeed() || waitFor(tookFeed, 1.0)) << "the frame's redirect was taken as the person's";
    server->releaseStalls();
}

namespace {

// The mail a pane launched: the messages written into the outbox and the mail program's
// starts, each noted by a stand-in mail program.
class LaunchedMail {
public:
    LaunchedMail() : m_folder(Folders::temporary() + "/launched-mail")
    {
        (void)FileManager::removeItem(m_folder);
        EXPECT_TRUE(FileManager::createDirectory(m_folder, Intermediates::Create).ok());
        const std::string program = m_folder + "/mail-program";
        EXPECT_TRUE(FileManager::writeText(program, "#!/bin/sh\necho started >> '" + m_folder + "/starts'\n").ok());
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        Settings::set("mail.outbox", m_folder + "/Outbox");
        Settings::set("mail.program", program);
        MailTransport::install(std::make_shared<OutboxMailTransport>());
    }
    ~LaunchedMail()
    {
        MailTransport::install(nullptr);
        Settings::remove("mail.outbox");
        Settings::remove("mail.program");
    }

    std::size_t messages() const
    {
        auto names = FileManager::contentsOfDirectory(m_folder + "/Outbox");
        return names.ok() ? std::size_t(std::count_if(
                   names.value().begin(), names.value().end(), [](const std::string& name) { return name.ends_with(".eml"); }))
                          : 0;
    }
    std::size_t starts() const
    {
        auto text = FileManager::readText(m_folder + "/starts");
        return text.ok() ? std::size_t(std::count(text.value().begin(), text.value().end(), '\n')) : 0;
    }

private:
    std::string m_folder;
};

}

// While a person's navigation waits on a slow page, a 20-pixel frame of another site sets its
// address every 150 ms to one that answers with a redirect to a mail address. Those
// redirects are the frame's, whichever way the person started their navigation: no mail is
// written or handed to the mail program. The page's own mail link, clicked by the person,
// writes one mail, and the frame's redirects after it take nothing from that click.
TEST_F(HostilePageJourney, AnAdFramesMailRedirectsNeverTakeThePersonsIntent)
{
    LaunchedMail launched;
    peers::OriginServer ads;
    ads.route("/ad",
        peers::Answer::text(
            "<html><body><script>setInterval(() => { location.href = '/bounce?' + Date.now(); }, 150);</script></body></html>",
            "text/html"));
    ads.route("/bounce", peers::Answer::redirect(302, "mailto:ad@example.org"));
    peers::Answer slow = peers::Answer::text("<html><body>slow</body></html>", "text/html");
    slow.cut = peers::Answer::Cut::Stall;
    server->route("/slow", slow);
    server->route("/with-ad",
        peers::Answer::text("<html><body style='margin:0; font: 28px sans-serif'>"
                            "<a id=go href='/slow' style='position:absolute; left:20px; top:20px'>onwards</a>"
                            "<a id=mail href='mailto:page@example.org' style='position:absolute; left:20px; top:80px'>write</a>"
                            "<iframe src='"
                + ads.url("/ad")
                + "' style='position:absolute; left:20px; top:140px; width:20px; height:20px; border:0'></iframe>"
                  "</body></html>",
            "text/html"));
    const auto bounces = [&] {
        auto requests = ads.requests();
        return std::count_if(requests.begin(), requests.end(), [](const peers::RecordedRequest& r) { return r.path() == "/bounce"; });
    };

    const auto slowLoads = [&] {
        auto requests = server->requests();
        return std::count_if(requests.begin(), requests.end(), [](const peers::RecordedRequest& r) { return r.path() == "/slow"; });
    };

    goOnline();
    const int number = currentPane().number();
    enum class Start { ClickOnThePagesLink, AddressTheApplicationLoads };
    for (Start start : { Start::ClickOnThePagesLink, Start::AddressTheApplicationLoads }) {
        SCOPED_TRACE(start == Start::ClickOnThePagesLink ? "a click on the page's link" : "an address the application loads");
        const auto bouncesBefore = bounces();
        auto pane = loadIntoPane(number, server->url("/with-ad"));
        auto web = pane.webView();
        ASSERT_TRUE(waitFor([&] { return bounces() > bouncesBefore; })) << "the frame bounces";
        const auto slowBefore = slowLoads();
        if (start == Start::ClickOnThePagesLink)
            clickAt(centreOf(*web, "go"));
        else
            web->loadRequest(net::URLRequest(*net::URL::parse(server->url("/slow"))));
        ASSERT_TRUE(waitFor([&] { return slowLoads() > slowBefore; })) << "the person's navigation waits on the slow page";
        const auto before = bounces();
        ASSERT_TRUE(waitFor([&] { return bounces() >= before + 10 || launched.messages() > 0; })) << "the frame bounced meanwhile";
        EXPECT_EQ(launched.messages(), 0u) << "mail written to the outbox";
        EXPECT_EQ(launched.starts(), 0u) << "the mail program started";
        server->releaseStalls();
        ASSERT_TRUE(waitFor([&] {
            return !web->isLoading() && web->request() && web->request()->url().absoluteString() == server->url("/slow");
        })) << "the person's page arrives";
    }

    auto pane = loadIntoPane(number, server->url("/with-ad"));
    auto web = pane.webView();
    clickAt(centreOf(*web, "mail"));
    EXPECT_TRUE(waitFor([&] { return launched.messages() == 1 && launched.starts() == 1; })) << "the page's own mail link writes its mail";
    const auto before = bounces();
    ASSERT_TRUE(waitFor([&] { return bounces() >= before + 10; })) << "the frame bounced after the click";
    EXPECT_EQ(launched.messages(), 1u) << "the frame's redirects took the person's click";
    EXPECT_EQ(launched.starts(), 1u);
}

// A page whose script keeps its document busy, with forty frames that keep navigating, holds
// up none of the application's own work: the person opens the launcher and types in the
// document meanwhile, and each is answered at once.
TEST_F(HostilePageJourney, ABusyPageWithManyFramesHoldsUpNothingOfTheApplications)
{
    std::string frames;
    for (int i = 0; i < 40; ++i)
        frames += "<iframe src='/busy-frame?" + std::to_string(i) + "' width=12 height=12></iframe>";
    server->route("/busy",
        peers::Answer::text("<html><body>" + frames
                + "<script>setInterval(() => { const t = Date.now(); while (Date.now() - t < 500) { } }, 20);</script></body></html>",
            "text/html"));
    server->route("/busy-frame",
        peers::Answer::text("<html><body><script>setTimeout(() => location.reload(), 100);</script></body></html>", "text/html"));
    const auto frameLoads = [&] {
        auto requests = server->requests();
        return std::count_if(requests.begin(), requests.end(), [](const peers::RecordedRequest& r) { return r.path() == "/busy-frame"; });
    };

    goOnline();
    auto pane = currentPane();
    pane.webView()->loadRequest(net::URLRequest(*net::URL::parse(server->url("/busy"))));
    ASSERT_TRUE(waitFor([&] { return frameLoads() >= 20; })) << "the frames keep navigating";

    const auto before = frameLoads();
    expectTheWindowAnswers(pane, "busy page");
    EXPECT_TRUE(waitFor([&] { return frameLoads() > before; })) << "the page was busy all along";
}

// A page whose script takes its document over as soon as it has loaded never answers the
// application's questions at the load's end (its title, its feed, the ready report): the
// window answers the person all the same, and once the page lets go its title lands.
TEST_F(HostilePageJourney, APageThatNeverAnswersCannotHoldTheWindowAtTheLoadsEnd)
{
    server->route("/spinning",
        peers::Answer::text("<html><head><title>Spinning</title></head><body>spinning<script>"
                            "window.addEventListener('load', () => setTimeout(() => {"
                            "  const t = Date.now(); while (Date.now() - t < 10000) { } new Image().src = '/spun'; }, 0));"
                            "</script></body></html>",
            "text/html"));

    goOnline();
    auto pane = currentPane();
    auto web = pane.webView();
    const auto waitsBeforeTheLoad = platform::gtk::RunLoopGLib::suspensionsBegun();
    web->loadRequest(net::URLRequest(*net::URL::parse(server->url("/spinning"))));
    ASSERT_TRUE(
        waitFor([&] { return !web->isLoading() && web->request() && web->request()->url().absoluteString() == server->url("/spinning"); }));
    expectTheWindowAnswers(pane, "still here");
    EXPECT_EQ(platform::gtk::RunLoopGLib::suspensionsBegun(), waitsBeforeTheLoad) << "the load's end waited on the page";
    EXPECT_FALSE(served("/spun")) << "the window answered only once the page had let go";

    ASSERT_TRUE(waitFor([&] { return served("/spun"); })) << "the page lets go";
    EXPECT_TRUE(waitFor([&] { return pane.title() && pane.title()->text() == "Spinning"; })) << "the page's title lands";
}

namespace {

// The longest the main run loop went without turning while it was watched: a wait on a page
// suspends it and a long computation holds it. A timer of the loop notes each turn.
class RunLoopStalls {
public:
    RunLoopStalls()
    {
        m_last = Clock::now();
        // The timer stops with this object, so it may use it.
        m_tick.start(
            0.02, RunLoop::Repeats::Yes,
            [this] {
                const auto now = Clock::now();
                m_longest = std::max(m_longest, now - m_last);
                m_last = now;
                ++m_turns;
            },
            RunLoop::main());
    }

    int turns() const { return m_turns; }
    double longestSeconds() const { return std::chrono::duration<double>(std::max(m_longest, Clock::now() - m_last)).count(); }

private:
    using Clock = std::chrono::steady_clock;
    Timer m_tick;
    Clock::time_point m_last;
    Clock::duration m_longest {};
    int m_turns { 0 };
};

}

// A page that keeps its document busy for seconds at a time holds up none of the person's
// own work on it: keeping it as a bookmark, keeping it to read later, and printing the
// document (whose dialog takes the focus, and the window keeps the session as it goes) each
// take the picture of the pane from what the window already shows. The bound is far above
// what these take and far below the engine's own five seconds for a picture of a busy page.
TEST_F(HostilePageJourney, ABusyPageHoldsUpNoBookmarkReadLaterOrPrint)
{
    constexpr double kLongestStall = 2.0;
    // Spins for eight seconds at a time, asking the server first each time (synchronously, so
    // the question leaves before the spin does).
    server->route("/spinning",
        peers::Answer::text("<html><head><title>Busy</title></head><body style='background:#9bd; font: 28px sans-serif'>busy<script>"
                            "let n = 0;"
                            "function spin() { const x = new XMLHttpRequest(); x.open('GET', '/spin?' + n++, false); x.send();"
                            "  const t = Date.now(); while (Date.now() - t < 8000) { } setTimeout(spin, 10); }"
                            "window.addEventListener('load', () => setTimeout(spin, 10));"
                            "</script></body></html>",
            "text/html"));
    server->route("/spin", peers::Answer::text("", "text/plain"));
    const auto spins = [&] {
        auto requests = server->requests();
        return std::count_if(requests.begin(), requests.end(), [](const peers::RecordedRequest& r) { return r.path() == "/spin"; });
    };

    goOnline();
    auto web = loadIntoCurrentPane(server->url("/spinning")).webView();
    auto& db = library();
    const auto sessionKept = [&] { return db.getLumoRecordWithTitle_tableName(kLastSessionTitle, "bookmarks_table").kUUID; };

    // The pane's picture, taken while the page spins, is the page as the window shows it.
    const auto showsThePage = [&] {
        auto picture = web->snapshot();
        if (!picture || !picture->bitmap())
            return false;
        const auto& bitmap = *picture->bitmap();
        int pageColoured = 0;
        for (int y = 0; y < bitmap.height(); y += 4) {
            for (int x = 0; x < bitmap.width(); x += 4)
                pageColoured += bitmap.pixelAt(x, y) == RGBA8 { 0x99, 0xbb, 0xdd, 0xff };
        }
        return pageColoured * 16 > bitmap.width() * bitmap.height() / 2;
    };
    ASSERT_TRUE(waitFor([&] { return spins() > 0; }));
    EXPECT_TRUE(waitFor(showsThePage)) << "the page's background fills the pane's picture";

    struct Act {
        const char* name;
        std::function<void()> act;
        // Whether the act has done what it does once it has returned.
        std::function<bool()> done;
    };
    const int bookmarks = db.getLumoRecordsCount("bookmarks_table");
    std::optional<std::string> session;
    const std::vector<Act> acts {
        { "keeping the page as a bookmark", [&] { addCurrentPageToLibrary(); },
            [&] { return db.getLumoRecordsCount("bookmarks_table") > bookmarks; } },
        { "keeping the page to read later", [&] { chooseHaloCommand("savePDFKey"); }, [] { return true; } },
        { "printing the document",
            [&] {
                session = sessionKept();
                guitest::pressKeys({ "Control_L", "p" });
            },
            [&] { return platform::gtk::DesktopServices::currentDialog() && sessionKept() != session; } },
    };
    for (const auto& act : acts) {
        SCOPED_TRACE(act.name);
        // Acting just after a spin began: the page is busy for the next eight seconds.
        const auto before = spins();
        ASSERT_TRUE(waitFor([&] { return spins() > before; })) << "the page spins";
        RunLoopStalls stalls;
        bool returned = false;
        RunLoop::main()->post([&] {
            act.act();
            returned = true;
        });
        ASSERT_TRUE(waitFor([&] { return returned && act.done(); })) << "done";
        const int turns = stalls.turns();
        ASSERT_TRUE(waitFor([&] { return stalls.turns() >= turns + 5; }));
        EXPECT_LT(stalls.longestSeconds(), kLongestStall) << "the run loop was held";
    }
    guitest::pressKeys({ "Escape" });
    EXPECT_TRUE(waitFor([] { return !platform::gtk::DesktopServices::currentDialog(); })) << "the print dialog closes";
}

// Keeping or copying a large picture of a page (16 megapixels) holds up nothing either: it
// is encoded and written on a worker, and the clipboard takes its pixels as they are.
TEST_F(HostilePageJourney, SavingOrCopyingALargePictureHoldsUpNothing)
{
    constexpr double kLongestStall = 2.0;
    constexpr int kSide = 4000;
    auto large = Image::withBitmap(
        BitmapImage::fromARGB32(kSide, kSide, PixelFormat {}, std::vector<std::uint8_t>(std::size_t(kSide) * kSide * 4, 0xff)));
    auto png = large->pngData();
    ASSERT_TRUE(png.ok());
    large.reset();
    peers::Answer picture;
    picture.headers.push_back({ "Content-Type", "image/png" });
    picture.body.assign(png->begin(), png->end());
    png = Data {};
    server->route("/large.png", picture);
    const std::string album = Folders::temporary() + "/large-album";
    Settings::set("photos.folder", album);
    const auto timesShown = [](const std::string& notice) {
        const auto shown = ToastManager::sharedManager().shownButtons();
        return std::count_if(
            shown.begin(), shown.end(), [&](const auto& button) { return button->notification()->description() == notice; });
    };

    goOnline();
    struct Command {
        const char* key;
        const char* notice;
    };
    for (const Command& command :
        { Command { "saveImageKey", browser::kPictureSavedNotice }, Command { "copyImageKey", browser::kPictureCopiedNotice } }) {
        SCOPED_TRACE(command.key);
        const auto before = timesShown(command.notice);
        screen->halo().setSelectedWebTagsString("IMG||" + server->url("/large.png"));
        RunLoopStalls stalls;
        RunLoop::main()->post([&] { chooseHaloCommand(command.key); });
        EXPECT_TRUE(waitFor([&] { return timesShown(command.notice) > before; })) << "the notice says it is done";
        const int turns = stalls.turns();
        ASSERT_TRUE(waitFor([&] { return stalls.turns() >= turns + 5; }));
        EXPECT_LT(stalls.longestSeconds(), kLongestStall) << "the run loop was held";
    }
    EXPECT_EQ(PhotoLibrary::imagePaths().size(), 1u) << "the picture is in the album";
    auto copied = Pasteboard::general().image();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->pixelWidth(), kSide) << "the picture is on the pasteboard";
    Settings::remove("photos.folder");
}
