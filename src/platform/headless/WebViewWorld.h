#pragma once

// WebViewWorld: the scripted web that headless web views load from. A test describes the
// pages (per URL or per pattern): their HTML, how and when their load ends, the frames they
// load, where they redirect and what each script evaluated in them answers. Every
// WebViewDouble made for the world reads it, and records each delegate call it makes in the
// world's journal, so that a test can follow the order of calls across several views.
//
// Unscripted, a document answers its title, location and host, its window size (the view's)
// and scroll offsets (0); everything else is undefined. The page's own scripts are not run:
// what they do is described as navigations (Page::navigatesWhenLoaded,
// WebViewDouble::pageNavigates); they have no way to the view's message handler.
//
// install() makes the world the web view backend: WebView::create then returns doubles of
// this world until the returned guard goes away.

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/WebView.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::headless {

class WebViewDouble;

// A navigation that a script or a page starts.
struct PageNavigation {
    enum class Kind { Load, Back, Forward };

    Kind kind { Kind::Load };
    std::string url; // resolved against the document's URL
    WebViewNavigationType type { WebViewNavigationType::Other };

    static PageNavigation to(std::string url, WebViewNavigationType type = WebViewNavigationType::Other)
    {
        return PageNavigation { Kind::Load, std::move(url), type };
    }
    static PageNavigation back() { return PageNavigation { Kind::Back, {}, WebViewNavigationType::BackForward }; }
    static PageNavigation forward() { return PageNavigation { Kind::Forward, {}, WebViewNavigationType::BackForward }; }
};

// What an evaluation sees.
struct ScriptCall {
    std::string script;
    std::string documentURL;
    std::string html;
    // The size of the view the document shows in.
    Size viewSize;
    // The document scripts the document started with, then the scripts evaluated earlier
    // in it, oldest first.
    std::vector<std::string> earlierScripts;

    // Whether an earlier script of this document holds the fragment: how a test says "this
    // function answers only once the library defining it was injected".
    bool defines(std::string_view fragment) const;
};

// What an evaluation does: its value, a navigation it starts (asked about after the
// evaluation has returned) and the messages it posts to the view's message handler.
struct ScriptReply {
    ScriptValue value;
    std::optional<PageNavigation> navigation;
    std::vector<std::string> messages;

    ScriptReply() = default;
    ScriptReply(ScriptValue result) : value(std::move(result)) { }
    ScriptReply(std::string text) : value(std::move(text)) { }
    ScriptReply(const char* text) : value(text) { }
    static ScriptReply navigating(PageNavigation navigation, ScriptValue result = {})
    {
        ScriptReply reply(std::move(result));
        reply.navigation = std::move(navigation);
        return reply;
    }
    static ScriptReply posting(std::string message, ScriptValue result = {})
    {
        ScriptReply reply(std::move(result));
        reply.messages.push_back(std::move(message));
        return reply;
    }
};

using ScriptAnswer = std::function<ScriptReply(const ScriptCall&)>;
// Answers the scripts it knows; nothing means "ask further".
using ScriptHandler = std::function<std::optional<ScriptReply>(const ScriptCall&)>;

// One page of the scripted web.
struct Page {
    std::string html;
    // Content the view cannot show (a feed type, for instance) fails with 102.
    std::string mimeType { "text/html" };
    // A load error code instead of the page: -1003, -1009, -1202, 101, ...
    long failure { 0 };
    // The server never answers: the load times out after the request's time-out.
    bool neverResponds { false };
    // Seconds on the run loop's clock until the response arrives.
    double latency { 0 };
    // A redirect to this URL (resolved against the page's URL); asked about like any
    // navigation.
    std::optional<std::string> redirectTo;
    // Sub-frames the page loads once it is committed, in order.
    std::vector<std::string> frames;
    // A navigation the page starts by itself once it has finished loading.
    std::optional<PageNavigation> navigatesWhenLoaded;
    // Cookie headers ("name=value; Path=/") the response sets in the shared jar.
    std::vector<std::string> setCookies;
    // A script of the page keeps its document busy: every evaluation waits this many
    // seconds before it runs (infinity: the page never lets go).
    double busy { 0 };
    // Answers per script text, then a handler for the rest.
    std::map<std::string, ScriptAnswer, std::less<>> scripts;
    ScriptHandler scriptHandler;
    // What a snapshot of the page shows; the view's background (or white) otherwise.
    std::optional<Color> paint;

    Page& answer(std::string script, ScriptReply reply);
    Page& answer(std::string script, ScriptAnswer answer);
};

// One delegate call a double made, as it was made.
struct DelegateCall {
    enum class Kind { ShouldStart, DidStart, DidFinish, DidFail, Message };

    const WebViewDouble* view { nullptr };
    Kind kind { Kind::ShouldStart };
    std::string url;
    WebViewNavigationType type { WebViewNavigationType::Other };
    bool allowed { true };
    long errorCode { 0 };
    std::string message;

    // "ask 5 http://a.test/ yes", "start http://a.test/", "finish http://a.test/",
    // "fail -999 http://a.test/", "message <text>".
    std::string text() const;
};

class WebViewWorld : public std::enable_shared_from_this<WebViewWorld> {
public:
    static std::shared_ptr<WebViewWorld> create() { return std::make_shared<WebViewWorld>(); }

    // The page at exactly this URL (a fragment is ignored), made on first use.
    Page& page(const std::string& url);
    // Pages whose URL matches the pattern, where "*" stands for any run of characters. A
    // URL with its own page uses that; otherwise the latest matching pattern wins.
    Page& pagesMatching(const std::string& pattern);
    // What an http or https URL with no page of its own gives: an empty page by default.
    Page& unscripted() { return m_unscripted; }
    const Page& unscripted() const { return m_unscripted; }

    // Answers in every document, after the page's own answers.
    void answer(std::string script, ScriptReply reply);
    void answer(std::string script, ScriptAnswer answer);
    void addScriptHandler(ScriptHandler handler);

    // The page a request for this URL finds, if any was described.
    const Page* findPage(const std::string& url) const;
    // The reply for a script in a document; undefined when nothing answers it.
    ScriptReply evaluate(const ScriptCall& call, const Page* page) const;

    // The journal of every delegate call made by this world's doubles, in order.
    const std::vector<DelegateCall>& journal() const { return m_journal; }
    std::vector<std::string> journalTexts() const;
    void record(DelegateCall call) { m_journal.push_back(std::move(call)); }

    // The doubles made for this world, oldest first, those still alive.
    void registerView(const std::shared_ptr<WebViewDouble>& view);
    std::vector<std::shared_ptr<WebViewDouble>> views() const;
    std::shared_ptr<WebViewDouble> lastView() const;

    class Installation {
    public:
        explicit Installation(WebView::Factory previous) : m_previous(std::move(previous)) { }
        ~Installation() { WebView::setFactory(std::move(m_previous)); }
        Installation(const Installation&) = delete;
        Installation& operator=(const Installation&) = delete;

    private:
        WebView::Factory m_previous;
    };
    [[nodiscard]] std::unique_ptr<Installation> install();

private:
    std::map<std::string, Page, std::less<>> m_pages;
    std::list<std::pair<std::string, Page>> m_patterns;
    Page m_unscripted;
    std::map<std::string, ScriptAnswer, std::less<>> m_answers;
    std::vector<ScriptHandler> m_handlers;
    std::vector<DelegateCall> m_journal;
    std::vector<std::weak_ptr<WebViewDouble>> m_views;
};

// "*" matches any run of characters, everything else itself.
bool matchesPattern(std::string_view pattern, std::string_view text);

}
