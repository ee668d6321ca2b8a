/*
 * Carries out the pane's state changes, most of them telling observers through m_events with the
 * pane number. A load request resets the load counter, the document readiness and the accepted
 * request. Navigation moves between history steps, reloads and a new page. Page-detection flags
 * are set or cleared as examination starts and ends.
 */
#include "browser/PaneState.h"

#include "platform/net/URL.h"

void PaneState::prepareForLoad(const std::string& address)
{
    // The address is set first because the shared reset that follows never touches m_currentURL.
    m_currentURL = address;
    prepareForLoad();
}

void PaneState::prepareForLoad()
{
    m_webViewLoads = 0;
    m_DOMloaded = false;
    m_lastRequest.reset();
}

void PaneState::loadAsked(const std::optional<std::string>& address)
{
    // Detection is cleared before anything else so the coming page is examined afresh; observers
    // hear an absent address as an empty string.
    forgetPageDetection();
    if (address)
        prepareForLoad(*address);
    else
        prepareForLoad();
    m_events.loadAsked(m_number, address.value_or(std::string()));
}

void PaneState::acceptPage(const platform::net::URLRequest& request)
{
    m_lastRequest = request;
    // The poll and feed flags are cleared for the new page, but m_DOMloaded keeps whatever
    // prepareForLoad last left.
    m_testedDOM = false;
    m_webViewLoads = 0;
    m_detectedRSS = false;
    m_events.loadStarted(m_number, request.url().absoluteString());
}

void PaneState::finishedLoading()
{
    m_events.loadFinished(m_number);
}

void PaneState::loadFailed(long code)
{
    // Only the counter is cleared; the accepted request and the document state stay as they were.
    m_webViewLoads = 0;
    m_events.loadFailed(m_number, code);
}

void PaneState::markDOMLoaded()
{
    m_DOMloaded = true;
    m_events.pageReady(m_number);
}

void PaneState::startGoingThroughHistory(bool forward)
{
    m_navigation = forward ? PaneNavigation::GoingForward : PaneNavigation::GoingBack;
}

void PaneState::historyStepArrived()
{
    // Only a history step in progress ends here; Reloading is kept until reloadEnded.
    if (m_navigation == PaneNavigation::GoingBack || m_navigation == PaneNavigation::GoingForward)
        m_navigation = PaneNavigation::NewPage;
}

void PaneState::reloadEnded()
{
    if (m_navigation == PaneNavigation::Reloading)
        m_navigation = PaneNavigation::NewPage;
}

void PaneState::forgetPageDetection()
{
    m_detectedLang = false;
    m_detectedRSS = false;
    m_detectedArticle = false;
}

void PaneState::skipFeedAndArticleDetection()
{
    m_detectedRSS = true;
    m_detectedArticle = true;
}

void PaneState::feedDetected(bool found)
{
    // A false result leaves an earlier true in place, so startFeedDetection must clear m_isRSSable
    // before detection runs.
    if (found)
        m_isRSSable = true;
    m_detectedRSS = true;
}

void PaneState::articleDetected(bool readable)
{
    // As with feeds, only true is written, so startArticleDetection is what clears m_isReadable.
    if (readable)
        m_isReadable = true;
    m_detectedArticle = true;
}
