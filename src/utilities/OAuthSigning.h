#pragma once

// The pieces of OAuth 1.0 request signing (RFC 5849) that both OAuth clients of the system
// share: the escaping of names, values and URLs, the normalised URL and parameter list of
// the signature base string, the signing key made of the two secrets, and the HMAC-SHA1
// signature of a base string. Each client gathers its own parameters and writes its own
// header or parameters around these.

#include "platform/net/URL.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One parameter of a signed request, name and value as text (not escaped).
using OAuthParameter = std::pair<std::string, std::string>;

// Keeps the unreserved characters of RFC 3986 and writes every other byte of the UTF-8
// text as "%XX" with upper-case digits.
std::string oauthEscape(std::string_view text);

// A form-encoded query or body ("a=1&b=x+y") as parameters: "+" is a space, escapes are
// decoded, a pair without "=" has an empty value. Escapes that do not decode to UTF-8 are
// kept as they arrived.
std::vector<OAuthParameter> oauthFormDecode(std::string_view text);

// The URL as the base string names it: scheme and host in lower case, no default port,
// "/" for an empty path, neither query nor fragment.
std::string oauthBaseStringURI(const platform::net::URL& url);

// The parameters escaped, sorted by escaped name and then escaped value, and joined as
// "name=value&..." (the third part of the base string, before its own escaping).
std::string oauthNormalizedParameters(const std::vector<OAuthParameter>& parameters);

// method "&" escape(base string URI) "&" escape(normalised parameters).
std::string oauthSignatureBaseString(std::string_view method, const platform::net::URL& url, const std::vector<OAuthParameter>& parameters);

// escape(consumer secret) "&" escape(token secret); an empty token secret leaves the key
// ending in "&".
std::string oauthSigningKey(std::string_view consumerSecret, std::string_view tokenSecret);

// Base64 of the HMAC-SHA1 of the base string keyed with `key` (28 characters).
std::string oauthHMACSHA1Signature(std::string_view baseString, std::string_view key);
