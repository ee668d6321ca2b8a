#include "support/gui/GuiTestSupport.h"

#include "peers/OriginServer.h"
#include "platform/gtk/DesktopBackend.h"
#include "platform/gtk/GObjectSupport.h"
#include "platform/gtk/WebViewWebKit.h"
#include "platform/net/NetErrors.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <functional>

using namespace platform;
using platform::gtk::DesktopBackend;
using platform::gtk::WebViewWebKit;

namespace {

constexpr double kLoadWait = 30;

// Writes down every delegate message: "ask 5 about:blank", "start", "finish", "fail -999".
class Recorder : public WebViewDelegate {
public:
    std::vector<std::string> calls;
    // The addresses asked about as a frame's, not the page's own.
    std::vector<std::string> asFrames;
    std::function<bool(const std::string& url)> allow = [](const std::string&) { return true; };

    bool webView_shouldStartLoadWithRequest_navigationType(WebView&, const net::URLRequest& request, WebViewNavigationType type) override
    {
        const auto& url = request.url().absoluteString();
        calls.push_back("ask " + std::to_string(int(type)) + " " + url);
        if (request.mainDocumentURL() && *request.mainDocumentURL() != request.url())
            asFrames.push_back(url);
        return allow(url);
    }
    void webViewDidStartLoad(WebView&) override { calls.push_back("start"); }
    void webViewDidFinishLoad(WebView&) override { calls.push_back("finish"); }
    void webView_didFailLoadWithError(WebView&, const Error& error) override { calls.push_back("fail " + std::to_string(error.code())); }
    void webView_didReceiveScriptMessage(WebView&, const std::string& message) override { calls.push_back("message " + message); }

    bool has(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
    bool ended() const
    {
        return has("finish") || std::any_of(calls.begin(), calls.end(), [](const auto& c) { return c.starts_with("fail"); });
    }
};

class WebViewWebKitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        backend = std::make_unique<DesktopBackend>();
        recorder = std::make_shared<Recorder>();
        view = WebView::create(Rect(0, 0, 400, 300));
        ASSERT_TRUE(std::dynamic_pointer_cast<WebViewWebKit>(view)) << "the backend installs the engine's views";
        view->setDelegate(recorder);
    }

    // A server's log changes on its own thread and wakes nothing here: the wait looks again
    // every few milliseconds.
    bool waitFor(const std::function<bool()>& done, double seconds = kLoadWait)
    {
        auto poll = gtk::addTimeout(10, [] { return true; });
        return backend->runLoop().runUntil(done, seconds);
    }

    std::unique_ptr<DesktopBackend> backend;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<WebView> view;
};

}

TEST_F(WebViewWebKitTest, LoadsAnHTMLStringAfterAskingAndAnswersScripts)
{
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("1+1"), "") << "no document yet";
    view->loadHTMLString_baseURL("<html><body><p id='x'>hi</p><script>var answer = 42;</script></body></html>", std::nullopt);
    EXPECT_TRUE(view->isLoading());
    EXPECT_TRUE(recorder->calls.empty()) << "nothing reaches the delegate from inside a call";
    ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));
    EXPECT_EQ(recorder->calls, (std::vector<std::string> { "ask 5 about:blank", "start", "finish" }));
    EXPECT_FALSE(view->isLoading());
    ASSERT_TRUE(view->request());
    EXPECT_EQ(view->request()->url().absoluteString(), "about:blank");

    const std::pair<const char*, const char*> cases[] = {
        { "1+1", "2" },
        { "1/4", "0.25" },
        { "'a' + 'b'", "ab" },
        { "typeof answer", "undefined" }, // the page's own script globals are not the view's
        { "document.getElementById('x').textContent", "hi" },
        { "1 < 2", "true" },
        { "undefined", "" },
        { "null", "" },
        { "({ a: 1 })", "" },
        { "throw new Error('no')", "" },
        { "var kept = 5; kept", "5" },
        { "kept * 2", "10" },
    };
    for (const auto& [script, expected] : cases)
        EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString(script), expected) << script;
}

TEST_F(WebViewWebKitTest, LoadsFromAServerAndRefusesWhatTheDelegateDeclines)
{
    peers::OriginServer server;
    server.route("/page", peers::Answer::text("<html><body>page</body></html>", "text/html"));
    server.route("/other", peers::Answer::text("<html><body>other</body></html>", "text/html"));
    recorder->allow = [](const std::string& url) { return url.find("/other") == std::string::npos; };

    view->loadRequest(net::URLRequest(*net::URL::parse(server.url("/page"))));
    ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));
    EXPECT_EQ(recorder->calls, (std::vector<std::string> { "ask 5 " + server.url("/page"), "start", "finish" }));
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].header("User-Agent").value_or(""), WebView::userAgent());
    EXPECT_EQ(view->request()->url().absoluteString(), server.url("/page"));

    // A navigation the page starts is asked about after the evaluation has returned; the
    // refusal keeps it from the network and from the delegate.
    recorder->calls.clear();
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("location.href = '/other'; 'sent'"), "sent");
    EXPECT_TRUE(recorder->calls.empty());
    ASSERT_TRUE(waitFor([&] { return !recorder->calls.empty(); }));
    EXPECT_EQ(recorder->calls, (std::vector<std::string> { "ask 5 " + server.url("/other") }));
    EXPECT_FALSE(waitFor([&] { return recorder->calls.size() > 1 || server.requestCount() > 1; }, 1.0));
    EXPECT_EQ(view->request()->url().absoluteString(), server.url("/page"));
}

// The page on show keeps its address until a load handed to the view commits, though the
// engine moves its own address ahead before it has even asked about the load.
TEST_F(WebViewWebKitTest, TheShownAddressStaysUntilAHandedOverLoadCommits)
{
    peers::OriginServer server;
    server.route("/first", peers::Answer::text("<html><body>first</body></html>", "text/html"));
    peers::Answer slow = peers::Answer::text("<html><body>second</body></html>", "text/html");
    slow.cut = peers::Answer::Cut::Stall;
    server.route("/second", slow);

    view->loadRequest(net::URLRequest(*net::URL::parse(server.url("/first"))));
    ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));
    view->loadRequest(net::URLRequest(*net::URL::parse(server.url("/second"))));
    // The server may see the request a moment before the engine tells the view its load
    // started: both are waited for.
    ASSERT_TRUE(waitFor([&] {
        auto requests = server.requests();
        return view->isLoading()
            && std::any_of(requests.begin(), requests.end(), [](const peers::RecordedRequest& r) { return r.path() == "/second"; });
    })) << "the second page is on its way";
    EXPECT_EQ(view->request()->url().absoluteString(), server.url("/first"));
    server.releaseStalls();
    ASSERT_TRUE(waitFor([&] { return !view->isLoading(); }));
    EXPECT_EQ(view->request()->url().absoluteString(), server.url("/second"));
}

// A redirect is the page's own only when the engine moved the page's address to it: the
// page's redirect is asked about as the page's, and its frame's redirect as the frame's,
// whatever the frame's element says its address is.
TEST_F(WebViewWebKitTest, AFramesRedirectIsAskedAsTheFramesAndThePagesAsItsOwn)
{
    peers::OriginServer server;
    server.route("/page-bounce", peers::Answer::redirect(302, "/framed"));
    server.route("/framed", peers::Answer::text("<html><body><iframe src='/frame-bounce'></iframe></body></html>", "text/html"));
    server.route("/frame-bounce", peers::Answer::redirect(302, "/frame-target"));
    server.route("/frame-target", peers::Answer::text("<html><body>frame</body></html>", "text/html"));

    view->loadRequest(net::URLRequest(*net::URL::parse(server.url("/page-bounce"))));
    ASSERT_TRUE(waitFor([&] { return recorder->has("ask 5 " + server.url("/frame-target")) && recorder->ended(); }));
    EXPECT_TRUE(recorder->has("ask 5 " + server.url("/framed")));
    EXPECT_EQ(recorder->asFrames, (std::vector<std::string> { server.url("/frame-bounce"), server.url("/frame-target") }));
    EXPECT_EQ(view->request()->url().absoluteString(), server.url("/framed"));
}

// A page whose body trickles on after its commit ends at the load's overall time-out.
TEST_F(WebViewWebKitTest, APageBodyThatTricklesOnFailsAtItsOverallTimeOut)
{
    peers::OriginServer server;
    peers::Answer trickle = peers::Answer::text("<html><body>" + std::string(20000, 'x') + "</body></html>", "text/html");
    trickle.pieceSize = 100;
    trickle.pauseMs = 100;
    server.route("/trickle", trickle);
    net::URLRequest request(*net::URL::parse(server.url("/trickle")));
    request.setOverallTimeoutInterval(2);

    view->loadRequest(request);
    ASSERT_TRUE(waitFor([&] { return view->request().has_value(); })) << "the page committed";
    ASSERT_TRUE(waitFor([&] { return recorder->ended(); }, 15)) << "the page's body was still loading";
    EXPECT_TRUE(recorder->has("fail " + std::to_string(net::URLErrorTimedOut)));
    EXPECT_FALSE(recorder->has("finish"));
    EXPECT_FALSE(view->isLoading());
}

TEST_F(WebViewWebKitTest, ARefusedRedirectEndsTheLoadQuietly)
{
    peers::OriginServer server;
    server.route("/start", peers::Answer::redirect(302, "/target"));
    server.route("/target", peers::Answer::text("target", "text/html"));
    recorder->allow = [](const std::string& url) { return url.find("/target") == std::string::npos; };

    view->loadRequest(net::URLRequest(*net::URL::parse(server.url("/start"))));
    ASSERT_TRUE(waitFor([&] { return recorder->has("ask 5 " + server.url("/target")); }));
    ASSERT_TRUE(waitFor([&] { return !view->isLoading(); }));
    EXPECT_FALSE(waitFor([&] { return recorder->ended(); }, 0.5));
    EXPECT_EQ(recorder->calls, (std::vector<std::string> { "ask 5 " + server.url("/start"), "start", "ask 5 " + server.url("/target") }));
}

// Pages write addresses as the web does: brackets, bars, braces and carets in a query reach
// the engine raw. A link clicked, a script's navigation and a redirect to such an address
// are each asked about under the address escaped as browsers escape it, and load.
TEST_F(WebViewWebKitTest, RawCharactersInAnAddressFromThePageAreAskedAboutEscapedAndLoad)
{
    const std::pair<const char*, const char*> addresses[] = {
        { "/d.html?tag[]=x", "/d.html?tag%5B%5D=x" },
        { "/d.html?x=a|b", "/d.html?x=a%7Cb" },
        { "/d.html?q={a}^b", "/d.html?q=%7Ba%7D%5Eb" },
        { "/caf\u00e9 menu.html", "/caf%C3%A9%20menu.html" },
    };
    enum class Way { Click, Script, Redirect };
    for (const Way way : { Way::Click, Way::Script, Way::Redirect }) {
        for (const auto& [written, asked] : addresses) {
            SCOPED_TRACE(std::string(way == Way::Click ? "click " : way == Way::Script ? "script " : "redirect ") + written);
            // A header's bytes are Latin-1 to the engine: a Location header carries no raw UTF-8.
            if (way == Way::Redirect && !std::string_view(written).starts_with("/d.html"))
                continue;
            peers::OriginServer server;
            std::string link = written;
            if (way == Way::Redirect) {
                server.route("/moved", peers::Answer::redirect(302, written));
                link = "/moved";
            }
            server.setHandler([&](const peers::RecordedRequest& request) {
                if (request.path() == "/start")
                    return peers::Answer::text(
                        "<html><head><meta charset='utf-8'></head><body><a id=a href='" + link + "'>go</a></body></html>", "text/html");
                return peers::Answer::text("<html><body>there</body></html>", "text/html");
            });
            recorder->calls.clear();
            view->loadRequest(net::URLRequest(*net::URL::parse(server.url("/start"))));
            ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));

            recorder->calls.clear();
            view->stringByEvaluatingJavaScriptFromString(way == Way::Script
                    ? "location.href = document.getElementById('a').getAttribute('href')"
                    : "document.getElementById('a').click()");
            ASSERT_TRUE(waitFor([&] { return recorder->ended(); })) << testing::PrintToString(recorder->calls);
            EXPECT_TRUE(recorder->has("finish")) << testing::PrintToString(recorder->calls);
            const std::string escaped = server.url(asked);
            EXPECT_TRUE(std::any_of(recorder->calls.begin(), recorder->calls.end(), [&](const std::string& call) {
                return call.starts_with("ask ") && call.ends_with(" " + escaped);
            })) << testing::PrintToString(recorder->calls);
            ASSERT_TRUE(view->request());
            EXPECT_EQ(view->request()->url().absoluteString(), escaped);
        }
    }
}

TEST_F(WebViewWebKitTest, UntrustedCertificatesFailTheLoad)
{
    peers::OriginServer::Options options;
    options.tls = peers::TestCertificates::shared().selfSigned();
    peers::OriginServer server(options);
    server.route("/", peers::Answer::text("secret", "text/html"));

    view->loadRequest(net::URLRequest(*net::URL::parse(server.url("/"))));
    ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));
    EXPECT_EQ(recorder->calls, (std::vector<std::string> { "ask 5 " + server.url("/"), "start", "fail -1202" }));
    EXPECT_FALSE(view->isLoading());
}

TEST_F(WebViewWebKitTest, NothingArrivesAfterTheViewIsGone)
{
    peers::OriginServer server;
    server.route("/", peers::Answer::text("page", "text/html"));
    view->loadRequest(net::URLRequest(*net::URL::parse(server.url("/"))));
    ASSERT_TRUE(waitFor([&] { return recorder->has("start"); }));
    view.reset();
    EXPECT_FALSE(waitFor([&] { return recorder->ended(); }, 1.0));
}

TEST_F(WebViewWebKitTest, TheViewsScriptsHaveAWorldOfTheirOwnThatAloneReachesTheMessageHandler)
{
    peers::OriginServer server;
    // The page and its frame try to see the view's definitions, replace them and post to
    // the view's handler.
    const std::string tries = "<script>var pageSecret = 1; var helper = 'page';"
                              "try { window.webkit.messageHandlers.tellora.postMessage('from the page'); } catch (e) { }"
                              "document.title = typeof viewHelper;</script>";
    server.route("/page",
        peers::Answer::text(
            "<html><head><title>t</title></head><body><p id='p'>text</p>" + tries + "<iframe src='/frame'></iframe></body></html>",
            "text/html"));
    server.route("/frame", peers::Answer::text("<html><body>" + tries + "</body></html>", "text/html"));
    view->setDocumentScripts(
        { "var helper = 'view'; var started = document.readyState; function viewHelper() { return typeof pageSecret; }" });

    view->loadRequest(net::URLRequest(*net::URL::parse(server.url("/page"))));
    ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));
    ASSERT_TRUE(waitFor([&] { return server.requestCount() >= 2; }));
    const std::pair<const char*, const char*> cases[] = {
        { "helper", "view" }, // the page's own "helper" is another variable
        { "started", "loading" }, // before the page's scripts ran
        { "viewHelper()", "undefined" }, { "document.title", "undefined" }, // the page could not see viewHelper
        { "document.getElementById('p').textContent", "text" }, // one document for both
    };
    for (const auto& [script, expected] : cases)
        EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString(script), expected) << script;

    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("window.webkit.messageHandlers.tellora.postMessage('hello'); 'sent'"), "sent");
    ASSERT_TRUE(waitFor([&] { return recorder->has("message hello"); }));
    EXPECT_FALSE(waitFor([&] { return recorder->has("message from the page"); }, 0.5));
}

// A page that keeps its document busy delays its own navigations, never the run loop: while
// the engine's question about a frame's navigation waits on the busy page, the run loop
// keeps serving its timers.
TEST_F(WebViewWebKitTest, TheRunLoopServesOnWhileABusyPageIsAskedAboutItsFrame)
{
    peers::OriginServer server;
    server.route("/busy", peers::Answer::text("<html><body><iframe src='/frame'></iframe></body></html>", "text/html"));
    server.route("/frame",
        peers::Answer::text("<html><body><a id=a href='/next'>next</a><script>setTimeout(() => { document.getElementById('a').click();"
                            " const t = Date.now(); while (Date.now() - t < 3000) { } }, 500);</script></body></html>",
            "text/html"));
    server.route("/next", peers::Answer::text("next", "text/html"));
    view->loadRequest(net::URLRequest(*net::URL::parse(server.url("/busy"))));
    ASSERT_TRUE(waitFor([&] { return recorder->has("finish"); }));

    // Turns of the run loop in a row while a question is held and none is answered.
    int turnsWhileAsking = 0;
    int mostTurnsWhileAsking = 0;
    std::size_t calls = recorder->calls.size();
    Timer ticks;
    ticks.start(
        0.1, RunLoop::Repeats::Yes,
        [&] {
            const bool answered = recorder->calls.size() != calls;
            calls = recorder->calls.size();
            turnsWhileAsking = view->isLoading() && !answered ? turnsWhileAsking + 1 : 0;
            mostTurnsWhileAsking = std::max(mostTurnsWhileAsking, turnsWhileAsking);
        },
        RunLoop::main());
    ASSERT_TRUE(waitFor([&] { return recorder->has("ask 0 " + server.url("/next")); })) << testing::PrintToString(recorder->calls);
    EXPECT_GE(mostTurnsWhileAsking, 5) << "the run loop waited on the page";
}

// Asked without waiting, the engine's answers come on later turns and in order; a page
// that keeps its document busy delays only its own answers: the run loop turns on, and the
// answer is nothing once the time-out has passed.
TEST_F(WebViewWebKitTest, AsynchronousEvaluationsNeverHoldTheRunLoop)
{
    peers::OriginServer server;
    server.route("/page", peers::Answer::text("<html><head><title>Page</title></head><body>page</body></html>", "text/html"));
    // The page tells the server it is about to spin by a request that holds it until answered:
    // once the server has it, the page can answer nothing until its spin is over.
    server.route("/spinning", peers::Answer::text("spinning"));
    server.route("/spin",
        peers::Answer::text("<html><head><title>Spin</title></head><body><script>window.addEventListener('load', () =>"
                            " setTimeout(() => { const told = new XMLHttpRequest(); told.open('GET', '/spinning', false); told.send();"
                            " const t = Date.now(); while (Date.now() - t < 8000) { } }, 0));</script></body></html>",
            "text/html"));
    std::vector<std::string> answers;
    auto ask = [&](const std::string& script) {
        view->evaluateJavaScript_completionHandler(
            script, [&answers, script](const std::string& answer) { answers.push_back(script + "=" + answer); });
    };

    view->loadRequest(net::URLRequest(*net::URL::parse(server.url("/page"))));
    ASSERT_TRUE(waitFor([&] { return recorder->has("finish"); }));
    ask("document.title");
    ask("1 + 1");
    EXPECT_TRUE(answers.empty()) << "answered inside the call";
    ASSERT_TRUE(waitFor([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<std::string> { "document.title=Page", "1 + 1=2" }));

    answers.clear();
    recorder->calls.clear();
    view->loadRequest(net::URLRequest(*net::URL::parse(server.url("/spin"))));
    ASSERT_TRUE(waitFor([&] { return recorder->has("finish"); }));
    ASSERT_TRUE(waitFor([&] {
        for (const auto& request : server.requests()) {
            if (request.path() == "/spinning")
                return true;
        }
        return false;
    })) << "the page begins its spin";
    int turns = 0;
    Timer ticks;
    ticks.start(
        0.1, RunLoop::Repeats::Yes, [&] { ++turns; }, RunLoop::main());
    ask("document.title");
    ASSERT_TRUE(waitFor([&] { return !answers.empty(); }, WebView::kScriptTimeout + 10));
    EXPECT_EQ(answers, (std::vector<std::string> { "document.title=" })) << "the time-out answers nothing";
    EXPECT_GE(turns, 20) << "the run loop waited on the page";
}

// A waiting evaluation that gives up leaves the others alone: a question asked while it
// waits on a page held by a request answers once the page is free again.
TEST_F(WebViewWebKitTest, AnEvaluationThatGivesUpLeavesTheOthersPending)
{
    peers::OriginServer server;
    server.route("/page", peers::Answer::text("<html><body>page</body></html>", "text/html"));
    peers::Answer held = peers::Answer::text("free");
    held.cut = peers::Answer::Cut::Stall;
    server.route("/held", held);
    view->loadRequest(net::URLRequest(*net::URL::parse(server.url("/page"))));
    ASSERT_TRUE(waitFor([&] { return recorder->has("finish"); }));

    // Asked halfway through the held evaluation's wait, so that its own time-out ends only
    // after the held one has given up and the page is free.
    std::vector<std::string> answers;
    struct Ask {
        WebView* view;
        std::vector<std::string>* said;
    } ask { view.get(), &answers };
    g_timeout_add_once(
        guint(WebView::kScriptTimeout * 1000 / 2),
        [](gpointer data) {
            auto* ask = static_cast<Ask*>(data);
            ask->view->evaluateJavaScript_completionHandler(
                "'asked later'", [said = ask->said](const std::string& answer) { said->push_back(answer); });
        },
        &ask);
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString(
                  "const held = new XMLHttpRequest(); held.open('GET', '/held', false); held.send(); held.responseText"),
        "")
        << "the held page does not answer in time";
    server.releaseStalls();
    ASSERT_TRUE(waitFor([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, (std::vector<std::string> { "asked later" }));
}
