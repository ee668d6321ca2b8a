#pragma once

// NetHTTPAuthentication: the answer to one HTTP challenge, made from a 401 or 407
// response. It knows the scheme and realm the server asked for, computes the
// "Authorization" (or "Proxy-Authorization") field for a request message from a user
// name and password, and notices when the server turns credentials down.
//
// Basic and Digest (MD5 and MD5-sess, with or without qop "auth") are answered with a
// field. NTLM is bound to one connection and takes three messages: applying credentials
// hands them to the message, and the exchange stream runs the handshake on its
// connection; a server that still answers with a challenge afterwards turned them down.

#include "platform/foundation/Result.h"
#include "platform/net/HTTPHeaders.h"
#include "platform/net/HTTPMessage.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The scheme names the request compares ("Basic", "NTLM").
namespace NetAuthenticationScheme {
inline constexpr const char* Basic = "Basic";
inline constexpr const char* Digest = "Digest";
inline constexpr const char* NTLM = "NTLM";
}

// One credential dictionary: a user name, a password and, for schemes that need one, an
// account domain. Stores compare credentials by identity (the same shared object).
struct NetCredentials {
    std::string username;
    std::string password;
    std::optional<std::string> domain;
};
using NetCredentialsPtr = std::shared_ptr<const NetCredentials>;

class NetHTTPAuthentication {
public:
    // The errors an authentication reports once it is no longer valid.
    static constexpr long kBadUsernameError = -1001;
    static constexpr long kBadPasswordError = -1002;
    static constexpr long kUnsupportedSchemeError = -1000;

    struct Challenge {
        std::string scheme;
        std::map<std::string, std::string> parameters; // names lower-cased
    };
    // Every challenge of the "WWW-Authenticate" (or "Proxy-Authenticate") fields.
    static std::vector<Challenge> parseChallenges(const platform::net::HTTPHeaders& headers, bool proxy);

    // The authentication for a 401 or 407 response: Digest is preferred over NTLM, and
    // NTLM over Basic. Nothing when the response offers none of them.
    static std::shared_ptr<NetHTTPAuthentication> fromResponse(int statusCode, const platform::net::HTTPHeaders& headers);

    const std::string& scheme() const { return m_scheme; }
    std::string realm() const;
    bool isProxy() const { return m_proxy; }
    bool requiresUsernameAndPassword() const { return true; }
    bool requiresAccountDomain() const { return m_scheme == NetAuthenticationScheme::NTLM; }

    // False once the server turned the applied credentials down; `errorCode` then tells why.
    bool isValid(long* errorCode = nullptr) const;
    // Takes a further challenge for the same request: a stale Digest nonce renews the
    // authentication; after credentials were applied anything else invalidates it,
    // except for NTLM, where the request's retry count decides.
    void updateFromResponse(int statusCode, const platform::net::HTTPHeaders& headers);

    // Sets the credentials' field on `message` (its method and URL are signed for
    // Digest). Fails for incomplete credentials.
    platform::Result<void> applyCredentials(platform::net::HTTPMessage& message, const NetCredentials& credentials);

    // The Digest response field for the given parts (exposed for the tests' tables).
    static std::string digestResponse(const std::string& ha1Input, const std::string& method, const std::string& uri,
        const std::string& nonce, const std::optional<std::string>& qop, const std::string& nonceCount, const std::string& clientNonce,
        bool sessionAlgorithm);

private:
    NetHTTPAuthentication(Challenge challenge, bool proxy);

    mutable std::mutex m_mutex;
    std::string m_scheme;
    Challenge m_challenge;
    bool m_proxy { false };
    bool m_credentialsApplied { false };
    bool m_valid { true };
    long m_error { 0 };
    unsigned m_nonceCount { 0 };
};
