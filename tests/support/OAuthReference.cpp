/*
 * Sends a batch of signed requests to the reference checker and turns its output into one verdict
 * per request. Each request is written as one JSON object per line, in request order, and the
 * output is split back into lines in that same order. If the checker did not run, the result is a
 * single line explaining why.
 */
#include "support/OAuthReference.h"

#include "support/ReferenceScript.h"

#include <cstdio>
#include <sstream>

namespace testsupport {

namespace {

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}

std::vector<std::string> verifyWithReferenceOAuth(const std::vector<SignedOAuthRequest>& requests)
{
    std::ostringstream input;
    for (const auto& request : requests) {
        input << "{\"method\":" << jsonString(request.method) << ",\"uri\":" << jsonString(request.uri)
              << ",\"authorization\":" << jsonString(request.authorization) << ",\"content_type\":" << jsonString(request.contentType)
              << ",\"body\":" << jsonString(request.body) << ",\"consumer_secret\":" << jsonString(request.consumerSecret)
              << ",\"token_secret\":" << jsonString(request.tokenSecret) << "}\n";
    }
    auto run = runReferenceScript("verify_oauth_signatures.py", input.str());
    if (!run.ran)
        return { "reference failed: " + run.output };
    std::vector<std::string> verdicts;
    std::istringstream lines(run.output);
    // getline gives no empty entry after a final newline, and empty output gives no verdicts at
    // all.
    for (std::string line; std::getline(lines, line);)
        verdicts.push_back(line);
    return verdicts;
}

}
