/*
 * Plays out web view loading without an engine, on the main run loop, from the pages a
 * WebViewWorld describes. Loads, clicks, form posts, history moves and page scripts each queue a
 * Navigation and post a decide step. decide asks the delegate, handles moves within the page, and
 * otherwise starts a Load that sends its request, reports DidStart and schedules respond after the
 * page's latency or the timeout. respond follows redirects, fails or commits the document, then
 * starts frames; the main DidFinish waits until every frame has ended. Only one Load runs at a
 * time, and its id makes stale timers do nothing.
 */
#include "platform/headless/WebViewDouble.h"

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Image.h"
#include "platform/net/CookieJar.h"
#include "platform/net/NetErrors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform::headless {

namespace {

// The delayed calls of a load are keyed by this name and the load's number.
constexpr const char* kLoadStep = "WebViewDouble.load";
// A busy page's answers, keyed by the document's number.
constexpr const char* kScriptStep = "WebViewDouble.script";

// Engines stop following a chain of redirects after this many.
constexpr int kMaximumRedirects = 20;

// Cuts from the first '#', so "a.html#x" and "a.html#y" both give "a.html"; a URL without '#'
// comes back whole.
std::string withoutFragment(const std::string& url)
{
    auto hash = url.find('#');
    return hash == std::string::npos ? url : url.substr(0, hash);
}

// text and image types match by prefix, so "text/html; charset=utf-8" passes; the other two must
// match exactly. A false here makes respond and startFrames fail with FrameLoadInterrupted.
bool canShow(const std::string& mimeType)
{
    return mimeType.starts_with("text/html") || mimeType.starts_with("text/plain") || mimeType.starts_with("image/")
        || mimeType == "application/xhtml+xml" || mimeType == "application/pdf";
}

// A page for what is not scripted: blank pages, files on disk, the default web page, and a
// failure for schemes the view cannot show.
Page builtInPage(const WebViewWorld& world, const net::URL& url)
{
    // Any about: URL, whatever its path, gets an empty default Page.
    if (url.scheme() == "about")
        return Page {};
    if (url.isFileURL()) {
        Page page;
        std::error_code error;
        std::filesystem::path path = url.path();
        // The error_code overload keeps a missing path or a directory from throwing; either yields
        // a failure page.
        if (!std::filesystem::is_regular_file(path, error)) {
            page.failure = net::URLErrorFileDoesNotExist;
            return page;
        }
        std::ifstream file(path, std::ios::binary);
        std::ostringstream contents;
        contents << file.rdbuf();
        page.html = contents.str();
        return page;
    }
    // http and https URLs with no scripted page get the world's unscripted page.
    if (url.isHTTPFamily()) {
        Page page = world.unscripted();
        return page;
    }
    // Any other scheme fails.
    Page page;
    page.failure = WebKitErrorCannotShowURL;
    return page;
}

}

WebViewDouble::WebViewDouble(std::shared_ptr<WebViewWorld> world, Rect frame) : WebView(frame), m_world(std::move(world))
{
}

WebViewDouble::~WebViewDouble()
{
    // Drops the run loop's delayed calls keyed to this view (see timerKey).
    RunLoop::main()->cancelPrevious(timerKey());
}

std::shared_ptr<WebViewDouble> WebViewDouble::create(std::shared_ptr<WebViewWorld> world, Rect frame)
{
    // A null world gets a fresh one; registration happens after make_shared, since the view must
    // already be shared for weak_from_this to work.
    if (!world)
        world = WebViewWorld::create();
    auto view = std::make_shared<WebViewDouble>(world, frame);
    world->registerView(view);
    return view;
}

void WebViewDouble::loadRequest(const net::URLRequest& request)
{
    HistoryItem item { request, std::nullopt, false };
    // A request with no main document URL is given its own URL.
    if (!item.request.mainDocumentURL())
        item.request.setMainDocumentURL(item.request.url());
    queueNavigation(std::move(item), WebViewNavigationType::Other, true);
}

void WebViewDouble::loadHTMLString_baseURL(const std::string& html, const std::optional<net::URL>& baseURL)
{
    // A missing or invalid base URL falls back to about:blank. The string is kept in the history
    // item, so start sends no request and pageFor treats it as the content.
    net::URL url = baseURL && baseURL->isValid() ? *baseURL : *net::URL::parse("about:blank");
    net::URLRequest request(url);
    request.setMainDocumentURL(url);
    queueNavigation(HistoryItem { std::move(request), html, false }, WebViewNavigationType::Other, true);
}

void WebViewDouble::stopLoading()
{
    // Queued navigations are dropped, so their posted decide steps find nothing; the running load
    // ends with URLErrorCancelled.
    m_queued.clear();
    cancelLoad();
}

void WebViewDouble::reload()
{
    if (!m_document)
        return;
    // A document that came from a form post reloads as FormResubmitted; commit then replaces the
    // current history entry instead of adding one.
    auto type = m_document->item.fromForm ? WebViewNavigationType::FormResubmitted : WebViewNavigationType::Reload;
    queueNavigation(m_document->item, type, true);
}

bool WebViewDouble::isLoading() const
{
    // Also true between queueing and decide, before any Load exists.
    return !m_queued.empty() || m_load.has_value();
}

std::optional<net::URLRequest> WebViewDouble::request() const
{
    if (!m_document)
        return std::nullopt;
    return m_document->item.request;
}

std::string WebViewDouble::stringByEvaluatingJavaScriptFromString(const std::string& script)
{
    // The script is recorded even when there is no document to run it in.
    m_evaluatedScripts.push_back(script);
    if (!m_document)
        return {};
    // A busy page holds the caller for up to kScriptTimeout per call: with a timeout of 10, busy 2
    // adds 2 seconds and runs the script, while busy 15 adds 10 and answers an empty string
    // without running it.
    if (const double busy = m_document->page ? m_document->page->busy : 0; busy > 0) {
        m_heldSeconds += std::min(busy, kScriptTimeout);
        if (busy >= kScriptTimeout)
            return {};
    }
    return runScript(script).value.text();
}

void WebViewDouble::evaluateJavaScript_completionHandler(const std::string& script, ScriptCompletion completion)
{
    m_evaluatedScripts.push_back(script);
    // With no document, the completion still gets an empty string, on a later run-loop turn.
    if (!m_document) {
        post([completion = std::move(completion)](WebViewDouble&) {
            if (completion)
                completion({});
        });
        return;
    }
    const double busy = m_document->page ? m_document->page->busy : 0;
    // A page busy past the timeout answers an empty string after kScriptTimeout, without running
    // the script.
    const bool answers = busy < kScriptTimeout;
    auto answer = [document = m_documentNumber, script, answers, completion = std::move(completion)](WebViewDouble& self) {
        // If the document was replaced before the answer's turn, the completion is not called at
        // all.
        if (self.m_documentNumber != document || !self.m_document)
            return;
        const std::string text = answers ? self.runScript(script).value.text() : std::string();
        if (completion)
            completion(text);
    };
    if (busy <= 0) {
        post(std::move(answer));
        return;
    }
    // A busy page answers after min(busy, timeout), keyed by kScriptStep and the document number.
    std::weak_ptr<Responder> weak = weak_from_this();
    RunLoop::main()->performAfter(
        std::min(busy, kScriptTimeout), weak, kScriptStep, Value(std::int64_t(m_documentNumber)), [weak, answer = std::move(answer)] {
            if (auto self = weak.lock())
                answer(static_cast<WebViewDouble&>(*self));
        });
}

ScriptReply WebViewDouble::runScript(const std::string& script)
{
    // Requires a document. The call carries only earlier scripts, because this one is appended
    // after evaluation.
    ScriptCall call { script, m_document->item.request.url().absoluteString(), m_document->html,
        Size { bounds().width(), bounds().height() }, m_document->scripts };
    ScriptReply reply = m_world->evaluate(call, m_document->page ? &*m_document->page : nullptr);
    m_document->scripts.push_back(script);
    if (reply.navigation)
        queuePageNavigation(*reply.navigation);
    for (auto& message : reply.messages) {
        // Each message becomes its own delegate event, recorded in the journal before the delegate
        // sees it.
        postEvent([message](WebView& view, WebViewDelegate& delegate) {
            auto& self = static_cast<WebViewDouble&>(view);
            DelegateCall call;
            call.view = &self;
            call.kind = DelegateCall::Kind::Message;
            call.message = message;
            self.m_world->record(std::move(call));
            delegate.webView_didReceiveScriptMessage(view, message);
        });
    }
    return reply;
}

std::shared_ptr<Image> WebViewDouble::snapshot() const
{
    // The size is the bounds rounded up; an empty or negative size gives no image.
    const int width = int(std::ceil(bounds().width()));
    const int height = int(std::ceil(bounds().height()));
    if (width <= 0 || height <= 0)
        return nullptr;
    Color color = Color::white();
    if (m_document && m_document->page && m_document->page->paint)
        color = *m_document->page->paint;
    else if (auto background = backgroundColor())
        color = *background;
    auto channel = [&](double value) { return std::uint32_t(std::lround(std::clamp(value, 0.0, 1.0) * color.alpha() * 255)); };
    // Premultiplied ARGB: red 1 at alpha 0.5 gives an alpha byte of lround(127.5) = 128 and a red
    // byte of lround(1 × 0.5 × 255) = 128.
    const std::uint32_t pixel = std::uint32_t(std::lround(std::clamp(color.alpha(), 0.0, 1.0) * 255)) << 24 | channel(color.red()) << 16
        | channel(color.green()) << 8 | channel(color.blue());
    std::vector<std::uint8_t> argb(std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t offset = 0; offset < argb.size(); offset += 4)
        std::memcpy(argb.data() + offset, &pixel, 4);
    auto bitmap = BitmapImage::fromARGB32(width, height, PixelFormat {}, std::move(argb));
    return bitmap ? Image::withBitmap(std::move(bitmap)) : nullptr;
}

bool WebViewDouble::clickLink(const std::string& url)
{
    if (!m_document)
        return false;
    // Resolved against the document, as LinkClicked from a person.
    return queuePageNavigation(PageNavigation::to(url, WebViewNavigationType::LinkClicked), true);
}

bool WebViewDouble::submitForm(const std::string& url, const std::string& body)
{
    if (!m_document)
        return false;
    // The target is resolved against the document's URL.
    auto target = resolve(url);
    if (!target)
        return false;
    net::URLRequest request(*target);
    request.setHTTPMethod("POST");
    request.setHTTPBody(Data(body.begin(), body.end()));
    request.setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
    request.setMainDocumentURL(*target);
    // fromForm is true, so a later reload of this document is FormResubmitted.
    queueNavigation(HistoryItem { std::move(request), std::nullopt, true }, WebViewNavigationType::FormSubmitted, true);
    return true;
}

bool WebViewDouble::historyBack()
{
    if (!m_document || m_historyIndex <= 0)
        return false;
    // Not from a person; historyTarget lets commit move the index instead of adding an entry.
    queueNavigation(m_history[m_historyIndex - 1], WebViewNavigationType::BackForward, false, m_historyIndex - 1);
    return true;
}

bool WebViewDouble::historyForward()
{
    if (!m_document || m_historyIndex + 1 >= int(m_history.size()))
        return false;
    queueNavigation(m_history[m_historyIndex + 1], WebViewNavigationType::BackForward, false, m_historyIndex + 1);
    return true;
}

bool WebViewDouble::pageNavigates(const std::string& url)
{
    if (!m_document)
        return false;
    // Acts as the page navigating itself: not from a person, with PageNavigation's default type.
    return queuePageNavigation(PageNavigation::to(url));
}

std::vector<std::string> WebViewDouble::requestURLs() const
{
    std::vector<std::string> urls;
    urls.reserve(m_requests.size());
    for (const auto& request : m_requests)
        urls.push_back(request.url().absoluteString());
    return urls;
}

std::vector<std::string> WebViewDouble::delegateCalls() const
{
    std::vector<std::string> texts;
    // The journal is shared by all views in the world; only this view's calls are kept.
    for (const auto& call : m_world->journal()) {
        if (call.view == this)
            texts.push_back(call.text());
    }
    return texts;
}

std::vector<std::string> WebViewDouble::backForwardList() const
{
    std::vector<std::string> urls;
    urls.reserve(m_history.size());
    for (const auto& item : m_history)
        urls.push_back(item.request.url().absoluteString());
    return urls;
}

std::string WebViewDouble::documentHTML() const
{
    return m_document ? m_document->html : std::string();
}

void WebViewDouble::queueNavigation(HistoryItem item, WebViewNavigationType type, bool fromPerson, int historyTarget)
{
    // Navigations, loads and frames all draw ids from m_nextId, so no two share one.
    Navigation navigation { m_nextId++, std::move(item), type, historyTarget, fromPerson };
    const auto id = navigation.id;
    m_queued.push_back(std::move(navigation));
    // decide finds the navigation by id, so one removed by stopLoading before its turn does
    // nothing.
    post([id](WebViewDouble& self) { self.decide(id); });
}

bool WebViewDouble::queuePageNavigation(const PageNavigation& navigation, bool fromPerson)
{
    // Back and Forward go through history; only Load kinds are resolved here.
    switch (navigation.kind) {
    case PageNavigation::Kind::Back:
        return historyBack();
    case PageNavigation::Kind::Forward:
        return historyForward();
    case PageNavigation::Kind::Load:
        break;
    }
    auto target = resolve(navigation.url);
    if (!target)
        return false; // A page cannot navigate to what is not a URL.
    net::URLRequest request(*target);
    request.setMainDocumentURL(*target);
    const bool fromForm = navigation.type == WebViewNavigationType::FormSubmitted;
    queueNavigation(HistoryItem { std::move(request), std::nullopt, fromForm }, navigation.type, fromPerson);
    return true;
}

void WebViewDouble::decide(std::uint64_t navigationId)
{
    auto it = std::find_if(m_queued.begin(), m_queued.end(), [&](const Navigation& n) { return n.id == navigationId; });
    if (it == m_queued.end())
        return; // Stopped before its turn came.
    Navigation navigation = std::move(*it);
    m_queued.erase(it);

    // A refused navigation ends here with no load callbacks.
    if (!ask(navigation.item.request, navigation.type, navigation.fromPerson))
        return;

    // A move to a fragment of the document on show scrolls; nothing loads.
    const auto& url = navigation.item.request.url();
    const bool inPage = m_document && !navigation.item.html && url.fragment()
        && (navigation.type == WebViewNavigationType::LinkClicked || navigation.type == WebViewNavigationType::Other)
        && navigation.item.request.httpMethod() == "GET"
        && withoutFragment(url.absoluteString()) == withoutFragment(m_document->item.request.url().absoluteString());
    if (inPage) {
        m_document->item = navigation.item;
        // Entries forward of the current one are dropped before the new one is added.
        m_history.resize(std::size_t(m_historyIndex) + 1);
        m_history.push_back(navigation.item);
        m_historyIndex = int(m_history.size()) - 1;
        return;
    }
    start(std::move(navigation));
}

void WebViewDouble::start(Navigation navigation)
{
    // The previous load reports Cancelled before this one's DidStart.
    cancelLoad();
    Load load;
    load.id = m_nextId++;
    load.current = navigation.item.request;
    load.navigation = std::move(navigation);
    m_load = std::move(load);
    // A string load sends no request, so it never shows in requestURLs.
    if (!m_load->navigation.item.html)
        sendRequest(m_load->current);
    deliver(DelegateCall::Kind::DidStart, m_load->current.url().absoluteString());
    scheduleResponse();
}

void WebViewDouble::scheduleResponse()
{
    // The page is looked up here only to choose the delay; respond looks it up again.
    const Page page = pageFor(m_load->current, m_load->navigation.item.html.has_value());
    const double timeout = timeoutOf(m_load->current);
    const auto loadId = m_load->id;
    // With a 60-second timeout, latency 3 responds after 3 seconds, while latency 60 or a page
    // that never responds fails TimedOut after 60.
    if (page.neverResponds || page.latency >= timeout) {
        // The id check makes a timer left from an ended load do nothing.
        after(timeout, loadId, [loadId](WebViewDouble& self) {
            if (self.m_load && self.m_load->id == loadId)
                self.failLoad(net::URLErrorTimedOut);
        });
        return;
    }
    after(page.latency, loadId, [loadId](WebViewDouble& self) { self.respond(loadId); });
}

void WebViewDouble::respond(std::uint64_t loadId)
{
    if (!m_load || m_load->id != loadId)
        return;
    const bool isHTMLString = m_load->navigation.item.html.has_value();
    Page page = pageFor(m_load->current, isHTMLString);

    // Cookies are stored for each successful response, redirects included, before they are
    // followed.
    if (!isHTMLString && !page.failure)
        storeCookies(page, m_load->current);
    if (page.redirectTo && !isHTMLString) {
        auto target = net::URL::parse(*page.redirectTo, m_load->current.url());
        // An unparseable target, or the 21st redirect of one load, fails the load.
        if (!target || ++m_load->redirects > kMaximumRedirects) {
            failLoad(net::URLErrorHTTPTooManyRedirects);
            return;
        }
        net::URLRequest redirected = m_load->current;
        redirected.setURL(*target);
        redirected.setMainDocumentURL(*target);
        // The redirect inherits whether the load came from a person.
        if (!ask(redirected, WebViewNavigationType::Other, m_load->navigation.fromPerson)) {
            // No DidFail is delivered; the timers keyed to this load's id then do nothing.
            m_load.reset(); // Refused: the load ends here, quietly.
            return;
        }
        // ask runs the delegate synchronously, and a stop from inside it resets m_load.
        if (!m_load || m_load->id != loadId)
            return; // The delegate started something else meanwhile.
        m_load->current = redirected;
        sendRequest(redirected);
        scheduleResponse();
        return;
    }
    if (page.failure) {
        failLoad(page.failure);
        return;
    }
    if (!canShow(page.mimeType)) {
        failLoad(WebKitErrorFrameLoadInterrupted);
        return;
    }
    // A string load shows its own HTML; others show the page's.
    commit(page, isHTMLString ? *m_load->navigation.item.html : page.html);
    startFrames(page);
    // With no frames, the main frame finishes here at once.
    finishMainFrameIfDone();
}

void WebViewDouble::commit(const Page& page, std::string html)
{
    Navigation& navigation = m_load->navigation;
    HistoryItem item = navigation.item;
    // The entry records the final request, after any redirects.
    item.request = m_load->current;
    m_load->committed = true;
    m_load->whenLoaded = page.navigatesWhenLoaded;

    switch (navigation.type) {
    case WebViewNavigationType::BackForward:
        // A valid history target moves the index; an invalid one falls through to appending.
        if (navigation.historyTarget >= 0 && navigation.historyTarget < int(m_history.size())) {
            m_historyIndex = navigation.historyTarget;
            break;
        }
        [[fallthrough]];
    case WebViewNavigationType::Reload:
    case WebViewNavigationType::FormResubmitted:
        // Reload and resubmission replace the current entry when there is one; otherwise they
        // append.
        if (navigation.type != WebViewNavigationType::BackForward && m_historyIndex >= 0) {
            m_history[std::size_t(m_historyIndex)] = item;
            break;
        }
        [[fallthrough]];
    default:
        // Appending drops forward entries: [A, B, C] at index 0, then loading D, gives [A, D] at
        // index 1.
        m_history.resize(std::size_t(m_historyIndex) + 1);
        m_history.push_back(item);
        m_historyIndex = int(m_history.size()) - 1;
        break;
    }
    // The document scripts run first, before anything is evaluated in the document.
    m_document = Document { std::move(item), std::move(html), page, documentScripts() };
    // Pending asynchronous answers keyed to the old number are dropped.
    ++m_documentNumber;
}

void WebViewDouble::startFrames(const Page& page)
{
    const auto loadId = m_load->id;
    const net::URL documentURL = m_document->item.request.url();
    for (const auto& frameText : page.frames) {
        // Frame URLs resolve against the document; unparseable or refused ones are skipped without
        // callbacks.
        auto frameURL = net::URL::parse(frameText, documentURL);
        if (!frameURL)
            continue;
        net::URLRequest request(*frameURL);
        request.setMainDocumentURL(documentURL);
        if (!ask(request, WebViewNavigationType::Other, false))
            continue;
        if (!m_load || m_load->id != loadId)
            return; // The delegate stopped the page or started another one.
        const auto frameId = m_nextId++;
        m_load->frames.push_back(frameId);
        sendRequest(request);
        deliver(DelegateCall::Kind::DidStart, frameURL->absoluteString());

        // Each frame's outcome is fixed now: its failure code, FrameLoadInterrupted for a type it
        // cannot show, or TimedOut after the request's timeout when too slow.
        const Page framePage = pageFor(request, false);
        long code = framePage.failure;
        if (!code && !canShow(framePage.mimeType))
            code = WebKitErrorFrameLoadInterrupted;
        double delay = framePage.latency;
        if (framePage.neverResponds || delay >= timeoutOf(request)) {
            delay = timeoutOf(request);
            code = net::URLErrorTimedOut;
        }
        after(delay, loadId, [loadId, frameId, code, request, framePage](WebViewDouble& self) {
            // Cookies are stored only for a successful frame of the load still running.
            if (!code && self.m_load && self.m_load->id == loadId)
                storeCookies(framePage, request);
            self.frameEnded(loadId, frameId, code, request.url().absoluteString());
        });
    }
}

void WebViewDouble::frameEnded(std::uint64_t loadId, std::uint64_t frameId, long code, const std::string& url)
{
    // Frames of an ended load, or already ended, are ignored.
    if (!m_load || m_load->id != loadId)
        return;
    auto& frames = m_load->frames;
    auto it = std::find(frames.begin(), frames.end(), frameId);
    if (it == frames.end())
        return;
    frames.erase(it);
    if (code)
        deliver(DelegateCall::Kind::DidFail, url, code);
    else
        deliver(DelegateCall::Kind::DidFinish, url);
    // The last frame to end completes the main frame.
    finishMainFrameIfDone();
}

void WebViewDouble::finishMainFrameIfDone()
{
    // Waits for the commit and for every frame to end.
    if (!m_load || !m_load->committed || !m_load->frames.empty())
        return;
    auto whenLoaded = m_load->whenLoaded;
    m_load.reset();
    deliver(DelegateCall::Kind::DidFinish, m_document->item.request.url().absoluteString());
    // The page's on-load navigation is queued after DidFinish, as not from a person.
    if (whenLoaded)
        queuePageNavigation(*whenLoaded);
}

void WebViewDouble::failLoad(long code)
{
    // Requires a load; the URL reported is the current one, after redirects.
    std::string url = m_load->current.url().absoluteString();
    // Only the delayed calls keyed to this load's id are cancelled.
    RunLoop::main()->cancelPrevious(timerKey(), kLoadStep, Value(std::int64_t(m_load->id)));
    m_load.reset();
    deliver(DelegateCall::Kind::DidFail, url, code);
}

void WebViewDouble::cancelLoad()
{
    if (m_load)
        failLoad(net::URLErrorCancelled);
}

Page WebViewDouble::pageFor(const net::URLRequest& request, bool isHTMLString) const
{
    const std::string& url = request.url().absoluteString();
    const Page* scripted = m_world->findPage(url);
    // A string load always responds at once as text/html: failure, delay and redirect from any
    // page described for the base URL are cleared, but its scripts, frames and look are kept.
    if (isHTMLString) {
        // The string is the content; a page described for the base URL lends its scripts,
        // frames and look.
        Page page = scripted ? *scripted : Page {};
        page.failure = 0;
        page.neverResponds = false;
        page.latency = 0;
        page.redirectTo.reset();
        page.mimeType = "text/html";
        return page;
    }
    if (scripted)
        return *scripted;
    return builtInPage(*m_world, request.url());
}

bool WebViewDouble::ask(const net::URLRequest& request, WebViewNavigationType type, bool fromPerson)
{
    // Steps run with a strong reference to the view (post), so the delegate may let go
    // of it while it decides.
    if (!delegate())
        return true;
    // With no delegate, everything is allowed and nothing is recorded.
    const bool allowed = askShouldStart(request, type, fromPerson);
    DelegateCall call;
    call.view = this;
    call.kind = DelegateCall::Kind::ShouldStart;
    call.url = request.url().absoluteString();
    call.type = type;
    call.allowed = allowed;
    m_world->record(std::move(call));
    return allowed;
}

void WebViewDouble::post(std::function<void(WebViewDouble&)> step)
{
    // A view destroyed before its turn skips the step; a live one is held strongly while the step
    // runs.
    RunLoop::main()->post([weak = weak_from_this(), step = std::move(step)] {
        if (auto self = weak.lock())
            step(static_cast<WebViewDouble&>(*self));
    });
}

void WebViewDouble::after(double seconds, std::uint64_t loadId, std::function<void(WebViewDouble&)> step)
{
    // A zero or negative delay runs on the next posted turn.
    if (seconds <= 0) {
        post(std::move(step));
        return;
    }
    std::weak_ptr<Responder> weak = weak_from_this();
    // Keyed by kLoadStep and the load id, so failLoad can cancel it.
    RunLoop::main()->performAfter(seconds, weak, kLoadStep, Value(std::int64_t(loadId)), [weak, step = std::move(step)] {
        if (auto self = weak.lock())
            step(static_cast<WebViewDouble&>(*self));
    });
}

void WebViewDouble::deliver(DelegateCall::Kind kind, const std::string& url, long errorCode)
{
    // The call is recorded when the event runs, not when it is queued.
    postEvent([kind, url, errorCode](WebView& view, WebViewDelegate& delegate) {
        auto& self = static_cast<WebViewDouble&>(view);
        DelegateCall call;
        call.view = &self;
        call.kind = kind;
        call.url = url;
        call.errorCode = errorCode;
        self.m_world->record(call);
        switch (kind) {
        case DelegateCall::Kind::DidStart:
            delegate.webViewDidStartLoad(view);
            break;
        case DelegateCall::Kind::DidFinish:
            delegate.webViewDidFinishLoad(view);
            break;
        case DelegateCall::Kind::DidFail:
            delegate.webView_didFailLoadWithError(view, WebView::loadError(errorCode, url));
            break;
        // These kinds are never delivered through here.
        case DelegateCall::Kind::ShouldStart:
        case DelegateCall::Kind::Message:
            break;
        }
    });
}

void WebViewDouble::storeCookies(const Page& page, const net::URLRequest& request)
{
    // Stores only when there are Set-Cookie fields, the request handles cookies and the URL is
    // http or https.
    if (page.setCookies.empty() || !request.httpShouldHandleCookies() || !request.url().isHTTPFamily())
        return;
    net::HTTPHeaders headers;
    for (const auto& field : page.setCookies)
        headers.add("Set-Cookie", field);
    net::CookieJar::shared().storeResponseCookies(headers, request.url());
}

// Takes a copy, so the caller's request gets no added headers.
void WebViewDouble::sendRequest(net::URLRequest request)
{
    request.setValueForHTTPHeaderField(WebView::userAgent(), "User-Agent");
    // The Cookie header comes from the shared jar, and is left out when the jar has none for the
    // URL.
    if (request.httpShouldHandleCookies() && request.url().isHTTPFamily()) {
        auto cookies = net::CookieJar::requestHeaderValue(net::CookieJar::shared().cookiesForURL(request.url()));
        if (!cookies.empty())
            request.setValueForHTTPHeaderField(cookies, "Cookie");
    }
    m_requests.push_back(std::move(request));
}

const void* WebViewDouble::timerKey() const
{
    // The run loop keys delayed calls by the object their weak target points to.
    return static_cast<const Responder*>(this);
}

std::optional<net::URL> WebViewDouble::resolve(const std::string& url) const
{
    // Relative URLs need a document; without one, only absolute URLs parse.
    if (m_document)
        return net::URL::parse(url, m_document->item.request.url());
    return net::URL::parse(url);
}

double WebViewDouble::timeoutOf(const net::URLRequest& request) const
{
    // A zero or negative timeout falls back to the default.
    return request.timeoutInterval() > 0 ? request.timeoutInterval() : net::kDefaultRequestTimeout;
}

}
