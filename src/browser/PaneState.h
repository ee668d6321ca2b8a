#pragma once

#include "browser/PaneEvents.h"
#include "browser/PaneHistory.h"
#include "browser/PaneViews.h"

#include "platform/graphics/Geometry.h"
#include "platform/net/URLRequest.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

// How a pane's next page was asked for.
enum class PaneNavigation {
    NewPage,
    GoingBack,
    GoingForward,
    Reloading,
};

// One web pane's state; panes are numbered 1, 2 and 3 (3 is the document's side).
// Owner: browser/WebPanes. The pane keeps its own load bookkeeping (the address, the load
// counter, the accepted request, whether the document is ready), its history, how its
// next page was asked for and what page detection found; it changes them only through
// its operations and tells its observers what happens to it (PaneEvents.h). It owns its
// views (PaneViews.h) and lends them out read-only.
struct PaneState {
    explicit PaneState(int number) : m_number(number) { }
    PaneState(const PaneState&) = delete;
    PaneState& operator=(const PaneState&) = delete;

    int number() const { return m_number; }
    PaneEvents& events() { return m_events; }

    // The pane's views. The interface definition binds them by name while it loads; a
    // builder that makes the whole set at once hands it over.
    const PaneViews& views() const { return m_views; }
    PaneViews& outletsForBinding() { return m_views; }
    void attachViews(PaneViews views) { m_views = std::move(views); }
    // Panes 1 and 2 get a fresh web view each time they are reset: the old one goes first,
    // and if no new one can be made the pane is left without.
    void replaceWebView(std::shared_ptr<platform::WebView> webView) { m_views.webView = std::move(webView); }

    // Readies the pane for a new page: its address, no loads counted, no request accepted,
    // the document not ready. Without an address the pane keeps the one it has (a reload,
    // or a load whose address is known later).
    void prepareForLoad(const std::string& address);
    // A new page is asked for the pane (none: a blank page): what was found on the page
    // before is forgotten, the load starts afresh at the address, and observers hear of it.
    void loadAsked(const std::optional<std::string>& address);
    void prepareForLoad();

    // The address the pane's last load set.
    const std::string& currentURL() const { return m_currentURL; }
    void setCurrentURL(std::string address) { m_currentURL = std::move(address); }

    // The top-level request the pane took for its page; its frames and resources come
    // under the same address.
    const std::optional<platform::net::URLRequest>& lastRequest() const { return m_lastRequest; }
    // A new top-level page was admitted: its request, and its document is yet to be polled.
    void acceptPage(const platform::net::URLRequest& request);
    void forgetAcceptedRequest() { m_lastRequest.reset(); }

    // Loads started minus loads finished in the page on show.
    int webViewLoads() const { return m_webViewLoads; }
    void countLoadStarted() { m_webViewLoads += 1; }
    void countLoadFinished() { m_webViewLoads -= 1; }
    // The page on show has loaded, though frames of it may still come.
    void finishedLoading();
    void forgetLoads() { m_webViewLoads = 0; }
    void loadFailed(long code);

    // The page's document is ready; a pane readied for a load waits for it again.
    bool DOMloaded() const { return m_DOMloaded; }
    void markDOMLoaded();
    // The DOM-ready poller went into the page on show.
    bool testedDOM() const { return m_testedDOM; }
    void markDOMTested() { m_testedDOM = true; }

    // Names the pane's page on its title line.
    void titleChanged(const std::string& title) { m_events.titleChanged(m_number, title); }

    // The pages the pane went through and where it stands among them.
    const PaneHistory& history() const { return m_history; }
    PaneHistory& history() { return m_history; }
    int historyIdx() const { return m_history.index(); }

    // The pane's frame before the editor went full screen, to go back to.
    const platform::Rect& previousBrowserFrame() const { return m_previousBrowserFrame; }
    void setPreviousBrowserFrame(const platform::Rect& frame) { m_previousBrowserFrame = frame; }

    // How the page the pane goes to was asked for: a step back or forward through its
    // history, a reload, or anything else (a new page).
    PaneNavigation navigation() const { return m_navigation; }
    bool isGoingBack() const { return m_navigation == PaneNavigation::GoingBack; }
    bool isGoingForward() const { return m_navigation == PaneNavigation::GoingForward; }
    bool isReloading() const { return m_navigation == PaneNavigation::Reloading; }
    void startGoingThroughHistory(bool forward);
    void startReloading() { m_navigation = PaneNavigation::Reloading; }
    // The step back or forward arrived (or was answered without a load).
    void historyStepArrived();
    // The reload came to an end, by failing.
    void reloadEnded();

    // The pane shows the New Tab page, or was opened for it, until a page of its own comes.
    bool isLoadingTopPage() const { return m_isLoadingTopPage; }
    void startLoadingTopPage() { m_isLoadingTopPage = true; }
    void stopLoadingTopPage() { m_isLoadingTopPage = false; }

    // Page detection: whether the page was examined for its language, a feed and an
    // article, and what was found.
    bool detectedLang() const { return m_detectedLang; }
    bool detectedRSS() const { return m_detectedRSS; }
    bool detectedArticle() const { return m_detectedArticle; }
    bool isRSSable() const { return m_isRSSable; }
    bool isReadable() const { return m_isReadable; }
    // A new page is on its way: it is examined afresh.
    void forgetPageDetection();
    void markLanguageDetected() { m_detectedLang = true; }
    void forgetDetectedLanguage() { m_detectedLang = false; }
    // A page read in reader mode in pane 1 or 2 is looked at for neither.
    void skipFeedAndArticleDetection();
    void startFeedDetection() { m_isRSSable = false; }
    void feedDetected(bool found);
    // The page is not taken for one with a feed (the New Tab page).
    void forgetFeed() { m_isRSSable = false; }
    void startArticleDetection() { m_isReadable = false; }
    void articleDetected(bool readable);
    // The pane shows something read aloud and read in reader mode.
    void markReadable() { m_isReadable = true; }

private:
    int m_number;
    PaneEvents m_events;
    PaneViews m_views;
    std::string m_currentURL;
    std::optional<platform::net::URLRequest> m_lastRequest;
    bool m_DOMloaded { false };
    int m_webViewLoads { 0 };
    bool m_testedDOM { false };
    PaneHistory m_history;
    platform::Rect m_previousBrowserFrame;
    PaneNavigation m_navigation { PaneNavigation::NewPage };
    bool m_isLoadingTopPage { false };
    bool m_detectedRSS { false };
    bool m_detectedArticle { false };
    bool m_detectedLang { false };
    bool m_isRSSable { false };
    bool m_isReadable { false };
};
