#include "analytics/AnalyticsSession.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"

#include <algorithm>

namespace {
std::unique_ptr<AnalyticsSession>& sharedSlot()
{
    static std::unique_ptr<AnalyticsSession> session;
    return session;
}
}

AnalyticsSession& AnalyticsSession::sharedAnalyticsSession()
{
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<AnalyticsSession>();
    return *slot;
}

void AnalyticsSession::resetSharedAnalyticsSession()
{
    sharedSlot() = std::make_unique<AnalyticsSession>();
}

bool AnalyticsSession::isValidApplicationKey(const std::string& key)
{
    return !key.empty() && std::all_of(key.begin(), key.end(), [](unsigned char c) {
        return c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

void AnalyticsSession::startSession(const std::string& applicationKey)
{
    if (!isValidApplicationKey(applicationKey)) {
        platform::log("Analytics: the application key is not valid; no session started.");
        return;
    }
    m_started = true;
    if (!m_open)
        openNewSession();
    upload();
}

void AnalyticsSession::openNewSession()
{
    m_open = true;
    ++m_sessionCount;
    m_queue.push_back("session");
}

void AnalyticsSession::resume()
{
    if (!m_started || m_open)
        return;
    double closedFor = platform::Clock::current().now() - m_closedAt;
    if (closedFor <= m_backgroundSessionTimeout) {
        // The same session goes on.
        m_open = true;
        return;
    }
    openNewSession();
}

void AnalyticsSession::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_closedAt = platform::Clock::current().now();
    m_queue.push_back("close");
}

void AnalyticsSession::upload()
{
    if (!m_started)
        return;
    // FIXME: no uploader yet; the records stay queued for the one that will take them.
    ++m_uploadCount;
}

void AnalyticsSession::tagEvent(const std::string& eventName)
{
    if (m_open)
        m_queue.push_back("event:" + eventName);
}
