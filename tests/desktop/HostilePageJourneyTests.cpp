#include "DesktopJourney.h"

#include "peers/OriginServer.h"
#include "platform/services/MailTransport.h"
#include "platform/ui/WebView.h"

#include <algorithm>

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
