/*
 * Builds and signs OAuth 1.0 requests. The constructor fixes the nonce and timestamp.
 * setParameters writes the request's own parameters where its method carries them, and parameters
 * reads them back. signatureBaseString gathers the OAuth, query and form pairs, and prepare signs
 * that text with the provider and writes the Authorization header, once.
 */
#include "sharing/OCMutableURLRequest.h"

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/UUID.h"
#include "sharing/OCSignatureProvider.h"
#include "utilities/OAuthSigning.h"

#include <cmath>

using namespace platform;
using platform::net::URL;
using platform::net::URLRequest;

namespace {

bool parametersLiveInQuery(const std::string& method)
{
    // Methods are compared exactly, so only uppercase GET and DELETE carry parameters in the
    // query.
    return method == "GET" || method == "DELETE";
}

}

std::string ocURLStringWithoutQuery(const URL& url)
{
    const std::string& text = url.absoluteString();
    return text.substr(0, text.find('?'));
}

// The nonce and the timestamp (whole seconds, rounded down) are fixed here, so a request signed
// later still uses the values made at construction.
OCMutableURLRequest::OCMutableURLRequest(URL url, OCConsumer consumer, std::optional<OCToken> token, std::optional<std::string> realm,
    std::shared_ptr<const OCSignatureProvider> provider)
    : m_request(std::move(url), net::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kTimeout),
      m_consumer(std::move(consumer)),
      m_token(token.value_or(OCToken())),
      m_realm(realm.value_or(std::string())),
      m_provider(provider ? std::move(provider) : std::make_shared<OCHMAC_SHA1SignatureProvider>()),
      m_nonce(makeUUIDString()),
      m_timestamp(std::to_string(static_cast<long long>(std::floor(currentDate().secondsSince1970))))
{
}

std::shared_ptr<OCMutableURLRequest> OCMutableURLRequest::initWithURL_consumer_token_realm_signatureProvider(URL url, OCConsumer consumer,
    std::optional<OCToken> token, std::optional<std::string> realm, std::shared_ptr<const OCSignatureProvider> provider)
{
    return std::make_shared<OCMutableURLRequest>(
        std::move(url), std::move(consumer), std::move(token), std::move(realm), std::move(provider));
}

std::optional<std::vector<OCRequestParameter>> OCMutableURLRequest::parameters() const
{
    std::string text;
    if (parametersLiveInQuery(m_request.httpMethod())) {
        text = m_request.url().query().value_or(std::string());
    } else if (auto& body = m_request.httpBody()) {
        // Read as ASCII: a form body holds nothing else once escaped.
        for (std::uint8_t byte : *body)
            text += byte < 0x80 ? static_cast<char>(byte) : '?';
    }
    // An empty or absent query or body gives no parameters rather than an empty list.
    if (text.empty())
        return std::nullopt;
    return OCRequestParameter::parametersFromText(text);
}

void OCMutableURLRequest::setParameters(const std::vector<OCRequestParameter>& parameters)
{
    // Pairs are joined by '&' in the given order: a=1 and b=2 give "a=1&b=2", with a
    // Content-Length of 7 when it becomes the body.
    std::string joined;
    for (auto& parameter : parameters) {
        if (!joined.empty())
            joined += '&';
        joined += parameter.URLEncodedNameValuePair();
    }
    if (parametersLiveInQuery(m_request.httpMethod())) {
        // The query is replaced whole; if the rebuilt text does not parse, the URL stays as it
        // was. An empty list leaves a bare '?'.
        if (auto url = URL::parse(ocURLStringWithoutQuery(m_request.url()) + "?" + joined))
            m_request.setURL(*url);
        return;
    }
    m_request.setHTTPBody(Data(joined.begin(), joined.end()));
    m_request.setValueForHTTPHeaderField(std::to_string(joined.size()), "Content-Length");
    m_request.setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
}

void OCMutableURLRequest::setOAuthParameterName_withValue(const std::string& name, const std::string& value)
{
    // The map keeps names sorted, so extra parameters reach the header in name order, and a
    // repeated name keeps only its latest value.
    m_extraOAuthParameters.insert_or_assign(name, value);
}

std::string OCMutableURLRequest::signatureBaseString() const
{
    std::vector<OAuthParameter> pairs {
        { "oauth_consumer_key", m_consumer.key },
        { "oauth_signature_method", m_provider->name() },
        { "oauth_timestamp", m_timestamp },
        { "oauth_nonce", m_nonce },
        { "oauth_version", "1.0" },
    };
    const std::string tokenKey = m_token.key.value_or(std::string());
    // oauth_token joins only when the token has a non-empty key.
    if (!tokenKey.empty())
        pairs.emplace_back("oauth_token", tokenKey);
    for (auto& [name, value] : m_extraOAuthParameters)
        pairs.emplace_back(name, value);
    // The URL's query is signed whatever the method; a body only when it is a form.
    if (!parametersLiveInQuery(m_request.httpMethod())) {
        auto query = oauthFormDecode(m_request.url().query().value_or(std::string()));
        pairs.insert(pairs.end(), query.begin(), query.end());
    }
    auto contentType = m_request.valueForHTTPHeaderField("Content-Type").value_or(std::string());
    // A multipart body is not parsed, so its fields stay out of the signature.
    if (!contentType.starts_with("multipart/form-data")) {
        if (auto parameters = this->parameters()) {
            for (auto& parameter : *parameters)
                pairs.emplace_back(parameter.name, parameter.value);
        }
    }
    return oauthSignatureBaseString(m_request.httpMethod(), m_request.url(), pairs);
}

void OCMutableURLRequest::prepare()
{
    // Signing happens once: parameters changed afterwards are not signed, and the header is not
    // rewritten.
    if (m_didPrepare)
        return;
    m_didPrepare = true;
    // The key joins the consumer secret with the token secret, which is empty when there is no
    // token.
    std::string secret = oauthSigningKey(m_consumer.secret, m_token.secret.value_or(std::string()));
    m_signature = m_provider->signClearText_withSecret(signatureBaseString(), secret);

    const std::string tokenKey = m_token.key.value_or(std::string());
    // The token part carries its own trailing separator, and each extra parameter a leading one
    // after oauth_version. The timestamp and nonce go in unescaped; the other values are escaped.
    std::string tokenPart = tokenKey.empty() ? std::string() : format("oauth_token=\"%@\", ", ocURLEncodedString(tokenKey));
    std::string extraPart;
    for (auto& [name, value] : m_extraOAuthParameters)
        extraPart += format(", %@=\"%@\"", ocURLEncodedString(name), ocURLEncodedString(value));
    std::string header = format("OAuth realm=\"%@\", oauth_consumer_key=\"%@\", %@oauth_signature_method=\"%@\", "
                                "oauth_signature=\"%@\", oauth_timestamp=\"%@\", oauth_nonce=\"%@\", oauth_version=\"1.0\"%@",
        ocURLEncodedString(m_realm), ocURLEncodedString(m_consumer.key), tokenPart, ocURLEncodedString(m_provider->name()),
        ocURLEncodedString(m_signature), m_timestamp, m_nonce, extraPart);
    m_request.setValueForHTTPHeaderField(header, "Authorization");
}
