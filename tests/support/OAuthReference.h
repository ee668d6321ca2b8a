#pragma once

// Checks signed requests against an independent OAuth 1.0a implementation (the Python
// oauthlib package, run as tests/support/verify_oauth_signatures.py), the way a standard
// server would verify them.

#include <string>
#include <vector>

namespace testsupport {

struct SignedOAuthRequest {
    std::string method;
    std::string uri;
    std::string authorization; // header value, or empty when the signature rides in the query or body
    std::string contentType;
    std::string body;
    std::string consumerSecret;
    std::string tokenSecret;
};

// One verdict per request: "ok", or "bad" and the base string the reference expected.
// Answers a single "reference failed: ..." line when the reference could not run.
std::vector<std::string> verifyWithReferenceOAuth(const std::vector<SignedOAuthRequest>& requests);

}
