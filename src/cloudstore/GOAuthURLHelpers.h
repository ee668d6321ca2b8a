#pragma once

// The OAuth layer's URL and string helpers. The OAuth escaping of a text is GOAuthEscape
// (GOURLRequestParameter.h); the normalized URL text and the URL without its query are
// GOAuthURLRequest's.

#include "cloudstore/GOURLRequestParameter.h"
#include "platform/foundation/Encoding.h"
#include "platform/net/URL.h"
#include "platform/net/URLResponse.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

// Four parts separated by ".", each only digits and at most 254 (255 is refused).
bool isIPAddress(std::string_view text);

// The URL's own query pairs (when it has a "?"), then the given ones, after the text
// before the "?".
platform::net::URL urlByAddingParameters(const platform::net::URL& url, const std::vector<GOURLRequestParameter>& parameters);
// Without a "?": the URL itself for no pairs, else the pairs as its query. With one: the
// pairs, replaced by the URL's own pairs of equal names, after the text before the "?".
platform::net::URL urlByAddingParameterDictionary(const platform::net::URL& url, const std::map<std::string, std::string>& parameters);

// Whether the URL's host lies in the domain: an IP address only equals it; a longer host
// matches when the domain's first occurrence in it ends the host (".y.z" and "y.z" both
// match "x.y.z"); a host one character shorter matches when the domain without its first
// character equals it, ignoring case ("y.z" matches ".y.z").
bool domainMatches(const platform::net::URL& url, std::string_view domain);

// The encoding the response's text encoding name names; UTF-8 when it names none or one
// that is unknown.
platform::StringEncoding responseEncoding(const platform::net::URLResponse& response);
