/*
 * Produces an OAuth signature value for a request by the named method: HMAC-SHA1 over the
 * signature base string, or PLAINTEXT, which is the secret itself.
 */
#include "cloudstore/GOAuthSignatureParameter.h"

#include "cloudstore/GOAuthURLRequest.h"

#include "utilities/OAuthSigning.h"

#include "platform/foundation/Format.h"

using platform::Error;

platform::Result<GOAuthSignatureParameter> GOAuthSignatureParameter::initWithText_andSecret_forRequest_usingMethod(
    const std::string& text, const std::string& secret, const GOAuthURLRequest& request, const std::string& method)
{
    if (method == "HMAC-SHA1")
        return initUsingHMAC_SHA1WithText_andSecret_forRequest(text, secret, request);
    // PLAINTEXT ignores the text and the request and uses the secret unchanged.
    if (method == "PLAINTEXT")
        return GOAuthSignatureParameter(secret);
    // Any other method name, including one differing only in case, fails with code 1 in
    // kGOAuthErrorDomain.
    return Error(kGOAuthErrorDomain, 1,
        { { platform::kLocalizedDescriptionKey,
            platform::format("The signature method \"%@\" is not currently support by GOAuthConnection", method) } });
}

GOAuthSignatureParameter GOAuthSignatureParameter::initUsingHMAC_SHA1WithText_andSecret_forRequest(
    const std::string& text, const std::string& secret, const GOAuthURLRequest& request)
{
    return GOAuthSignatureParameter(
        HMAC_SHA1SignatureForText_usingSecret(signatureBaseStringUsingParameterString_forRequest(text, request), secret));
}

std::string GOAuthSignatureParameter::signatureBaseStringUsingParameterString_forRequest(
    const std::string& text, const GOAuthURLRequest& request)
{
    // The HTTP method is joined unescaped, while the base URI and the parameter text are each
    // passed through GOAuthEscape first.
    return platform::format("%@&%@&%@", request.HTTPMethod(), GOAuthEscape(oauthBaseStringURI(request.url())), GOAuthEscape(text));
}

std::string GOAuthSignatureParameter::HMAC_SHA1SignatureForText_usingSecret(const std::string& text, const std::string& secret)
{
    return oauthHMACSHA1Signature(text, secret);
}
