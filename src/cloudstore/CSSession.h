#pragma once

// CSSession: the cloud store client's session, one shared per process. It is made from
// the application key, the application secret and the root ("sandbox"), and takes the
// service's return URLs on the scheme "cs-<application key>".
//
// A return is honoured only while a link that this process started is waiting for it; any
// other return on the scheme is taken (so it goes nowhere else) and ignored. NOTE: linking
// is not built yet, so no link is ever waiting and every return is ignored; no account
// ever becomes linked.
//
// Neither the key nor the secret is ever logged.

#include <memory>
#include <string>

class CSSession {
public:
    static std::shared_ptr<CSSession> initWithAppKey_appSecret_root(std::string appKey, std::string appSecret, std::string root);

    static void setSharedSession(std::shared_ptr<CSSession> session);
    static std::shared_ptr<CSSession> sharedSession();

    // YES for any URL on this session's return scheme, NO for every other URL.
    bool handleOpenURL(const std::string& url);
    // Whether any user's token is held.
    bool isLinked() const { return m_linked; }
    bool isLinkPending() const { return m_linkPending; }

    const std::string& appKey() const { return m_appKey; }
    const std::string& root() const { return m_root; }
    bool hasAppSecret() const { return !m_appSecret.empty(); }
    std::string returnURLScheme() const { return "cs-" + m_appKey; }

private:
    std::string m_appKey;
    std::string m_appSecret;
    std::string m_root;
    bool m_linkPending { false };
    bool m_linked { false };
};
