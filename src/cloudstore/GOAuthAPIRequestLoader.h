#pragma once

// GOAuthAPIRequestLoader: loads one OAuth-signed request (GOAuthConnection signs it with
// the credentials' OAuth parameters, signing key and signature method), synchronously or
// on the calling thread's run loop, and reads the answer: an OAuth pair text
// ("oauth_token=...&...") becomes the response's parameters and may store tokens and post
// the OAuth notifications (below). Certificates are always verified (URLConnection). A
// failure, including a request that cannot be signed, goes to the failure callback; the
// completion gets the loader and the body.

#include "cloudstore/GOAuthCredentialConcreteStore.h"
#include "cloudstore/GOAuthURLRequest.h"
#include "platform/foundation/Error.h"
#include "platform/net/URLConnection.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class BodyDownload;

inline constexpr const char* kGOAuthNotificationRequestTokenReceived = "GOAuthNotificationRequestTokenReceived";
inline constexpr const char* kGOAuthNotificationRequestTokenRejected = "GOAuthNotificationRequestTokenRejected";
inline constexpr const char* kGOAuthNotificationAccessTokenReceived = "GOAuthNotificationAccessTokenReceived";
inline constexpr const char* kGOAuthNotificationAccessTokenRejected = "GOAuthNotificationAccessTokenRejected";
inline constexpr const char* kGOAuthNotificationAccessTokenRefreshed = "GOAuthNotificationAccessTokenRefreshed";
inline constexpr const char* kGOAuthNotificationErrorHasOccurred = "GOAuthNotificationErrorHasOccurred";

// The answer to a signed request: the platform's response and the OAuth pairs of its body.
struct GOAuthURLResponse {
    std::optional<platform::net::URLResponse> urlResponse;
    std::map<std::string, std::string> oauthParameters;
};

// Signs requests and sends them.
class GOAuthConnection {
public:
    // The longest answer an OAuth exchange keeps.
    static constexpr std::uint64_t kMaxAnswerBytes = 1024 * 1024;
    // The request with the credentials' OAuth parameters added, signed.
    static platform::Result<platform::net::URLRequest> signedRequest(
        GOAuthURLRequest& request, const GOAuthCredentialConcreteStore& credentials);
    static platform::net::URLConnection::SynchronousResult sendSynchronousRequest_usingCredentials(
        GOAuthURLRequest& request, const GOAuthCredentialConcreteStore& credentials);
};

class GOAuthAPIRequestLoader : public std::enable_shared_from_this<GOAuthAPIRequestLoader> {
public:
    using Completion = std::function<void(GOAuthAPIRequestLoader&, const platform::Data&)>;
    using Failure = std::function<void(GOAuthAPIRequestLoader&, const platform::Error&)>;

    GOAuthAPIRequestLoader(std::shared_ptr<GOAuthCredentialConcreteStore> credentials, GOAuthURLRequest request);

    void setCompletion(Completion completion) { m_completion = std::move(completion); }
    void setFailure(Failure failure) { m_failure = std::move(failure); }

    // Synchronous loads block the calling thread; asynchronous ones run on its run loop.
    void loadSynchronously(bool synchronously);

    const GOAuthURLRequest& oauthRequest() const { return m_request; }
    const GOAuthURLResponse& oauthResponse() const { return m_response; }
    const platform::Data& data() const { return m_data; }
    // The body decoded with the response's encoding (UTF-8 by default).
    std::string responseString() const;
    const std::optional<platform::Error>& error() const { return m_error; }

private:
    void fail(const platform::Error& error);
    void finish();
    // Reads an OAuth answer: stores tokens and posts the notifications.
    void interrogateResponse();

    std::shared_ptr<GOAuthCredentialConcreteStore> m_credentials;
    GOAuthURLRequest m_request;
    GOAuthURLResponse m_response;
    platform::Data m_data;
    std::optional<platform::Error> m_error;
    std::shared_ptr<BodyDownload> m_download;
    std::shared_ptr<GOAuthAPIRequestLoader> m_keepAlive;
    Completion m_completion;
    Failure m_failure;
};
