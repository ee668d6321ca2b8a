/*
 * Holds the scripted web that headless views read: pages kept by URL without its fragment or by
 * "*" pattern, script answers looked up from the page outward to the world and then to built-in
 * answers, a journal of delegate calls, and the views made for the world. Pages by URL live in a
 * map and pattern pages in a list, so a Page& handed back by page() or pagesMatching() stays valid
 * while more are added. install() puts a factory for this world's doubles into WebView and returns
 * a guard that restores the previous factory.
 */
#include "platform/headless/WebViewWorld.h"

#include "platform/headless/WebViewDouble.h"
#include "platform/net/URL.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace platform::headless {

namespace {

std::string urlWithoutFragment(const std::string& url)
{
    auto hash = url.find('#');
    return hash == std::string::npos ? url : url.substr(0, hash);
}

// The text of the document's first <title> element, trimmed; "" when it has none.
std::string titleOf(const std::string& html)
{
    // The search runs on a lowercased copy of the same length, so the offsets found there cut the
    // title out of the original with its case kept: "<TITLE> Hi </title>" gives "Hi".
    std::string lower = html;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    auto open = lower.find("<title");
    if (open == std::string::npos)
        return {};
    auto start = lower.find('>', open);
    if (start == std::string::npos)
        return {};
    auto end = lower.find("</title", start);
    if (end == std::string::npos)
        return {};
    std::string title = html.substr(start + 1, end - start - 1);
    auto first = title.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    auto last = title.find_last_not_of(" \t\r\n");
    return title.substr(first, last - first + 1);
}

// What any document answers without being scripted: its title, its markup, its location
// and the geometry of its window.
std::optional<ScriptReply> builtInAnswer(const ScriptCall& call)
{
    std::string script = call.script;
    // Trailing semicolons and spaces are stripped only for the built-in answers, so
    // "document.title; " meets one, while scripted answers are still matched on the exact text.
    while (!script.empty() && (script.back() == ';' || script.back() == ' '))
        script.pop_back();
    if (script == "document.title")
        return ScriptReply(titleOf(call.html));
    if (script == "document.documentElement.outerHTML")
        return ScriptReply(call.html);
    if (script == "location.href" || script == "window.location.href" || script == "document.URL")
        return ScriptReply(call.documentURL);
    if (script == "location.hostname" || script == "window.location.hostname") {
        auto url = net::URL::parse(call.documentURL);
        return ScriptReply(url ? url->host() : std::string());
    }
    if (script == "window.innerWidth")
        return ScriptReply(ScriptValue::fromNumber(std::trunc(call.viewSize.width)));
    if (script == "window.innerHeight")
        return ScriptReply(ScriptValue::fromNumber(std::trunc(call.viewSize.height)));
    if (script == "window.pageXOffset" || script == "window.pageYOffset")
        return ScriptReply(ScriptValue::fromNumber(0));
    return std::nullopt;
}

}

bool ScriptCall::defines(std::string_view fragment) const
{
    // A plain substring test over every earlier script, so any script that merely mentions the
    // fragment counts.
    return std::any_of(earlierScripts.begin(), earlierScripts.end(),
        [&](const std::string& script) { return script.find(fragment) != std::string::npos; });
}

Page& Page::answer(std::string script, ScriptReply reply)
{
    // The fixed reply is copied into the answer and returned unchanged on every call; answering
    // the same script text again replaces the earlier answer.
    scripts[std::move(script)] = [reply = std::move(reply)](const ScriptCall&) { return reply; };
    return *this;
}

Page& Page::answer(std::string script, ScriptAnswer answer)
{
    scripts[std::move(script)] = std::move(answer);
    return *this;
}

std::string DelegateCall::text() const
{
    switch (kind) {
    case Kind::ShouldStart:
        return "ask " + std::to_string(int(type)) + " " + url + (allowed ? " yes" : " no");
    case Kind::DidStart:
        return "start " + url;
    case Kind::DidFinish:
        return "finish " + url;
    case Kind::DidFail:
        return "fail " + std::to_string(errorCode) + " " + url;
    case Kind::Message:
        return "message " + message;
    }
    return {};
}

bool matchesPattern(std::string_view pattern, std::string_view text)
{
    // Greedy matching with backtracking to the last "*".
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    // When a character fails after a "*", matching goes back to the character after that "*" and
    // lets the star take one more text character: "a*c" against "abbc" retries at the first "b",
    // then the second, then matches "c".
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

Page& WebViewWorld::page(const std::string& url)
{
    return m_pages[urlWithoutFragment(url)];
}

Page& WebViewWorld::pagesMatching(const std::string& pattern)
{
    // Each call adds a new entry, even for a pattern given before; findPage tries the newest
    // first.
    m_patterns.emplace_back(pattern, Page {});
    return m_patterns.back().second;
}

void WebViewWorld::answer(std::string script, ScriptReply reply)
{
    m_answers[std::move(script)] = [reply = std::move(reply)](const ScriptCall&) { return reply; };
}

void WebViewWorld::answer(std::string script, ScriptAnswer answer)
{
    m_answers[std::move(script)] = std::move(answer);
}

void WebViewWorld::addScriptHandler(ScriptHandler handler)
{
    m_handlers.push_back(std::move(handler));
}

const Page* WebViewWorld::findPage(const std::string& url) const
{
    std::string key = urlWithoutFragment(url);
    if (auto it = m_pages.find(key); it != m_pages.end())
        return &it->second;
    // A page of its own wins over every pattern; among patterns the list is walked from its back,
    // so the latest matching one wins.
    for (auto it = m_patterns.rbegin(); it != m_patterns.rend(); ++it) {
        if (matchesPattern(it->first, key))
            return &it->second;
    }
    return nullptr;
}

ScriptReply WebViewWorld::evaluate(const ScriptCall& call, const Page* page) const
{
    // Lookup order: the page's exact answers, its handler, the world's exact answers, the world's
    // handlers in the order added, then the built-in answers; a handler giving nothing passes the
    // call on, and an unanswered script gets a default reply.
    if (page) {
        if (auto it = page->scripts.find(call.script); it != page->scripts.end())
            return it->second(call);
        if (page->scriptHandler) {
            if (auto reply = page->scriptHandler(call))
                return *reply;
        }
    }
    if (auto it = m_answers.find(call.script); it != m_answers.end())
        return it->second(call);
    for (const auto& handler : m_handlers) {
        if (auto reply = handler(call))
            return *reply;
    }
    if (auto reply = builtInAnswer(call))
        return *reply;
    return ScriptReply {};
}

std::vector<std::string> WebViewWorld::journalTexts() const
{
    std::vector<std::string> texts;
    texts.reserve(m_journal.size());
    for (const auto& call : m_journal)
        texts.push_back(call.text());
    return texts;
}

void WebViewWorld::registerView(const std::shared_ptr<WebViewDouble>& view)
{
    // Views that have gone away are pruned on each registration, so dead entries do not pile up.
    std::erase_if(m_views, [](const auto& weak) { return weak.expired(); });
    m_views.push_back(view);
}

std::vector<std::shared_ptr<WebViewDouble>> WebViewWorld::views() const
{
    std::vector<std::shared_ptr<WebViewDouble>> alive;
    for (const auto& weak : m_views) {
        if (auto view = weak.lock())
            alive.push_back(std::move(view));
    }
    return alive;
}

std::shared_ptr<WebViewDouble> WebViewWorld::lastView() const
{
    auto alive = views();
    return alive.empty() ? nullptr : alive.back();
}

std::unique_ptr<WebViewWorld::Installation> WebViewWorld::install()
{
    // The factory holds the world only weakly, so installing does not keep it alive; once the
    // world is gone the factory returns null.
    std::weak_ptr<WebViewWorld> weakWorld = weak_from_this();
    auto previous = WebView::setFactory([weakWorld](Rect frame) -> std::shared_ptr<WebView> {
        auto world = weakWorld.lock();
        if (!world)
            return nullptr;
        return WebViewDouble::create(world, frame);
    });
    return std::make_unique<Installation>(std::move(previous));
}

}
