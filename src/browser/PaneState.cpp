#include "browser/PaneState.h"

#include "platform/net/URL.h"

void PaneState::prepareForLoad(const std::string& address)
{
    m_currentURL = address;
    prepareForLoad();
}

void PaneState::prepareForLoad()
{
    m_webViewLoads = 0;
    m_DOMloaded = false;
    m_lastRequest.reset();
}

void PaneState::acceptPage(const platform::net::URLRequest& request)
{
    m_lastRequest = request;
    m_testedDOM = false;
    m_webViewLoads = 0;
    detectedRSS = false;
    m_events.loadStarted(m_number, request.url().absoluteString());
}

void PaneState::finishedLoading()
{
    m_events.loadFinished(m_number);
}

void PaneState::loadFailed(long code)
{
    m_webViewLoads = 0;
    m_events.loadFailed(m_number, code);
}

void PaneState::markDOMLoaded()
{
    m_DOMloaded = true;
    m_events.pageReady(m_number);
}
