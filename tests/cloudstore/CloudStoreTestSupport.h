#pragma once

// What the cloud store tests share: a fresh user-defaults file, an in-memory keychain, a
// browser that only records the addresses it is asked to open, captured log lines, and
// the service's hosts pointed at a loopback TLS server trusted through the test
// authority.

#include "cloudstore/CSSession.h"

#include "peers/OriginServer.h"
#include "peers/TestCertificates.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/TLSSettings.h"
#include "platform/net/URLConnection.h"
#include "platform/security/Keychain.h"
#include "platform/security/MemoryKeychainStore.h"
#include "platform/services/URLOpener.h"
#include "support/TestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cloudstoretest {

inline constexpr const char* kAppKey = "q7tnw2hd0zr8kbe";
inline constexpr const char* kAppSecret = "v4ms9xc1jypf3ol";
inline constexpr const char* kWebHost = "www.cloudstore.test";

class CloudStoreEnvironment {
public:
    CloudStoreEnvironment()
    {
        (void)platform::FileManager::removeItem(platform::UserDefaults::standard().path());
        platform::UserDefaults::resetStandard();
        platform::Keychain::installStore(keychain);
        platform::URLOpener::setHandler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        platform::setLogSink([this](std::string_view line) { log.emplace_back(line); });
        CSSession::setSharedSession(nullptr);
        // The shipped connect page is a placeholder that linking refuses.
        platform::Settings::set(kCSWebHostSetting, kWebHost);
    }

    ~CloudStoreEnvironment()
    {
        CSSession::setSharedSession(nullptr);
        // The handler holds this environment: a later test must never reach it.
        platform::URLOpener::setHandler({});
        platform::setLogSink({});
        platform::Keychain::installStore(nullptr);
        platform::Settings::reset();
    }

    // The service's hosts on this loopback TLS server.
    void serveFrom(const peers::OriginServer& server)
    {
        std::string host = "localhost:" + std::to_string(server.port());
        platform::Settings::set(kCSAPIHostSetting, host);
        platform::Settings::set(kCSContentHostSetting, host);
        platform::Settings::set(platform::net::kExtraCAFileSetting, peers::TestCertificates::shared().authorityFile());
    }

    std::shared_ptr<CSSession> session() { return CSSession::initWithAppKey_appSecret_root(kAppKey, kAppSecret, "sandbox"); }

    // A session with one user linked through a started link and the service's return.
    std::shared_ptr<CSSession> linkedSession(const std::string& userId, const std::string& token, const std::string& secret)
    {
        auto made = session();
        EXPECT_FALSE(made->link());
        made->handleOpenURL(serviceReturn(token, secret, userId));
        return made;
    }

    // Where the browser started on the last opened address lands: the loopback address a
    // link opens redirects it, once, to the connect page ("" when nothing was opened).
    std::string lastConnectPage()
    {
        if (opened.empty())
            return {};
        if (m_followed.first != opened.size())
            m_followed = { opened.size(), followOnce(opened.back()) };
        return m_followed.second;
    }

    // The state the last connect page was given ("" when none was opened).
    std::string lastLinkState()
    {
        const std::string page = lastConnectPage();
        const std::size_t at = page.find("&state=");
        return at == std::string::npos ? std::string() : page.substr(at + 7, page.find('&', at + 7) - at - 7);
    }

    // The service's return for the last link started, with its state.
    std::string serviceReturn(const std::string& token, const std::string& secret, const std::string& userId)
    {
        return std::string("cs-") + kAppKey + "://1/connect?oauth_token=" + token + "&oauth_token_secret=" + secret + "&uid=" + userId
            + "&state=" + lastLinkState();
    }

    // The Location a request for `address` is answered with (the address itself when it is
    // no loopback one), as a browser would be sent on.
    static std::string followOnce(const std::string& address)
    {
        if (address.rfind("http://127.0.0.1:", 0) != 0)
            return address;
        struct Stop final : platform::net::URLConnectionDelegate {
            std::optional<platform::net::URLRequest> willSendRequest(
                platform::net::URLConnection&, platform::net::URLRequest, const platform::net::URLResponse& redirect) override
            {
                location = redirect.allHeaderFields().get("Location").value_or("");
                return std::nullopt;
            }
            void didFinishLoading(platform::net::URLConnection&) override { done = true; }
            void didFailWithError(platform::net::URLConnection&, const platform::Error&) override { done = true; }
            std::string location;
            bool done { false };
        };
        auto stop = std::make_shared<Stop>();
        auto connection = platform::net::URLConnection::create(platform::net::URLRequest(*platform::net::URL::parse(address)), stop);
        EXPECT_TRUE(connection && testsupport::runUntil([&] { return stop->done; }));
        return stop->location;
    }
    std::string defaultsFileText() const
    {
        return platform::FileManager::readText(platform::UserDefaults::standard().path()).valueOr(std::string());
    }

    bool logged(const std::string& fragment) const
    {
        for (const auto& line : log) {
            if (line.find(fragment) != std::string::npos)
                return true;
        }
        return false;
    }

    std::shared_ptr<platform::MemoryKeychainStore> keychain { std::make_shared<platform::MemoryKeychainStore>() };
    std::vector<std::string> opened;
    std::vector<std::string> log;

private:
    std::pair<std::size_t, std::string> m_followed;
};

using testsupport::runUntil;
}
