#pragma once

// What the loopback service peers need to read requests the way a real service would:
// percent-decoding, form bodies, multipart bodies, OAuth escaping and signatures, and
// Basic credentials. Written independently of the application's own code, so that a
// fault there is not mirrored here.

#include "peers/OriginServer.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace peers {

// "%XX" decoded; with `plusIsSpace` "+" stands for a space (form bodies).
std::string percentDecode(const std::string& text, bool plusIsSpace = false);
// RFC 3986 unreserved characters kept, everything else "%XX".
std::string oauthEscape(const std::string& text);
// "a=1&b=2" as pairs in order (names and values decoded as a form).
std::vector<std::pair<std::string, std::string>> formPairs(const std::string& text);
std::map<std::string, std::string> formFields(const std::string& text);
// The query of a request target, decoded as a form.
std::map<std::string, std::string> queryFields(const RecordedRequest& request);

struct MultipartPart {
    std::map<std::string, std::string> headers; // names in lower case
    std::string name;
    std::optional<std::string> filename;
    std::string body;
};
// The parts of a multipart/form-data body; nothing when the body does not parse.
std::optional<std::vector<MultipartPart>> multipartParts(const RecordedRequest& request);

std::string base64(const std::string& bytes);
std::string hmacSHA1Base64(const std::string& key, const std::string& text);
std::string md5Bytes(const std::string& bytes);
std::string md5Hex(const std::string& bytes);
// "user:password" of a Basic Authorization header.
std::optional<std::pair<std::string, std::string>> basicCredentials(const RecordedRequest& request);

}
