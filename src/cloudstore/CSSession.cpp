#include "cloudstore/CSSession.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"

namespace {
std::shared_ptr<CSSession>& sharedSlot()
{
    static std::shared_ptr<CSSession> session;
    return session;
}
}

std::shared_ptr<CSSession> CSSession::initWithAppKey_appSecret_root(std::string appKey, std::string appSecret, std::string root)
{
    auto session = std::make_shared<CSSession>();
    session->m_appKey = std::move(appKey);
    session->m_appSecret = std::move(appSecret);
    session->m_root = std::move(root);
    // FIXME: saved tokens are loaded here once the credential store lands.
    return session;
}

void CSSession::setSharedSession(std::shared_ptr<CSSession> session)
{
    sharedSlot() = std::move(session);
}

std::shared_ptr<CSSession> CSSession::sharedSession()
{
    return sharedSlot();
}

bool CSSession::handleOpenURL(const std::string& url)
{
    auto parsed = platform::net::URL::parse(url);
    if (!parsed || m_appKey.empty())
        return false;
    if (platform::text::toLower(parsed->scheme()) != platform::text::toLower(returnURLScheme()))
        return false;
    if (!m_linkPending) {
        // Only a link this process started may complete: a return that arrives on its own
        // could carry anyone's token.
        platform::log("CloudStore: ignoring a return that no link of this process started.");
        return true;
    }
    // FIXME: the token exchange of a pending link lands with the cloud store client.
    return true;
}
