#pragma once

// The pieces of OAuth 1.0 request signing (RFC 5849) that both OAuth clients of the system
// share: the escaping of names, values and URLs, the signing key made of the two secrets,
// and the HMAC-SHA1 signature of a base string. Each client builds its own base string
// and writes its own header or parameters around these.

#include <string>
#include <string_view>

// Keeps the unreserved characters of RFC 3986 and writes every other byte of the UTF-8
// text as "%XX" with upper-case digits.
std::string oauthEscape(std::string_view text);

// escape(consumer secret) "&" escape(token secret); an empty token secret leaves the key
// ending in "&".
std::string oauthSigningKey(std::string_view consumerSecret, std::string_view tokenSecret);

// Base64 of the HMAC-SHA1 of the base string keyed with `key` (28 characters).
std::string oauthHMACSHA1Signature(std::string_view baseString, std::string_view key);
