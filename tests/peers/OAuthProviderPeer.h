#pragma once

// OAuthProviderPeer: a loopback OAuth 1.0a provider over TLS that checks every signature
// it is sent (HMAC-SHA1 or PLAINTEXT, the base string rebuilt from the request as it
// arrived, nonces used once) and carries the routes of the services that sign with it:
//
//   the micro-blog     /oauth/request_token, /oauth/authorize, /oauth/access_token,
//                      /1/statuses/update.json
//   its image host     /api/2/upload.xml (OAuth Echo: the credentials header is checked
//                      as a signed request to the micro-blog's verify address)
//   the shortener      /v3/shorten
//   the bookmarks      /oauth/v2/get_request_token, /oauth/v2/request_auth,
//                      /oauth/v2/get_token (also refreshes with a session handle),
//                      /v2/posts/add
//
// The authorise page answers with a redirect to the callback carrying the token and a
// verifier that needs escaping. Access tokens can be made to expire (the bookmark call
// answers "token_expired"; a refresh gives a new one) or be revoked (refused as bad
// credentials).

#include "peers/OriginServer.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace peers {

class OAuthProviderPeer {
public:
    OAuthProviderPeer();
    ~OAuthProviderPeer();

    // "localhost:<port>".
    std::string host() const;
    OriginServer& server() { return *m_server; }

    // A consumer and the callback its authorisations return to when its request token
    // named none.
    void addConsumer(const std::string& key, const std::string& secret, const std::string& callback = {});
    void setShortener(const std::string& login, const std::string& apiKey);
    // An access token for the consumer as if the user had authorised it earlier.
    struct Grant {
        std::string key;
        std::string secret;
        std::string sessionHandle;
    };
    Grant grantAccessToken(const std::string& consumerKey);
    void expireAccessTokens();
    void revokeAccessTokens();

    std::vector<std::string> statuses() const;
    std::vector<std::map<std::string, std::string>> bookmarks() const;
    struct Upload {
        std::string message;
        std::string media;
    };
    std::vector<Upload> uploads() const;
    std::vector<std::string> shortened() const;
    // The bytes of each new profile picture, and the accounts followed.
    std::vector<std::string> profileImages() const;
    // A user who may trade a user name and password for an access token (x_auth).
    void addXAuthUser(const std::string& user, const std::string& password);
    std::vector<std::string> follows() const;
    int refreshes() const;
    int accessTokensIssued() const;
    // Why requests were refused ("bad signature /oauth/access_token", ...).
    std::vector<std::string> refusals() const;

private:
    struct State;
    class Exchange;
    Answer handle(const RecordedRequest& request);
    std::unique_ptr<OriginServer> m_server;
    std::shared_ptr<State> m_state;
};

}
