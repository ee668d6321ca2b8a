/*
 * HMAC-SHA1 signing is handed entirely to the shared OAuth signing helper.
 */
#include "sharing/OCSignatureProvider.h"

#include "utilities/OAuthSigning.h"

std::string OCHMAC_SHA1SignatureProvider::signClearText_withSecret(const std::string& text, const std::string& secret) const
{
    return oauthHMACSHA1Signature(text, secret);
}
