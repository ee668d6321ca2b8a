/*
 * Turns a URL, an HTTP method and parameters into a signed URL request. The parameters are sorted
 * and joined into one escaped string, which goes with this request to GOAuthSignatureParameter;
 * the signature is then appended to a GET's query or to a POST's form body. The constructor or
 * initWithURLRequest fills the state, and setHTTPMethod and addParameters adjust it. The signing
 * call reorders the parameters and, on success, keeps its result in m_urlRequest.
 */
#include "cloudstore/GOAuthURLRequest.h"

#include "cloudstore/GOAuthSignatureParameter.h"

#include "platform/foundation/Format.h"

#include <algorithm>

using platform::Error;
using platform::net::URL;
using platform::net::URLRequest;

namespace {

// Errors carry kGOAuthErrorDomain and the description under the localized-description key. Code 3
// is PLAINTEXT without https; code 2 is a URL that cannot be formed or an unsupported HTTP method.
Error oauthError(long code, std::string description)
{
    return Error(kGOAuthErrorDomain, code, { { platform::kLocalizedDescriptionKey, std::move(description) } });
}

}

GOAuthURLRequest GOAuthURLRequest::initWithURLRequest(const URLRequest& request)
{
    GOAuthURLRequest oauth(
        urlByRemovingQuery(request.url()), GOURLRequestParameter::parametersFromString(request.url().query().value_or(std::string())));
    oauth.setHTTPMethod(request.httpMethod());
    return oauth;
}

void GOAuthURLRequest::addParameters(const std::vector<GOURLRequestParameter>& parameters)
{
    m_parameters.insert(m_parameters.end(), parameters.begin(), parameters.end());
}

std::string GOAuthURLRequest::absoluteNormalizedString(const URL& url)
{
    std::string text = url.absoluteString();
    if (url.percentEncodedPath().empty() && !url.query())
        text += "/";
    return text;
}

URL GOAuthURLRequest::urlByRemovingQuery(const URL& url)
{
    const std::string& text = url.absoluteString();
    std::size_t question = text.find('?');
    if (question == std::string::npos)
        return url;
    // If the parser refuses the prefix, the URL comes back with its query.
    return URL::parse(std::string_view(text).substr(0, question)).value_or(url);
}

platform::Result<URLRequest> GOAuthURLRequest::urlRequestSignedWithSecret_usingMethod(const std::string& secret, const std::string& method)
{
    // The secret travels in the clear with PLAINTEXT: never over anything but TLS.
    if (method == "PLAINTEXT" && m_url.scheme() != "https")
        return oauthError(3, platform::format("A PLAINTEXT signature is only sent over https, not to %@", m_url.scheme()));

    // A query the URL still carries is signed too: a GET sends it with the other parameters,
    // a POST keeps it in its URL.
    auto queryParameters = GOURLRequestParameter::parametersFromString(m_url.query().value_or(std::string()));
    URL target = m_url;
    if (m_method == "GET" && !queryParameters.empty()) {
        target = urlByRemovingQuery(m_url);
        // For a GET, the query's pairs join m_parameters and leave the URL, so they are sent once,
        // in the rebuilt query. This changes the object's own list.
        m_parameters.insert(m_parameters.begin(), queryParameters.begin(), queryParameters.end());
        queryParameters.clear();
    }
    std::stable_sort(m_parameters.begin(), m_parameters.end());
    std::string text = GOURLRequestParameter::parameterStringForParameters(m_parameters);
    auto signedParameters = m_parameters;
    // For a POST, the URL's query pairs stay in queryParameters and enter only the signed set,
    // while text, which becomes the body, holds m_parameters alone.
    signedParameters.insert(signedParameters.end(), queryParameters.begin(), queryParameters.end());
    std::stable_sort(signedParameters.begin(), signedParameters.end());
    auto signature = TRY(GOAuthSignatureParameter::initWithText_andSecret_forRequest_usingMethod(
        GOURLRequestParameter::parameterStringForParameters(signedParameters), secret, *this, method));
    if (!text.empty())
        text += "&";
    text += signature.URLEncodedParameterString();

    URLRequest request(m_url);
    // A GET whose parameter list is empty falls through to the error branch, as do methods other
    // than GET and POST.
    if (m_method == "GET" && !m_parameters.empty()) {
        auto url = URL::parse(target.absoluteString() + "?" + text);
        if (!url)
            return oauthError(2, "The signed request's URL could not be formed");
        request.setURL(*url);
    } else if (m_method == "POST") {
        request.setHTTPBody(platform::Data(text.begin(), text.end()));
        request.setValueForHTTPHeaderField(std::to_string(text.size()), "Content-Length");
        request.setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
    } else {
        return oauthError(2, platform::format("The requested HTTP method, %@, is not supported", m_method));
    }
    request.setHTTPMethod(m_method);
    m_urlRequest = request;
    return request;
}
