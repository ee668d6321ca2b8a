#pragma once

// GOAuthURLRequest: a URL, an HTTP method and a list of parameters, turned into a signed
// URL request. For GET the sorted parameters and the signature go into the query; for
// POST into a form-encoded body, the URL unchanged.
//
// A PLAINTEXT signature is the consumer and token secrets themselves, so a PLAINTEXT
// request is refused unless its URL is https.

#include "cloudstore/GOURLRequestParameter.h"

#include "platform/foundation/Result.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"

#include <optional>
#include <string>
#include <vector>

class GOAuthURLRequest {
public:
    GOAuthURLRequest(platform::net::URL url, std::vector<GOURLRequestParameter> parameters = {})
        : m_url(std::move(url)),
          m_parameters(std::move(parameters))
    {
    }
    // The request's URL without its query, the query's pairs as parameters, its method.
    static GOAuthURLRequest initWithURLRequest(const platform::net::URLRequest& request);

    const platform::net::URL& url() const { return m_url; }
    const std::string& HTTPMethod() const { return m_method; }
    void setHTTPMethod(std::string method) { m_method = std::move(method); }
    const std::vector<GOURLRequestParameter>& parameters() const { return m_parameters; }
    void addParameters(const std::vector<GOURLRequestParameter>& parameters);
    const std::optional<platform::net::URLRequest>& urlRequest() const { return m_urlRequest; }

    // Sorts the parameters, signs them with `secret` by `method` and returns the URL
    // request (also kept in urlRequest()). Errors: an unsupported signature method, an
    // HTTP method other than GET (with parameters) and POST, PLAINTEXT without https.
    platform::Result<platform::net::URLRequest> urlRequestSignedWithSecret_usingMethod(
        const std::string& secret, const std::string& method);

    // The absolute URL text, with "/" added when it has neither path nor query.
    static std::string absoluteNormalizedString(const platform::net::URL& url);
    // The URL text up to its first "?".
    static platform::net::URL urlByRemovingQuery(const platform::net::URL& url);

private:
    platform::net::URL m_url;
    std::string m_method { "GET" };
    std::vector<GOURLRequestParameter> m_parameters;
    std::optional<platform::net::URLRequest> m_urlRequest;
};
