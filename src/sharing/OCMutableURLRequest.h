#pragma once

// OCMutableURLRequest: a URL request that an OAuth 1.0 consumer signs. It carries the
// consumer, the token (empty when there is none yet), the realm, the signature method, a
// timestamp and a nonce, and extra OAuth parameters (the callback, the verifier, ...).
// prepare() signs once and writes the "Authorization" header; the request's own
// parameters (the query of a GET or DELETE, the form body of anything else) take part in
// the signature, so they must be set before it.

#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "sharing/OCConsumer.h"
#include "sharing/OCRequestParameter.h"
#include "sharing/OCToken.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OCSignatureProvider;

class OCMutableURLRequest {
public:
    static constexpr double kTimeout = 10;

    // A nil token is the empty token, a nil realm the empty text, a nil provider HMAC-SHA1;
    // a fresh timestamp and nonce.
    OCMutableURLRequest(platform::net::URL url, OCConsumer consumer, std::optional<OCToken> token, std::optional<std::string> realm,
        std::shared_ptr<const OCSignatureProvider> provider);
    static std::shared_ptr<OCMutableURLRequest> initWithURL_consumer_token_realm_signatureProvider(platform::net::URL url,
        OCConsumer consumer, std::optional<OCToken> token, std::optional<std::string> realm,
        std::shared_ptr<const OCSignatureProvider> provider);

    platform::net::URLRequest& urlRequest() { return m_request; }
    const platform::net::URLRequest& urlRequest() const { return m_request; }
    void setHTTPMethod(std::string method) { m_request.setHTTPMethod(std::move(method)); }
    void setValueForHTTPHeaderField(std::string_view value, std::string_view name) { m_request.setValueForHTTPHeaderField(value, name); }

    // The query (GET, DELETE) or the form body (other methods) as parameters; nothing when
    // empty.
    std::optional<std::vector<OCRequestParameter>> parameters() const;
    // Writes the parameters, in order, into the query or the form body.
    void setParameters(const std::vector<OCRequestParameter>& parameters);

    // Adds or replaces an extra OAuth parameter.
    void setOAuthParameterName_withValue(const std::string& name, const std::string& value);
    const std::map<std::string, std::string>& extraOAuthParameters() const { return m_extraOAuthParameters; }

    // Signs and sets the "Authorization" header, once.
    void prepare();
    bool didPrepare() const { return m_didPrepare; }

    // method "&" escape(normalised URL) "&" escape(pairs sorted by escaped name, then
    // escaped value): the OAuth parameters, the URL's query and a form body.
    std::string signatureBaseString() const;

    const OCConsumer& consumer() const { return m_consumer; }
    const OCToken& token() const { return m_token; }
    const std::string& realm() const { return m_realm; }
    const std::string& signature() const { return m_signature; }
    const std::string& nonce() const { return m_nonce; }
    const std::string& timestamp() const { return m_timestamp; }
    const OCSignatureProvider& signatureProvider() const { return *m_provider; }

private:
    platform::net::URLRequest m_request;
    OCConsumer m_consumer;
    OCToken m_token;
    std::string m_realm;
    std::shared_ptr<const OCSignatureProvider> m_provider;
    std::string m_signature;
    std::string m_nonce;
    std::string m_timestamp;
    std::map<std::string, std::string> m_extraOAuthParameters;
    bool m_didPrepare { false };
};

// The URL's absolute text up to (not including) its first "?".
std::string ocURLStringWithoutQuery(const platform::net::URL& url);
