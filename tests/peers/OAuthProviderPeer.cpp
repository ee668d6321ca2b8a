/*
 * Serves a loopback OAuth 1.0 provider, using the shared localhost certificate, together with the
 * resource endpoints of a micro-blog, an image host, a URL shortener and a bookmark service. Each
 * request passes through handle, which locks the shared State and lets a one-shot Exchange
 * dispatch on the path. Tokens move from request token to authorise to access token; an access
 * token can then be refreshed through its session handle, or obtained directly with xAuth.
 * Resource endpoints record what they accept, and every refusal is logged with its reason. The
 * test seeds consumers, users and tokens, and reads the records back through accessors that take
 * the same mutex.
 */
#include "peers/OAuthProviderPeer.h"

#include "peers/PeerForms.h"
#include "peers/TestCertificates.h"

#include <algorithm>
#include <chrono>

namespace peers {

namespace {

// A request token's life: requestToken issues it unauthorised, authorize sets authorised and the
// verifier, and accessToken exchanges it once, setting used.
struct RequestToken {
    std::string secret;
    std::string consumer;
    std::string callback;
    std::string verifier;
    bool authorised { false };
    bool used { false };
};

// expired is set only by expireAccessTokens. revoked is set by revokeAccessTokens and by a
// refresh. Each endpoint chooses which of the two it refuses.
struct AccessToken {
    std::string secret;
    std::string consumer;
    std::string sessionHandle;
    bool expired { false };
    bool revoked { false };
};

// The OAuth parameters of an Authorization header, decoded.
std::map<std::string, std::string> authorizationParameters(const std::string& header)
{
    // Reads name="value" pairs after "OAuth ", skipping the spaces and commas between them, and
    // stops at the first pair without a quoted value. Values go through percentDecode while names
    // are kept as written, and a repeated name keeps its last value. For example, OAuth a="1",
    // b="2" gives a=1 and b=2. Any other scheme gives an empty map.
    std::map<std::string, std::string> parameters;
    if (header.rfind("OAuth ", 0) != 0)
        return parameters;
    std::size_t at = 6;
    while (at < header.size()) {
        while (at < header.size() && (header[at] == ' ' || header[at] == ','))
            ++at;
        std::size_t equals = header.find('=', at);
        if (equals == std::string::npos || equals + 1 >= header.size() || header[equals + 1] != '"')
            break;
        std::size_t close = header.find('"', equals + 2);
        if (close == std::string::npos)
            break;
        parameters[header.substr(at, equals - at)] = percentDecode(header.substr(equals + 2, close - equals - 2));
        at = close + 1;
    }
    return parameters;
}

// Key and value are inserted without escaping; the callers here pass only fixed messages.
std::string json(const std::string& key, const std::string& value)
{
    return "{\"" + key + "\":\"" + value + "\"}";
}

}

// Shared between the server's handler and the test's accessors, and guarded throughout by mutex.
struct OAuthProviderPeer::State {
    mutable std::mutex mutex;
    std::string host;
    // Consumer key mapped to its secret, and to the callback used when a request token names none.
    std::map<std::string, std::string> consumers;
    std::map<std::string, std::string> callbacks;
    std::map<std::string, RequestToken> requestTokens;
    std::map<std::string, AccessToken> accessTokens;
    // Every consumer/nonce/timestamp triple seen. Nothing here removes one, so any repeat is
    // refused for the peer's whole life.
    std::vector<std::string> nonces;
    std::string shortenerLogin;
    std::string shortenerKey;
    std::vector<std::string> statuses;
    std::vector<std::map<std::string, std::string>> bookmarks;
    std::vector<Upload> uploads;
    std::vector<std::string> profileImages;
    std::vector<std::string> follows;
    // xAuth user name mapped to password, checked by the client_auth path of accessToken.
    std::map<std::string, std::string> xAuthUsers;
    std::vector<std::string> shortened;
    // One entry per refused request: the reason, a space, then the path.
    std::vector<std::string> refusals;
    int refreshes { 0 };
    // Counts only tokens that accessToken issues, not those made by grantAccessToken.
    int issued { 0 };
    int counter { 0 };

    // A single counter feeds every token, secret, handle and verifier, so each is distinct. On a
    // new peer, grantAccessToken yields access-secret-1, session-2 and access-token-3.
    std::string fresh(const std::string& prefix) { return prefix + std::to_string(++counter); }
};

OAuthProviderPeer::OAuthProviderPeer()
    : m_server(std::make_unique<OriginServer>(OriginServer::Options { TestCertificates::shared().localhost(), false })),
      m_state(std::make_shared<State>())
{
    // Fixed at construction from the server's port. It is also the Host used for signed URLs when
    // a request sends none.
    m_state->host = "localhost:" + std::to_string(m_server->port());
    // The handler captures this, so the peer must outlive any request the server handles.
    m_server->setHandler([this](const RecordedRequest& request) { return handle(request); });
}

OAuthProviderPeer::~OAuthProviderPeer()
{
    // Stops the server before the members the handler uses are destroyed.
    m_server->stop();
}

std::string OAuthProviderPeer::host() const
{
    return m_state->host;
}

void OAuthProviderPeer::addConsumer(const std::string& key, const std::string& secret, const std::string& callback)
{
    std::lock_guard lock(m_state->mutex);
    m_state->consumers[key] = secret;
    m_state->callbacks[key] = callback;
}

void OAuthProviderPeer::setShortener(const std::string& login, const std::string& apiKey)
{
    std::lock_guard lock(m_state->mutex);
    m_state->shortenerLogin = login;
    m_state->shortenerKey = apiKey;
}

// Creates a token directly, skipping the OAuth exchange, and does not count it in issued.
OAuthProviderPeer::Grant OAuthProviderPeer::grantAccessToken(const std::string& consumerKey)
{
    std::lock_guard lock(m_state->mutex);
    AccessToken token;
    token.secret = m_state->fresh("access-secret-");
    token.consumer = consumerKey;
    token.sessionHandle = m_state->fresh("session-");
    std::string key = m_state->fresh("access-token-");
    m_state->accessTokens[key] = token;
    return { key, token.secret, token.sessionHandle };
}

void OAuthProviderPeer::expireAccessTokens()
{
    std::lock_guard lock(m_state->mutex);
    // Marks only the tokens that exist now; tokens issued later start neither expired nor revoked.
    for (auto& [key, token] : m_state->accessTokens)
        token.expired = true;
}

void OAuthProviderPeer::revokeAccessTokens()
{
    std::lock_guard lock(m_state->mutex);
    for (auto& [key, token] : m_state->accessTokens)
        token.revoked = true;
}

std::vector<std::string> OAuthProviderPeer::statuses() const
{
    // Each accessor copies under the lock, so a test reads a consistent snapshot even while
    // requests are running.
    std::lock_guard lock(m_state->mutex);
    return m_state->statuses;
}
std::vector<std::map<std::string, std::string>> OAuthProviderPeer::bookmarks() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->bookmarks;
}
std::vector<OAuthProviderPeer::Upload> OAuthProviderPeer::uploads() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->uploads;
}
std::vector<std::string> OAuthProviderPeer::shortened() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->shortened;
}
int OAuthProviderPeer::refreshes() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->refreshes;
}
int OAuthProviderPeer::accessTokensIssued() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->issued;
}
std::vector<std::string> OAuthProviderPeer::refusals() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->refusals;
}

// One request's answer, worked out with the provider's state locked.
class OAuthProviderPeer::Exchange {
public:
    // Built for one request while the state is locked. m_url is the https URL the client must have
    // signed, taken from the Host header or, without one, from the peer's own host.
    Exchange(State& state, const RecordedRequest& request)
        : m_state(state),
          m_request(request),
          m_path(request.path()),
          m_url("https://" + request.header("Host").value_or(state.host) + m_path),
          m_authorization(request.header("Authorization").value_or(""))
    {
    }

    // Dispatch uses the path alone; only requestToken checks the method. Any unlisted path gets
    // 404.
    Answer answer()
    {
        // MARK: Tokens
        if (m_path == "/oauth/request_token" || m_path == "/oauth/v2/get_request_token")
            return requestToken();
        if (m_path == "/oauth/authorize" || m_path == "/oauth/v2/request_auth")
            return authorize();
        if (m_path == "/oauth/access_token" || m_path == "/oauth/v2/get_token")
            return accessToken();
        // MARK: The micro-blog and its image host
        if (m_path == "/1/statuses/update.json")
            return postStatus();
        if (m_path == "/1/account/update_profile_image.json" || m_path.rfind("/1/friendships/create/", 0) == 0)
            return changeProfile();
        if (m_path == "/api/2/upload.xml")
            return upload();
        // MARK: The shortener
        if (m_path == "/v3/shorten")
            return shorten();
        // MARK: The bookmarks
        if (m_path == "/v2/posts/add")
            return addBookmark();
        return Answer::statusOnly(404);
    }

private:
    using Parameters = std::vector<std::pair<std::string, std::string>>;

    // The result of check: ok, or the reason in why. oauth holds the header's parameters either
    // way.
    struct Checked {
        bool ok { false };
        std::string why;
        std::map<std::string, std::string> oauth;
    };

    // Every refusal is a 401 with a JSON error body and is logged in refusals.
    Answer refuse(const std::string& why, const std::string& message)
    {
        m_state.refusals.push_back(why + " " + m_path);
        Answer answer = Answer::statusOnly(401, json("error", message));
        answer.header("Content-Type", "application/json");
        return answer;
    }

    // Checks a request's OAuth signature; fills `oauth` with its parameters and answers
    // the token secret's owner. `headerText` and `url` stand in for an echoed request.
    Checked check(const std::string& method, const std::string& url, const std::string& headerText, const Parameters& requestParameters,
        const std::string& tokenSecret)
    {
        // Checks run in this order: known consumer, version 1.0, timestamp within 300 seconds of
        // now in either direction, unused nonce, then signature. The first failure names the
        // reason.
        Checked result;
        result.oauth = authorizationParameters(headerText);
        auto& oauth = result.oauth;
        auto consumer = m_state.consumers.find(oauth["oauth_consumer_key"]);
        if (consumer == m_state.consumers.end()) {
            result.why = "unknown consumer";
            return result;
        }
        if (oauth["oauth_version"] != "1.0") {
            result.why = "bad version";
            return result;
        }
        // A missing or non-numeric timestamp reads as 0, which falls outside the window.
        long long timestamp = std::atoll(oauth["oauth_timestamp"].c_str());
        long long now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        if (std::llabs(now - timestamp) > 300) {
            result.why = "stale timestamp";
            return result;
        }
        // The nonce is recorded before the signature is checked, so a request later refused for
        // its signature still uses up its nonce.
        std::string nonceKey = oauth["oauth_consumer_key"] + "/" + oauth["oauth_nonce"] + "/" + oauth["oauth_timestamp"];
        if (oauth["oauth_nonce"].empty() || std::find(m_state.nonces.begin(), m_state.nonces.end(), nonceKey) != m_state.nonces.end()) {
            result.why = "used nonce";
            return result;
        }
        m_state.nonces.push_back(nonceKey);

        // Signature base string: every oauth parameter except the signature and realm, plus the
        // query and form parameters, each escaped as name=value. These are sorted as whole strings
        // and joined with &; then METHOD&url&pairs is formed with each part escaped.
        std::vector<std::string> pairs;
        for (auto& [name, value] : oauth) {
            if (name != "oauth_signature" && name != "realm")
                pairs.push_back(oauthEscape(name) + "=" + oauthEscape(value));
        }
        for (auto& [name, value] : requestParameters)
            pairs.push_back(oauthEscape(name) + "=" + oauthEscape(value));
        std::sort(pairs.begin(), pairs.end());
        std::string joined;
        for (auto& pair : pairs)
            joined += (joined.empty() ? "" : "&") + pair;
        std::string base = method + "&" + oauthEscape(url) + "&" + oauthEscape(joined);
        // The key is the escaped consumer secret and the escaped token secret joined by &. An
        // empty token secret (request token, xAuth) leaves a trailing &.
        std::string key = oauthEscape(consumer->second) + "&" + oauthEscape(tokenSecret);
        const std::string& method_ = oauth["oauth_signature_method"];
        // PLAINTEXT's signature is the key itself. Any other method gives an empty expectation,
        // which is refused.
        std::string expected = method_ == "HMAC-SHA1" ? hmacSHA1Base64(key, base) : method_ == "PLAINTEXT" ? key : std::string();
        if (expected.empty() || oauth["oauth_signature"] != expected) {
            result.why = "bad signature";
            return result;
        }
        result.ok = true;
        return result;
    }

    // The request's query and form parameters, which its signature covers.
    Parameters parameters() const
    {
        // Query parameters come first, then body fields, but only for a form-encoded body; a
        // multipart or JSON body adds nothing.
        Parameters parameters;
        std::size_t question = m_request.target.find('?');
        if (question != std::string::npos) {
            for (auto& pair : formPairs(m_request.target.substr(question + 1)))
                parameters.push_back(pair);
        }
        auto type = m_request.header("Content-Type").value_or("");
        if (type.rfind("application/x-www-form-urlencoded", 0) == 0) {
            for (auto& pair : formPairs(m_request.body))
                parameters.push_back(pair);
        }
        return parameters;
    }

    // A request signed with an access token: checked, with its token's state.
    std::optional<Answer> withAccessToken(const std::string& method, const std::string& signedURL, const std::string& header,
        const Parameters& parameters, AccessToken*& token)
    {
        // Finds the token first so the signature can be keyed with its secret. token is set even
        // if the signature then fails, and it points into the map, whose entries stay in place
        // while the lock is held. Returns the refusal, or nothing when the request may go on.
        auto oauth = authorizationParameters(header);
        auto found = m_state.accessTokens.find(oauth["oauth_token"]);
        if (found == m_state.accessTokens.end())
            return refuse("unknown access token", "Could not authenticate with OAuth.");
        token = &found->second;
        auto checked = check(method, signedURL, header, parameters, found->second.secret);
        if (!checked.ok)
            return refuse(checked.why, checked.why == "used nonce" ? "Invalid / used nonce" : "Could not authenticate with OAuth.");
        return std::nullopt;
    }

    Answer requestToken()
    {
        // Only a POST is accepted. Its signature uses an empty token secret, and a request that
        // names a token is refused.
        if (m_request.method != "POST")
            return Answer::statusOnly(405);
        auto checked = check(m_request.method, m_url, m_authorization, parameters(), "");
        if (!checked.ok)
            return refuse(checked.why, "Could not authenticate with OAuth.");
        if (checked.oauth.contains("oauth_token"))
            return refuse("token on request", "Could not authenticate with OAuth.");
        RequestToken token;
        token.secret = m_state.fresh("request-secret-");
        token.consumer = checked.oauth["oauth_consumer_key"];
        token.callback = checked.oauth["oauth_callback"];
        std::string key = m_state.fresh("request-token-");
        m_state.requestTokens[key] = token;
        return Answer::text(
            "oauth_token=" + oauthEscape(key) + "&oauth_token_secret=" + oauthEscape(token.secret) + "&oauth_callback_confirmed=true");
    }

    Answer authorize()
    {
        // No signature is checked here, so anyone holding the token key can authorise it. Each
        // call marks the token authorised and replaces its verifier.
        auto query = queryFields(m_request);
        auto found = m_state.requestTokens.find(query["oauth_token"]);
        if (found == m_state.requestTokens.end())
            return Answer::statusOnly(400, "<html><body>Unknown token</body></html>");
        found->second.authorised = true;
        // A verifier that only survives when the application decodes the query.
        found->second.verifier = m_state.fresh("v/+") + " ok";
        // A callback given with the request token wins over the consumer's registered one.
        // Parameters are appended after ? or &, depending on whether the callback already has a
        // query.
        std::string callback = found->second.callback.empty() ? m_state.callbacks[found->second.consumer] : found->second.callback;
        if (callback.empty())
            return Answer::statusOnly(400, "<html><body>No callback</body></html>");
        callback += callback.find('?') == std::string::npos ? "?" : "&";
        return Answer::redirect(
            302, callback + "oauth_token=" + oauthEscape(found->first) + "&oauth_verifier=" + oauthEscape(found->second.verifier));
    }

    Answer accessToken()
    {
        // Three ways in, chosen from the header's token and the body. xAuth needs no token and
        // x_auth_mode=client_auth, and uses an empty token secret. A refresh names an access
        // token; an exchange names a request token. The signature is then checked in every case,
        // keyed with that secret.
        auto oauth = authorizationParameters(m_authorization);
        const std::string tokenKey = oauth["oauth_token"];
        std::string tokenSecret;
        AccessToken* refreshing = nullptr;
        RequestToken* exchanging = nullptr;
        if (tokenKey.empty() && formFields(m_request.body)["x_auth_mode"] == "client_auth") {
            auto fields = formFields(m_request.body);
            auto user = m_state.xAuthUsers.find(fields["x_auth_username"]);
            // For xAuth, an unknown user or a wrong password is refused before the signature is
            // examined.
            if (user == m_state.xAuthUsers.end() || user->second != fields["x_auth_password"])
                return refuse("bad password", "Invalid user name or password");
        } else if (auto access = m_state.accessTokens.find(tokenKey); access != m_state.accessTokens.end()) {
            refreshing = &access->second;
            tokenSecret = refreshing->secret;
        } else if (auto requestToken = m_state.requestTokens.find(tokenKey); requestToken != m_state.requestTokens.end()) {
            exchanging = &requestToken->second;
            tokenSecret = exchanging->secret;
        } else {
            return refuse("unknown token", "Invalid request token.");
        }
        auto checked = check(m_request.method, m_url, m_authorization, parameters(), tokenSecret);
        if (!checked.ok)
            return refuse(checked.why, "Could not authenticate with OAuth.");
        if (exchanging) {
            // A request token is exchanged once, only after authorize, and only with the verifier
            // that authorize produced.
            if (!exchanging->authorised || exchanging->used || checked.oauth["oauth_verifier"] != exchanging->verifier)
                return refuse("bad verifier", "Invalid oauth_verifier parameter");
            exchanging->used = true;
        } else if (refreshing) {
            // A refresh needs a token that is not revoked and its matching session handle; an
            // expired token may still be refreshed. The old token is then revoked, so it cannot be
            // refreshed twice.
            if (refreshing->revoked || refreshing->sessionHandle.empty()
                || checked.oauth["oauth_session_handle"] != refreshing->sessionHandle)
                return refuse("bad refresh", "oauth_problem=token_rejected");
            refreshing->revoked = true;
            ++m_state.refreshes;
        }
        // Every successful path ends here with a new token, secret and session handle, each
        // counted in issued.
        AccessToken token;
        token.secret = m_state.fresh("access-secret-");
        token.consumer = checked.oauth["oauth_consumer_key"];
        token.sessionHandle = m_state.fresh("session-");
        std::string key = m_state.fresh("access-token-");
        m_state.accessTokens[key] = token;
        ++m_state.issued;
        return Answer::text("oauth_token=" + oauthEscape(key) + "&oauth_token_secret=" + oauthEscape(token.secret)
            + "&oauth_session_handle=" + oauthEscape(token.sessionHandle));
    }

    Answer postStatus()
    {
        AccessToken* token = nullptr;
        if (auto refusal = withAccessToken(m_request.method, m_url, m_authorization, parameters(), token))
            return *refusal;
        // Posting refuses both revoked and expired tokens.
        if (token->revoked || token->expired)
            return refuse("revoked token", "Could not authenticate with OAuth.");
        auto fields = formFields(m_request.body);
        // A status of 1 to 560 bytes is accepted. The reply's id is the number of statuses so far,
        // 1 for the first.
        if (fields["status"].empty() || fields["status"].size() > 560)
            return Answer::statusOnly(403, json("error", "Status is missing or too long."));
        m_state.statuses.push_back(fields["status"]);
        return Answer::text("{\"id\":" + std::to_string(m_state.statuses.size()) + "}", "application/json");
    }

    // A new profile image, or following someone.
    Answer changeProfile()
    {
        AccessToken* token = nullptr;
        // Signed with no request parameters: the multipart body is not covered, and the friendship
        // path carries none.
        if (auto refusal = withAccessToken(m_request.method, m_url, m_authorization, {}, token))
            return *refusal;
        if (m_path.rfind("/1/friendships/create/", 0) == 0) {
            // Strips the 22-character prefix and a 5-character suffix, so
            // /1/friendships/create/alice.json records alice.
            m_state.follows.push_back(m_path.substr(22, m_path.size() - 22 - 5));
            return Answer::text("{}", "application/json");
        }
        auto parts = multipartParts(m_request);
        if (!parts || parts->size() != 1 || parts->front().name != "image")
            return Answer::statusOnly(400, json("error", "One image part is expected."));
        m_state.profileImages.push_back(parts->front().body);
        return Answer::text("{\"profile_image_url\":\"https://img.test/p\"}", "application/json");
    }

    Answer upload()
    {
        std::string provider = m_request.header("X-Auth-Service-Provider").value_or("");
        // OAuth Echo: the upload carries credentials for a GET of this host's verify_credentials
        // URL in its own header. The signature is checked against that URL and header, not against
        // this request.
        if (provider != "https://" + m_state.host + "/1/account/verify_credentials.json")
            return refuse("bad echo provider", "Could not authenticate with OAuth.");
        AccessToken* token = nullptr;
        if (auto refusal = withAccessToken("GET", provider, m_request.header("X-Verify-Credentials-Authorization").value_or(""), {}, token))
            return *refusal;
        // Only revocation is refused here; an expired token can still upload.
        if (token->revoked)
            return refuse("revoked token", "Could not authenticate with OAuth.");
        auto parts = multipartParts(m_request);
        if (!parts)
            return Answer::statusOnly(400, "<error>bad body</error>");
        Upload upload;
        // media is required and message is optional; if a name repeats, the last part with that
        // name wins.
        for (auto& part : *parts) {
            if (part.name == "media")
                upload.media = part.body;
            else if (part.name == "message")
                upload.message = part.body;
        }
        if (upload.media.empty())
            return Answer::statusOnly(400, "<error>no media</error>");
        m_state.uploads.push_back(upload);
        return Answer::text(
            "<?xml version=\"1.0\"?><image><URL>https://img.test/i/" + std::to_string(m_state.uploads.size()) + "</URL></image>",
            "application/xml");
    }

    Answer shorten()
    {
        auto query = queryFields(m_request);
        // The shortener checks its login and key in the query, not through OAuth. A mismatch is a
        // 500 with INVALID_APIKEY; each success returns the next numbered short URL.
        if (query["login"] != m_state.shortenerLogin || query["apikey"] != m_state.shortenerKey)
            return Answer::statusOnly(500, "INVALID_APIKEY");
        m_state.shortened.push_back(query["longUrl"]);
        return Answer::text("https://sho.rt/" + std::to_string(m_state.shortened.size()) + "\n");
    }

    Answer addBookmark()
    {
        AccessToken* token = nullptr;
        if (auto refusal = withAccessToken(m_request.method, m_url, m_authorization, parameters(), token))
            return *refusal;
        // Revoked and expired tokens get distinct problem texts. Neither goes through refuse, so
        // neither is logged in refusals.
        if (token->revoked)
            return Answer::statusOnly(401, "oauth_problem=token_rejected");
        if (token->expired)
            return Answer::statusOnly(401, "oauth_problem=token_expired");
        // Records every query field of the request as the bookmark.
        m_state.bookmarks.push_back(queryFields(m_request));
        return Answer::text("<result code=\"done\" />", "text/xml");
    }

    State& m_state;
    const RecordedRequest& m_request;
    const std::string m_path;
    const std::string m_url;
    const std::string m_authorization;
};

Answer OAuthProviderPeer::handle(const RecordedRequest& request)
{
    // The whole exchange runs under the mutex, so requests and the test's accessors never
    // interleave. Exchange holds references that last only for this call.
    std::lock_guard lock(m_state->mutex);
    return Exchange(*m_state, request).answer();
}

std::vector<std::string> OAuthProviderPeer::profileImages() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->profileImages;
}

std::vector<std::string> OAuthProviderPeer::follows() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->follows;
}

void OAuthProviderPeer::addXAuthUser(const std::string& user, const std::string& password)
{
    std::lock_guard lock(m_state->mutex);
    m_state->xAuthUsers[user] = password;
}
}
