#pragma once

// GOAuthSignatureParameter: the "oauth_signature" parameter of a signed request, made for
// one of the two methods OAuth 1.0 requests here use. "PLAINTEXT" sends the signing key
// itself, so it is only ever made for https requests (see GOAuthURLRequest); "HMAC-SHA1"
// signs the base string of RFC 5849 section 3.4.1.

#include "cloudstore/GOURLRequestParameter.h"

#include "platform/foundation/Result.h"

#include <string>

class GOAuthURLRequest;

inline constexpr const char* kGOAuthErrorDomain = "org.tellora.oauth";

class GOAuthSignatureParameter : public GOURLRequestParameter {
public:
    // The parameter for `method`; an error for methods other than the two above.
    static platform::Result<GOAuthSignatureParameter> initWithText_andSecret_forRequest_usingMethod(
        const std::string& text, const std::string& secret, const GOAuthURLRequest& request, const std::string& method);
    static GOAuthSignatureParameter initUsingHMAC_SHA1WithText_andSecret_forRequest(
        const std::string& text, const std::string& secret, const GOAuthURLRequest& request);

    // method "&" escape(normalized URL) "&" escape(parameter text).
    static std::string signatureBaseStringUsingParameterString_forRequest(const std::string& text, const GOAuthURLRequest& request);
    // Base64 of the HMAC-SHA1 of the text keyed with the secret (28 characters).
    static std::string HMAC_SHA1SignatureForText_usingSecret(const std::string& text, const std::string& secret);

private:
    explicit GOAuthSignatureParameter(std::string value) : GOURLRequestParameter("oauth_signature", std::move(value)) { }
};
