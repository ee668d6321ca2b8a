#pragma once

// CSSession: the cloud store client's session, one shared per process. It holds the
// application's OAuth consumer credentials (key, secret, "PLAINTEXT"), the root of the
// application's area ("sandbox") and one credential store per linked user. It links an
// account by opening the service's connect page in the browser, takes the service's
// return on the scheme "cs-<application key>", keeps the linked users across launches
// and unlinks.
//
// Keeping secrets: the tokens of linked users live in the keychain (one internet-password
// item per user); the user defaults ("kCSCloudStoreSavedCredentials") keep only the
// consumer key, the signature method and the list of linked user ids. Tokens found in the
// clear in the user defaults (older saves, or the legacy one-account form) are moved into
// the keychain once at start-up and removed from the defaults. Neither the secret nor a
// token is ever logged.
//
// Accepting a return: a "connect" return is honoured only while a link that this
// application started is waiting, within kPendingLinkLifetime of its start, and only once;
// it must carry the link's own state (a fresh random nonce the connect page is given and
// hands back), and when the link was started for one user, it must be for that user.
// Every other return on the scheme is taken (so it goes nowhere else) and ignored: any
// process or page can open the scheme, and only the nonce tells the service's return
// from theirs. A "cancelled" return ends the waiting link only when it carries that state
// too. The nonce never shows on a command line (which every process of the machine can
// read): the browser is started on a loopback address of this process's own
// (LoopbackRedirect), which redirects the browser once to the connect page that carries
// it. A waiting link lives in this process alone; one an earlier version left in
// the user defaults ("kCSCloudStorePendingLink") is dropped at start-up. What the person
// asked for with the link (an upload of the document) is told with its completion, so
// that a completion does nothing the person did not ask for.
//
// Main thread only.

#include "cloudstore/GOAuthCredentialConcreteStore.h"

#include "platform/foundation/Value.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class LoopbackRedirect;

class CSSession;

class CSSessionDelegate {
public:
    virtual ~CSSessionDelegate() = default;
    virtual void sessionDidReceiveAuthorizationFailure_userId(CSSession&, const std::string& userId) = 0;
};

inline constexpr const char* kCSCloudStoreSavedCredentials = "kCSCloudStoreSavedCredentials";
inline constexpr const char* kCSCloudStoreSavedCredentialsLegacy = "kCSCloudStoreSavedCredentialsKey";
inline constexpr const char* kCSCloudStoreUserCredentials = "kCSCloudStoreUserCredentials";
inline constexpr const char* kCSCloudStoreUserId = "kCSCloudStoreUserId";
inline constexpr const char* kCSLegacyUserId = "unknown";
inline constexpr const char* kCSCloudStorePendingLink = "kCSCloudStorePendingLink";
// The settings of the application key, whose "cs-<key>" scheme the desktop entry
// registers for the service's return.
inline constexpr const char* kCSAppKeySetting = "cloudstore.app_key";
// The version of the service's interface, in every path.
inline constexpr const char* kCSProtocolVersion = "1";
// Settings naming the service's hosts.
inline constexpr const char* kCSWebHostSetting = "cloudstore.web_host";
inline constexpr const char* kCSAPIHostSetting = "cloudstore.api_host";
inline constexpr const char* kCSContentHostSetting = "cloudstore.content_host";

class CSSession {
public:
    static std::shared_ptr<CSSession> initWithAppKey_appSecret_root(std::string appKey, std::string appSecret, std::string root);

    static void setSharedSession(std::shared_ptr<CSSession> session);
    static std::shared_ptr<CSSession> sharedSession();

    bool isLinked() const { return !m_credentialStores.empty(); }
    // The linked users' ids, in sorted order.
    std::vector<std::string> userIds() const;
    // That user's store; for no id a fresh store without tokens; nothing for an id that
    // is not linked.
    std::shared_ptr<GOAuthCredentialConcreteStore> credentialStoreForUserId(const std::optional<std::string>& userId) const;

    void setAccessToken_accessTokenSecret_forUserId(const std::string& token, const std::string& secret, const std::string& userId);
    void updateAccessToken_accessTokenSecret_forUserId(const std::string& token, const std::string& secret, const std::string& userId);

    void saveCredentials();
    std::optional<platform::Dictionary> savedCredentials() const;
    void clearSavedCredentials();

    void unlinkUserId(const std::string& userId);
    void unlinkAll();

    // What follows a completed link: nothing, or the upload the person asked for.
    enum class AfterLink { Nothing, UploadDocument };
    // A waiting link's return is refused after this many seconds (on the run loop's clock).
    static constexpr double kPendingLinkLifetime = 600;

    // Start linking; nothing when the browser shows the service's connect page, else what
    // went wrong, in words for the person.
    [[nodiscard]] std::optional<std::string> link(AfterLink after = AfterLink::Nothing) { return linkUserId(std::nullopt, after); }
    [[nodiscard]] std::optional<std::string> linkUserId(const std::optional<std::string>& userId, AfterLink after = AfterLink::Nothing);
    bool isLinkPending() const { return m_pendingLink.has_value(); }

    // YES for any URL under "cs-<key>://1/", handling it; NO for every other URL.
    bool handleOpenURL(const std::string& url);
    // When the last handled URL completed a link this application started, what the
    // person asked to follow it (once: the answer is reset by asking).
    std::optional<AfterLink> takeCompletedLink() { return std::exchange(m_completedLink, std::nullopt); }

    std::string appScheme() const { return "cs-" + m_appKey; }
    bool appConformsToScheme() const;
    static std::map<std::string, std::string> parseURLParams(const std::string& query);

    const std::string& appKey() const { return m_appKey; }
    const std::string& root() const { return m_root; }
    bool hasAppSecret() const { return !m_appSecret.empty(); }
    std::string returnURLScheme() const { return appScheme(); }
    const GOAuthCredentialConcreteStore::Credentials& baseCredentials() const { return m_baseCredentials; }

    std::shared_ptr<CSSessionDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<CSSessionDelegate> delegate) { m_delegate = std::move(delegate); }

    // Tokens longer than this in a return are refused.
    static constexpr std::size_t kMaxTokenLength = 1024;

private:
    void loadSavedCredentials();
    bool keepTokensInKeychain(const std::string& userId, const GOAuthCredentialConcreteStore& store);
    std::optional<std::pair<std::string, std::string>> tokensFromKeychain(const std::string& userId) const;
    void removeKeychainItems(const std::optional<std::string>& userId);
    void loadPendingLink();
    void savePendingLink();

    struct PendingLink {
        std::optional<std::string> userId;
        std::string state;
        double startedAt { 0 };
        AfterLink after { AfterLink::Nothing };
        // The browser's way to the connect page, open while the link waits.
        std::shared_ptr<LoopbackRedirect> redirect;
    };

    std::string m_appKey;
    std::string m_appSecret;
    std::string m_root;
    GOAuthCredentialConcreteStore::Credentials m_baseCredentials;
    std::map<std::string, std::shared_ptr<GOAuthCredentialConcreteStore>> m_credentialStores;
    std::weak_ptr<CSSessionDelegate> m_delegate;
    std::optional<PendingLink> m_pendingLink;
    std::optional<AfterLink> m_completedLink;
};
