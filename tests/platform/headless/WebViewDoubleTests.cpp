/*
 * Drives the headless web view double against a world of scripted pages, with every asynchronous
 * step run on a virtual-time main loop. Each fixture test gets a fresh world and a 768-wide view
 * with a Recorder delegate attached. It acts on the view, calls settle() or advances the clock,
 * then checks the recorder's log, the requests the view issued and its state. The log texts are
 * the contract: "ask N url yes|no" carries the navigation type as an integer, and "fail N" carries
 * the error code.
 */
#include "platform/foundation/Folders.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/headless/WebViewDouble.h"
#include "platform/net/CookieJar.h"
#include "platform/net/NetErrors.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

using namespace platform;
using namespace platform::headless;
using Strings = std::vector<std::string>;

namespace {

// A URL that does not parse records a test failure but still yields a request with an empty URL,
// so the test can go on. The cache policy is fixed and only the time-out varies.
net::URLRequest requestFor(const std::string& url, double timeout = net::kDefaultRequestTimeout)
{
    auto parsed = net::URL::parse(url);
    EXPECT_TRUE(parsed) << url;
    return net::URLRequest(parsed.value_or(net::URL {}), net::URLRequestCachePolicy::UseProtocolCachePolicy, timeout);
}

// A delegate that writes down what reaches it, in its own words, and answers the load
// question through a function.
class Recorder : public WebViewDelegate {
public:
    // Uses decide when it is set and allows the load otherwise. It then logs the navigation type
    // as an integer with the URL and the answer, so a test can match the whole question in one
    // string.
    bool webView_shouldStartLoadWithRequest_navigationType(
        WebView& view, const net::URLRequest& request, WebViewNavigationType type) override
    {
        const bool allowed = decide ? decide(view, request, type) : true;
        calls.push_back("ask " + std::to_string(int(type)) + " " + request.url().absoluteString() + (allowed ? " yes" : " no"));
        return allowed;
    }
    void webViewDidStartLoad(WebView&) override { calls.push_back("start"); }
    // onFinish runs after the line is logged, so a callback that tears the view down still leaves
    // "finish" as the last entry.
    void webViewDidFinishLoad(WebView& view) override
    {
        calls.push_back("finish");
        if (onFinish)
            onFinish(view);
    }
    // The error is kept as well as logged, so tests can check its domain and userInfo.
    void webView_didFailLoadWithError(WebView&, const Error& error) override
    {
        calls.push_back("fail " + std::to_string(error.code()));
        errors.push_back(error);
    }
    void webView_didReceiveScriptMessage(WebView&, const std::string& message) override { calls.push_back("message " + message); }

    // An empty decide allows every navigation; tests set it to nullptr to return to that.
    std::function<bool(WebView&, const net::URLRequest&, WebViewNavigationType)> decide;
    std::function<void(WebView&)> onFinish;
    // One text per callback in arrival order; tests clear it between phases.
    Strings calls;
    std::vector<Error> errors;
};

class WebViewDoubleTest : public ::testing::Test {
protected:
    // Every test starts with no pages and the recorder attached. The frame is 768 wide, which is
    // what window.innerWidth later reads.
    void SetUp() override
    {
        world = WebViewWorld::create();
        view = WebViewDouble::create(world, Rect { 0, 44, 768, 960 });
        view->setDelegate(recorder);
    }

    // Runs the main loop until nothing is left to do now.
    void settle()
    {
        // Runs turns until runOnce reports no work, capped at 1000 so a loop that keeps
        // rescheduling itself cannot hang the test. Delayed calls stay queued until time.advance
        // moves the virtual clock.
        for (int turn = 0; turn < 1000 && time.loop().runOnce(); ++turn) { }
    }

    // Declared first, so it is built before the view and destroyed after it; the view's timers
    // live on its loop.
    testsupport::VirtualTime time;
    std::shared_ptr<WebViewWorld> world;
    std::shared_ptr<WebViewDouble> view;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(WebViewDoubleTest, DelegateIsAskedOnALaterTurnBeforeAnythingLoads)
{
    world->page("http://a.test/").html = "<title>A</title>";
    // loadRequest only queues the navigation: the delegate has not been asked and nothing has been
    // requested, yet the view already reports loading.
    view->loadRequest(requestFor("http://a.test/"));

    EXPECT_TRUE(view->isLoading());
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_TRUE(view->requests().empty());

    // decide is set only after loadRequest returned, which shows the question comes on a later
    // turn. The lambda also checks that no request went out before the answer.
    recorder->decide = [&](WebView&, const net::URLRequest&, WebViewNavigationType) {
        EXPECT_TRUE(view->requests().empty()) << "a request went out before the delegate allowed it";
        return true;
    };
    settle();
    // A plain loadRequest is asked with type 5, as in every other test here.
    EXPECT_EQ(recorder->calls, (Strings { "ask 5 http://a.test/ yes", "start", "finish" }));
    EXPECT_EQ(view->requestURLs(), (Strings { "http://a.test/" }));
    EXPECT_FALSE(view->isLoading());
    ASSERT_TRUE(view->request());
    EXPECT_EQ(view->request()->url().absoluteString(), "http://a.test/");
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "A");
}

TEST_F(WebViewDoubleTest, RefusedNavigationLoadsNothingAndReportsNothing)
{
    recorder->decide = [](WebView&, const net::URLRequest&, WebViewNavigationType) { return false; };
    // Non-http schemes are refused too, but each one still reaches the delegate first.
    for (const char* url : { "http://a.test/", "mailto:someone@a.test", "lumorande://TopSites" })
        view->loadRequest(requestFor(url));
    settle();

    // A refusal adds no start, finish or fail line, no request and no committed request, and
    // scripts then see no document and return the empty string.
    EXPECT_EQ(recorder->calls, (Strings { "ask 5 http://a.test/ no", "ask 5 mailto:someone@a.test no", "ask 5 lumorande://TopSites no" }));
    EXPECT_TRUE(view->requests().empty());
    EXPECT_FALSE(view->isLoading());
    EXPECT_FALSE(view->request());
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "");
}

TEST_F(WebViewDoubleTest, PageNavigationsAskWithTheirNavigationType)
{
    world->page("http://a.test/one").html = "<title>one</title>";
    world->page("http://a.test/form").html = "<title>form result</title>";
    // Page two answers go() by navigating to "three", resolved against its own URL.
    world->page("http://a.test/two").answer("go()", ScriptReply::navigating(PageNavigation::to("three")));

    struct Step {
        std::function<void()> act;
        std::string expectedAsk;
    };
    // Each step's first logged line must be its question: 0 for clickLink, 3 for a plain reload, 2
    // for both history moves, 1 for submitForm, 4 for reloading the form result, and 5 for loads
    // started by the view's caller, the page or a script.
    const std::vector<Step> steps = {
        { [&] { view->loadRequest(requestFor("http://a.test/")); }, "ask 5 http://a.test/ yes" },
        { [&] { view->clickLink("one"); }, "ask 0 http://a.test/one yes" },
        { [&] { view->reload(); }, "ask 3 http://a.test/one yes" },
        { [&] { view->historyBack(); }, "ask 2 http://a.test/ yes" },
        { [&] { view->historyForward(); }, "ask 2 http://a.test/one yes" },
        { [&] { view->submitForm("/form", "q=1"); }, "ask 1 http://a.test/form yes" },
        { [&] { view->reload(); }, "ask 4 http://a.test/form yes" },
        { [&] { view->pageNavigates("two"); }, "ask 5 http://a.test/two yes" },
        { [&] { view->stringByEvaluatingJavaScriptFromString("go()"); }, "ask 5 http://a.test/three yes" },
    };
    // Clearing per step makes front() that step's question; the ASSERT stops the test before
    // front() is read on an empty log.
    for (const auto& step : steps) {
        recorder->calls.clear();
        step.act();
        settle();
        ASSERT_FALSE(recorder->calls.empty()) << step.expectedAsk;
        EXPECT_EQ(recorder->calls.front(), step.expectedAsk);
    }
    // Back followed by forward moves the index without cutting the list, so all five pages remain
    // and the index points at the last one.
    EXPECT_EQ(view->backForwardList(),
        (Strings { "http://a.test/", "http://a.test/one", "http://a.test/form", "http://a.test/two", "http://a.test/three" }));
    EXPECT_EQ(view->backForwardIndex(), 4);
    // History moves issue fresh requests: 0 is /, 1 is one, 2 reloads one, 3 goes back to /, 4
    // goes forward to one, so 5 is the form post and 6 the resubmission.
    EXPECT_EQ(view->requests()[5].httpMethod(), "POST");
    EXPECT_EQ(view->requests()[6].httpMethod(), "POST") << "a resubmission posts again";
}

TEST_F(WebViewDoubleTest, HistoryBackFromThePageArrivesAsBackForward)
{
    // The script reply asks for a back move, and the delegate sees it as type 2, as for
    // historyBack.
    world->page("http://a.test/two").answer("history.back()", ScriptReply::navigating(PageNavigation::back()));
    view->loadRequest(requestFor("http://a.test/one"));
    settle();
    view->clickLink("/two");
    settle();
    recorder->calls.clear();

    // The evaluation itself answers nothing; the navigation it starts is asked on a later turn.
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("history.back()"), "");
    settle();
    EXPECT_EQ(recorder->calls, (Strings { "ask 2 http://a.test/one yes", "start", "finish" }));
    EXPECT_EQ(view->request()->url().absoluteString(), "http://a.test/one");
    // Going back keeps the forward entry, so the list still has two pages while the index is 0.
    EXPECT_EQ(view->backForwardIndex(), 0);
    EXPECT_EQ(view->backForwardList().size(), 2u);
}

TEST_F(WebViewDoubleTest, AnchorInThePageIsAskedButLoadsNothing)
{
    view->loadRequest(requestFor("http://a.test/page"));
    settle();
    recorder->calls.clear();

    // clickLink returns whether the href resolved; a bare fragment resolves against the current
    // page.
    EXPECT_TRUE(view->clickLink("#section"));
    // An href that does not parse returns false and never reaches the delegate.
    EXPECT_FALSE(view->clickLink("http://a b")) << "not a URL";
    settle();
    // Only the fragment link is asked and no start follows. The committed URL gains the fragment
    // while the request list keeps only the first fetch.
    EXPECT_EQ(recorder->calls, (Strings { "ask 0 http://a.test/page#section yes" }));
    EXPECT_EQ(view->request()->url().absoluteString(), "http://a.test/page#section");
    EXPECT_EQ(view->requestURLs(), (Strings { "http://a.test/page" }));
    EXPECT_FALSE(view->isLoading());
}

TEST_F(WebViewDoubleTest, ScriptNavigationIsAskedOnlyAfterTheEvaluationReturned)
{
    // The reply gives true as the evaluation's value and also queues a navigation.
    world->page("http://a.test/")
        .answer("articleReader.init(1)",
            ScriptReply::navigating(PageNavigation::to("lumorande://readerFinished=1"), ScriptValue::fromBool(true)));
    view->loadRequest(requestFor("http://a.test/"));
    settle();
    recorder->calls.clear();

    // The delegate answers by evaluating the script again, as the panes do from their
    // callbacks: the evaluation must not re-enter the delegate.
    int depth = 0;
    recorder->decide = [&](WebView&, const net::URLRequest&, WebViewNavigationType) {
        EXPECT_EQ(depth, 0) << "asked while an evaluation was running";
        return false;
    };
    // depth is above zero only while the call runs, so a question asked from inside it would fail
    // the lambda's check.
    ++depth;
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("articleReader.init(1)"), "true");
    --depth;
    EXPECT_TRUE(recorder->calls.empty());
    // The queued navigation already counts as loading, but nothing is logged until the loop turns.
    EXPECT_TRUE(view->isLoading());
    settle();
    // A refused script navigation leaves the committed page where it was.
    EXPECT_EQ(recorder->calls, (Strings { "ask 5 lumorande://readerFinished=1 no" }));
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(view->request()->url().absoluteString(), "http://a.test/");
}

// Asked without waiting, a document answers on a later turn and in order; a busy one only
// after its busy time, or with nothing once the time-out has passed; an answer due to a
// document that was left is dropped. Only the waiting evaluation holds its caller.
TEST_F(WebViewDoubleTest, AsynchronousAnswersComeLaterInOrderAndOnlyForTheirDocument)
{
    world->page("http://a.test/").html = "<title>A</title>";
    auto& busy = world->page("http://busy.test/");
    busy.html = "<title>Busy</title>";
    // busy is the number of virtual seconds a document takes before it answers; infinity never
    // answers, so only the script time-out ends the wait.
    busy.busy = 2;
    world->page("http://stuck.test/").busy = std::numeric_limits<double>::infinity();
    world->page("http://stuck.test/").html = "<title>Stuck</title>";
    Strings answers;
    // The callback captures the script by value, so each answer is tagged with the text that asked
    // and the order can be checked.
    auto ask = [&](const std::string& script) {
        view->evaluateJavaScript_completionHandler(
            script, [&answers, script](const std::string& answer) { answers.push_back(script + "=" + answer); });
    };

    // With no document the answer is the empty string, still on a later turn.
    ask("document.title");
    settle();
    EXPECT_EQ(answers, (Strings { "document.title=" })) << "no document yet";
    answers.clear();
    view->loadRequest(requestFor("http://a.test/"));
    settle();
    ask("document.title");
    ask("location.hostname");
    EXPECT_TRUE(answers.empty()) << "answered inside the call";
    settle();
    EXPECT_EQ(answers, (Strings { "document.title=A", "location.hostname=a.test" }));
    answers.clear();

    view->loadRequest(requestFor("http://busy.test/"));
    settle();
    ask("document.title");
    // 1.9 seconds falls short of the 2-second busy time; the next 0.2 crosses it, so the answer
    // arrives inside advance().
    time.advance(1.9);
    EXPECT_TRUE(answers.empty());
    time.advance(0.2);
    EXPECT_EQ(answers, (Strings { "document.title=Busy" }));
    answers.clear();
    // heldSeconds counts virtual seconds the caller was blocked: asynchronous asks leave it at 0,
    // and the blocking evaluation on the busy page adds the full 2.
    EXPECT_EQ(view->heldSeconds(), 0);
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "Busy");
    EXPECT_EQ(view->heldSeconds(), 2) << "the waiting evaluation held its caller";

    // Left before it answers: the answer is dropped.
    ask("document.title");
    // Leaving for a.test before the 2 seconds pass voids the busy page's pending answer, and it
    // stays void after 3 more seconds.
    view->loadRequest(requestFor("http://a.test/"));
    settle();
    ASSERT_EQ(view->request()->url().absoluteString(), "http://a.test/");
    time.advance(3);
    EXPECT_TRUE(answers.empty()) << testing::PrintToString(answers);

    view->loadRequest(requestFor("http://stuck.test/"));
    settle();
    ask("document.title");
    // Just short of kScriptTimeout nothing has come; crossing it delivers an empty answer rather
    // than none.
    time.advance(WebView::kScriptTimeout - 0.1);
    EXPECT_TRUE(answers.empty());
    time.advance(0.2);
    EXPECT_EQ(answers, (Strings { "document.title=" })) << "the time-out answers nothing";
}

TEST_F(WebViewDoubleTest, NothingArrivesAfterTheDelegateIsClearedOrTheViewIsGone)
{
    // A one-second latency keeps the load between start and finish, so there is something to
    // cancel.
    world->page("http://a.test/").latency = 1.0;

    // The panes' pattern: detach, stop, attach again. The cancellation queued while
    // detached must not reach the delegate attached afterwards.
    view->loadRequest(requestFor("http://a.test/"));
    // The turns stop after start because finishing needs the latency to pass.
    settle();
    ASSERT_EQ(recorder->calls, (Strings { "ask 5 http://a.test/ yes", "start" }));
    // Stopping while detached queues the cancellation for no delegate; attaching the same recorder
    // again afterwards does not receive it.
    view->setDelegate({});
    view->stopLoading();
    view->setDelegate(recorder);
    settle();
    time.advance(2);
    // The log is unchanged: no fail for the stop and no finish once the time has passed.
    EXPECT_EQ(recorder->calls, (Strings { "ask 5 http://a.test/ yes", "start" }));

    // Cleared with an event already queued for the delegate.
    view->loadRequest(requestFor("http://a.test/"));
    settle();
    // Stop first, then detach: the cancellation queued for the recorder is dropped, leaving four
    // lines (two earlier, plus ask and start) with start last.
    view->stopLoading();
    view->setDelegate({});
    settle();
    time.advance(2);
    EXPECT_EQ(recorder->calls.size(), 4u);
    EXPECT_EQ(recorder->calls.back(), "start");

    // Destroyed with a load under way and a navigation waiting for its question.
    auto other = std::make_shared<Recorder>();
    // A view created without a frame, with a recorder of its own.
    auto doomed = WebViewDouble::create(world);
    doomed->setDelegate(other);
    doomed->loadRequest(requestFor("http://a.test/"));
    settle();
    doomed->loadRequest(requestFor("http://a.test/"));
    // Timers are keyed by the view's Responder address, kept as a plain pointer so it can still be
    // queried after the view is freed.
    const void* timers = static_cast<const Responder*>(doomed.get());
    // With the second load still waiting for its question, exactly one delayed call is keyed to
    // the view.
    ASSERT_EQ(time.loop().pendingDelayedCalls(timers), 1u);
    // Releasing the last reference cancels that call, and the later turns deliver nothing, not
    // even the pending question.
    doomed.reset();
    EXPECT_EQ(time.loop().pendingDelayedCalls(timers), 0u);
    settle();
    time.advance(2);
    EXPECT_EQ(other->calls, (Strings { "ask 5 http://a.test/ yes", "start" }));
}

TEST_F(WebViewDoubleTest, ADelegateMayReleaseTheViewFromItsCallback)
{
    std::weak_ptr<WebViewDouble> weak = view;
    // The callback detaches and then drops the fixture's only strong reference from inside the
    // finish callback.
    recorder->onFinish = [&](WebView& finished) {
        finished.setDelegate({});
        view.reset();
    };
    // The page has a frame, so the view has several events in flight around the final finish.
    world->page("http://a.test/").frames = { "/frame" };
    view->loadRequest(requestFor("http://a.test/"));
    settle();
    // No outside reference remains, so the view was destroyed, and the recorder's last line is
    // still finish, so nothing came after it.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(recorder->calls.back(), "finish");
}

TEST_F(WebViewDoubleTest, LoadFailuresCarryTheirCodeAndDomain)
{
    // Each page is told how to fail. The feed page is given a MIME type that makes the load fail
    // with a WebKit-domain error.
    world->page("http://missing.test/").failure = net::URLErrorCannotFindHost;
    world->page("http://offline.test/").failure = net::URLErrorNotConnectedToInternet;
    world->page("https://selfsigned.test/").failure = net::URLErrorServerCertificateUntrusted;
    world->page("http://a.test/feed.rss").mimeType = "application/rss+xml";
    // The file is never created, so its file URL fails.
    const std::string missingFile = (std::filesystem::path(Folders::temporary()) / "no-such-page.html").string();

    struct Case {
        std::string url;
        long code;
        const char* domain;
    };
    // The codes are the numbers the delegate sees. The custom scheme and the feed fail in the
    // WebKit domain, the others in the URL domain.
    const std::vector<Case> cases = {
        { "http://missing.test/", -1003, kURLErrorDomain },
        { "http://offline.test/", -1009, kURLErrorDomain },
        { "https://selfsigned.test/", -1202, kURLErrorDomain },
        { "lumorande://TopSites", 101, kWebKitErrorDomain },
        { "http://a.test/feed.rss", 102, kWebKitErrorDomain },
        { net::URL::fileURL(missingFile).absoluteString(), -1100, kURLErrorDomain },
    };
    for (const auto& c : cases) {
        recorder->calls.clear();
        recorder->errors.clear();
        view->loadRequest(requestFor(c.url));
        settle();
        // Each of these loads is allowed and started before it fails, so none of them ends by
        // refusal.
        EXPECT_EQ(recorder->calls, (Strings { "ask 5 " + c.url + " yes", "start", "fail " + std::to_string(c.code) })) << c.url;
        ASSERT_EQ(recorder->errors.size(), 1u) << c.url;
        EXPECT_EQ(recorder->errors[0].domain(), c.domain) << c.url;
        // userInfo carries the failing URL as text, equal to the URL that was loaded.
        EXPECT_EQ(recorder->errors[0].userInfo().at(kURLErrorFailingURLStringKey).toString(), c.url);
        EXPECT_FALSE(view->isLoading()) << c.url;
    }
}

TEST_F(WebViewDoubleTest, SilentServerTimesOutAfterTheRequestTimeOut)
{
    // The page never answers, so only the request's own 60-second time-out ends the load.
    world->page("http://slow.test/").neverResponds = true;
    view->loadRequest(requestFor("http://slow.test/", 60));
    settle();
    // At 59.9 seconds it is still loading; the last 0.1 reaches 60 and the fail line appears
    // inside advance().
    time.advance(59.9);
    EXPECT_EQ(recorder->calls, (Strings { "ask 5 http://slow.test/ yes", "start" }));
    EXPECT_TRUE(view->isLoading());
    time.advance(0.1);
    EXPECT_EQ(recorder->calls.back(), "fail -1001");
    EXPECT_FALSE(view->isLoading());
}

TEST_F(WebViewDoubleTest, SupersededAndStoppedLoadsAreCancelled)
{
    // pagesMatching gives every page under the pattern the same latency.
    world->pagesMatching("http://slow.test/*").latency = 5;
    view->loadRequest(requestFor("http://slow.test/1"));
    settle();
    // The new load is asked first, and only once it is allowed is the old one cancelled: its fail
    // line comes before the new start.
    view->loadRequest(requestFor("http://slow.test/2"));
    settle();
    EXPECT_EQ(recorder->calls, (Strings { "ask 5 http://slow.test/1 yes", "start", "ask 5 http://slow.test/2 yes", "fail -999", "start" }));

    const void* timers = static_cast<const Responder*>(view.get());
    // After the old load is superseded, only one delayed call is left keyed to the view.
    EXPECT_EQ(time.loop().pendingDelayedCalls(timers), 1u) << "the superseded load keeps nothing scheduled";
    recorder->calls.clear();
    // stopLoading ends loading and removes the delayed call before any turn runs; its fail line is
    // delivered later.
    view->stopLoading();
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(time.loop().pendingDelayedCalls(timers), 0u);
    time.advance(10);
    EXPECT_EQ(recorder->calls, (Strings { "fail -999" }));
    // Neither load finished, so no request was committed.
    EXPECT_FALSE(view->request()) << "nothing was ever committed";

    // A navigation still waiting for its question is dropped without a word.
    recorder->calls.clear();
    // Stopped before any turn, the navigation is dropped before its question, and no fail line is
    // posted.
    view->loadRequest(requestFor("http://slow.test/3"));
    view->stopLoading();
    time.advance(10);
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(WebViewDoubleTest, HTMLStringLoadsAskWithTheirBaseURL)
{
    const auto base = net::URL::parse("file:///home/user/Documents/");
    // An HTML string is asked with its base URL and commits that URL, but issues no fetch.
    view->loadHTMLString_baseURL("<title>Top sites</title><a href='x.png'>", base);
    settle();
    EXPECT_EQ(recorder->calls, (Strings { "ask 5 file:///home/user/Documents/ yes", "start", "finish" }));
    EXPECT_EQ(view->request()->url().absoluteString(), "file:///home/user/Documents/");
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "Top sites");
    EXPECT_TRUE(view->requests().empty()) << "an HTML string is not fetched";

    recorder->calls.clear();
    // With no base URL it is asked and committed as about:blank, and the document stays empty.
    view->loadHTMLString_baseURL("", std::nullopt);
    settle();
    EXPECT_EQ(recorder->calls, (Strings { "ask 5 about:blank yes", "start", "finish" }));
    EXPECT_EQ(view->request()->url().absoluteString(), "about:blank");
    EXPECT_EQ(view->documentHTML(), "");
}

TEST_F(WebViewDoubleTest, FileURLsLoadWhatIsOnDisk)
{
    const auto path = std::filesystem::path(Folders::temporary()) / "saved-page.html";
    // The file is written to the temporary folder and removed at the end; the world defines no
    // page for it, so its content comes from disk.
    std::ofstream(path) << "<html><title>Saved copy</title></html>";
    view->loadRequest(net::URLRequest(net::URL::fileURL(path.string())));
    settle();
    EXPECT_EQ(recorder->calls.back(), "finish");
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "Saved copy");
    std::filesystem::remove(path);
}

TEST_F(WebViewDoubleTest, FramesAskAndLoadBeforeTheMainFrameFinishes)
{
    auto& page = world->page("http://a.test/");
    page.frames = { "/ad", "http://b.test/widget", "/slow" };
    world->page("http://a.test/slow").latency = 2;
    // Every frame question carries the main document URL. Frames on a.test are checked against it,
    // and /ad is refused.
    recorder->decide = [](WebView&, const net::URLRequest& request, WebViewNavigationType) {
        EXPECT_TRUE(request.mainDocumentURL());
        if (request.url().host() != "a.test")
            return true;
        EXPECT_EQ(request.mainDocumentURL()->absoluteString(), "http://a.test/");
        return request.url().path() != "/ad";
    };
    view->loadRequest(requestFor("http://a.test/"));
    // After the turns the slow frame is still waiting, so the view counts as loading until 2
    // seconds pass.
    settle();
    EXPECT_TRUE(view->isLoading());
    time.advance(2);
    EXPECT_FALSE(view->isLoading());
    // delegateCalls is the view's own log, which names the URL in start and finish lines. All
    // frame questions follow the main start, a refused frame gets no start, and the main frame
    // finishes only after its last frame.
    EXPECT_EQ(view->delegateCalls(),
        (Strings {
            "ask 5 http://a.test/ yes",
            "start http://a.test/",
            "ask 5 http://a.test/ad no",
            "ask 5 http://b.test/widget yes",
            "ask 5 http://a.test/slow yes",
            "start http://b.test/widget",
            "start http://a.test/slow",
            "finish http://b.test/widget",
            "finish http://a.test/slow",
            "finish http://a.test/",
        }));
    // The refused frame is never requested.
    EXPECT_EQ(view->requestURLs(), (Strings { "http://a.test/", "http://b.test/widget", "http://a.test/slow" }));
}

TEST_F(WebViewDoubleTest, RedirectsAreAskedAndARefusalEndsTheLoadQuietly)
{
    world->page("http://auth.test/ok").redirectTo = "http://app.test/callback?oauth_token=t&oauth_verifier=v";
    // A relative redirect target is resolved against the redirecting URL.
    world->page("http://short.test/x").redirectTo = "/long/page";

    view->loadRequest(requestFor("http://short.test/x"));
    settle();
    // A redirect is asked as type 5 after the start, with no second start, and the committed URL
    // is the target.
    EXPECT_EQ(recorder->calls, (Strings { "ask 5 http://short.test/x yes", "start", "ask 5 http://short.test/long/page yes", "finish" }));
    EXPECT_EQ(view->request()->url().absoluteString(), "http://short.test/long/page");

    recorder->calls.clear();
    // Only the callback host is refused, so the first question is allowed and the redirect is
    // refused.
    recorder->decide = [](WebView&, const net::URLRequest& request, WebViewNavigationType) { return request.url().host() != "app.test"; };
    view->loadRequest(requestFor("http://auth.test/ok"));
    settle();
    // A refused redirect logs no finish or fail line and ends loading. The request list ends with
    // the redirecting URL because the target was never fetched.
    EXPECT_EQ(recorder->calls,
        (Strings { "ask 5 http://auth.test/ok yes", "start", "ask 5 http://app.test/callback?oauth_token=t&oauth_verifier=v no" }));
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(view->requestURLs().back(), "http://auth.test/ok");

    // A redirect loop ends like the engines end it.
    world->page("http://loop.test/").redirectTo = "http://loop.test/";
    recorder->decide = nullptr;
    recorder->calls.clear();
    view->loadRequest(requestFor("http://loop.test/"));
    settle();
    EXPECT_EQ(recorder->calls.back(), "fail -1007");
}

TEST_F(WebViewDoubleTest, EveryRequestCarriesTheUserAgentOfTheMomentItStarts)
{
    // Reads the header of the request at that index in the view's request list, or "(none)" when
    // the header is absent.
    auto agentOf = [&](std::size_t index) { return view->requests().at(index).valueForHTTPHeaderField("User-Agent").value_or("(none)"); };
    world->page("http://a.test/two").frames = { "/frame" };
    // The frame of page two takes a second, so the agent can change between the frame's start and
    // its finish.
    world->page("http://a.test/frame").latency = 1;

    view->loadRequest(requestFor("http://a.test/one"));
    settle();
    EXPECT_EQ(agentOf(0), WebView::defaultUserAgent());

    // The panes switch the agent by registering the user default, with the view alive.
    UserDefaults::standard().registerDefaults({ { "UserAgent", Value("Desktop agent") } });
    view->clickLink("/two");
    settle();
    // The agent changes while the frame is still loading; the frame keeps the agent it started
    // with.
    UserDefaults::standard().registerDefaults({ { "UserAgent", Value("Device agent") } });
    time.advance(1);
    view->reload();
    settle();
    // Requests 0 to 4 are one, two, its frame, the reload of two, and its frame again.
    EXPECT_EQ(view->requestURLs(),
        (Strings { "http://a.test/one", "http://a.test/two", "http://a.test/frame", "http://a.test/two", "http://a.test/frame" }));
    EXPECT_EQ(agentOf(1), "Desktop agent");
    EXPECT_EQ(agentOf(2), "Desktop agent") << "the frame started before the change";
    EXPECT_EQ(agentOf(3), "Device agent");
    // Restores the shared defaults so later tests see the default agent.
    UserDefaults::resetStandard();
}

TEST_F(WebViewDoubleTest, PagesShareTheCookieJar)
{
    auto& jar = net::CookieJar::shared();
    // The jar is shared by the whole process, so it is emptied before the test relies on it.
    jar.removeAll();
    // The login page sets a session cookie, and its frame on b.test sets one of its own.
    world->page("http://a.test/login").setCookies = { "session=abc; Path=/" };
    world->page("http://a.test/login").frames = { "http://b.test/frame" };
    world->page("http://b.test/frame").setCookies = { "tracker=1" };
    auto cookieOf = [&](std::size_t index) { return view->requests().at(index).valueForHTTPHeaderField("Cookie").value_or(""); };

    view->loadRequest(requestFor("http://a.test/login"));
    settle();
    auto other = WebViewDouble::create(world);
    // The other view's request, sent after the login load, carries the session cookie, so the jar
    // is shared between views.
    other->loadRequest(requestFor("http://a.test/home"));
    auto cookieless = requestFor("http://a.test/plain");
    // This request opts out of cookies, so it sends none although the jar holds one.
    cookieless.setHTTPShouldHandleCookies(false);
    view->loadRequest(cookieless);
    settle();

    // Index 0 is the login itself, sent before its cookie existed; index 1 is the b.test frame and
    // index 2 the opted-out request.
    EXPECT_EQ(cookieOf(0), "");
    EXPECT_EQ(other->requests().at(0).valueForHTTPHeaderField("Cookie").value_or(""), "session=abc") << "one jar for every view";
    EXPECT_EQ(cookieOf(2), "");
    EXPECT_EQ(jar.cookiesForURL(*net::URL::parse("http://b.test/")).size(), 1u) << "frames set cookies too";

    // With the jar emptied, the next link sends no cookie, so the header is taken from the jar
    // when the request starts.
    jar.removeAll();
    view->clickLink("/next");
    settle();
    EXPECT_EQ(cookieOf(3), "");
}

TEST_F(WebViewDoubleTest, ScriptDefinitionsLastForTheirDocument)
{
    const std::string utils = "function k_getSubDomain(){return 'example'}";
    // world->answer applies to every page. The reply names the subdomain only when call.defines
    // sees the definition, which the test shows happens once the same document evaluated it.
    world->answer("k_getSubDomain();", [](const ScriptCall& call) -> ScriptReply {
        return call.defines("function k_getSubDomain") ? ScriptReply("example") : ScriptReply {};
    });
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("k_getSubDomain();"), "") << "no document yet";

    view->loadRequest(requestFor("http://www.example.test/a"));
    settle();
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("k_getSubDomain();"), "");
    view->stringByEvaluatingJavaScriptFromString(utils);
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("k_getSubDomain();"), "example");
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("location.hostname"), "www.example.test");
    // Built-in answers come from the document and view: the host from the URL, innerWidth from the
    // 768-wide frame.
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("window.innerWidth"), "768");

    view->clickLink("/b");
    settle();
    // A new document forgets definitions made in the old one.
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("k_getSubDomain();"), "") << "a new document starts clean";
    // Seven evaluations were recorded, counting the one made before any document existed.
    EXPECT_EQ(view->evaluatedScripts().size(), 7u);
}

TEST_F(WebViewDoubleTest, DocumentScriptsStartEveryLaterDocumentAndMessagesArriveOnALaterTurn)
{
    const std::string utils = "function getRSSfeed(){}";
    world->answer("getRSSfeed()", [](const ScriptCall& call) -> ScriptReply {
        return call.defines("function getRSSfeed") ? ScriptReply("http://a.test/feed.rss") : ScriptReply {};
    });
    // done() answers "ok" and posts a message with that URL text.
    world->answer("done()", ScriptReply::posting("lumorande://readerFinished=4", "ok"));

    view->loadRequest(requestFor("http://a.test/one"));
    settle();
    // The script was not set when this document began, so it is not defined here.
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("getRSSfeed()"), "") << "set after this document began";
    // Set now, document scripts run at the start of each later document, as page two shows.
    view->setDocumentScripts({ utils });
    view->clickLink("/two");
    settle();
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("getRSSfeed()"), "http://a.test/feed.rss");
    // Only the two explicit calls, one per document, are recorded.
    EXPECT_EQ(view->evaluatedScripts(), (Strings { "getRSSfeed()", "getRSSfeed()" })) << "document scripts are not evaluations";

    recorder->calls.clear();
    // The value comes back at once, while the message waits for a later turn.
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("done()"), "ok");
    EXPECT_TRUE(recorder->calls.empty());
    settle();
    EXPECT_EQ(recorder->calls, (Strings { "message lumorande://readerFinished=4" }));
    // The world's journal logs the same message text.
    EXPECT_EQ(world->journalTexts().back(), "message lumorande://readerFinished=4");

    // Like every event, a message goes only to the delegate set when it was posted.
    view->stringByEvaluatingJavaScriptFromString("done()");
    // Setting the delegate again, even to the same recorder, drops the message posted under the
    // earlier setting, so the log stays at one line.
    view->setDelegate(recorder);
    settle();
    EXPECT_EQ(recorder->calls.size(), 1u);
}

TEST(ScriptValueText, FollowsTheEvaluationRules)
{
    struct Case {
        ScriptValue value;
        const char* text;
    };
    // Numbers print without a trailing ".0" and negative zero prints as 0; 1e21 switches to
    // exponent form; undefined, null and objects all give the empty string.
    const std::vector<Case> cases = {
        { ScriptValue("plain text"), "plain text" },
        { ScriptValue::fromNumber(3), "3" },
        { ScriptValue::fromNumber(-0.0), "0" },
        { ScriptValue::fromNumber(2.5), "2.5" },
        { ScriptValue::fromNumber(0.1), "0.1" },
        { ScriptValue::fromNumber(123456789012), "123456789012" },
        { ScriptValue::fromNumber(1e21), "1e+21" },
        { ScriptValue::fromBool(true), "true" },
        { ScriptValue::fromBool(false), "false" },
        { ScriptValue::undefined(), "" },
        { ScriptValue::null(), "" },
        { ScriptValue::object(), "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.text(), c.text);
}

TEST_F(WebViewDoubleTest, KeepsTheViewPropertiesAndSnapshotsThePage)
{
    // Data detectors start at phone numbers before anything is set.
    EXPECT_EQ(view->dataDetectorTypes(), DataDetectorTypePhoneNumber);
    view->setDataDetectorTypes(DataDetectorTypeNone);
    view->setScalesPageToFit(true);
    view->setAlpha(1.0);
    view->setTag(7);
    view->setMultipleTouchEnabled(false);
    EXPECT_EQ(view->dataDetectorTypes(), DataDetectorTypeNone);
    EXPECT_TRUE(view->scalesPageToFit());
    EXPECT_EQ(view->tag(), 7);

    // paint fills the page with one colour; Color::rgb takes components from 0 to 1, which the
    // snapshot reads back as 255.
    world->page("http://a.test/").paint = Color::rgb(1, 0, 0);
    // The frame sets the snapshot size: 20 by 10 pixels.
    view->setFrame(Rect { 0, 0, 20, 10 });
    view->loadRequest(requestFor("http://a.test/"));
    settle();
    auto image = view->snapshot();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 20);
    EXPECT_EQ(image->pixelHeight(), 10);
    EXPECT_EQ(image->bitmap()->pixelAt(5, 5), (RGBA8 { 255, 0, 0, 255 }));

    // A renderer draws the page through the view's custom drawing.
    ASSERT_TRUE(view->hasCustomDrawing());
    auto context = BitmapContext::createForImage(Size { 20, 10 }, true);
    ASSERT_TRUE(context);
    view->drawRect(*context, view->bounds());
    // The far corner is painted too, so the page fills the whole bounds.
    EXPECT_EQ(context->pixelAt(19, 9), (RGBA8 { 255, 0, 0, 255 }));
}

TEST(WebViewBackend, WorldInstallsItsDoublesAsTheBackend)
{
    auto world = WebViewWorld::create();
    {
        // WebView::create makes doubles in this world only while the object returned by install is
        // alive.
        auto backend = world->install();
        auto first = WebView::create(Rect { 0, 44, 768, 980 });
        auto second = WebView::create();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->frame(), (Rect { 0, 44, 768, 980 }));
        EXPECT_EQ(world->views().size(), 2u);
        // lastView is the view created most recently.
        EXPECT_EQ(world->lastView(), second);
    }
    // Once the backend object is gone, create fails.
    EXPECT_FALSE(WebView::create());
}

}
