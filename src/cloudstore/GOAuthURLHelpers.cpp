/*
 * URL and text helpers for the OAuth layer: a dotted-quad test, query merging that splits a URL's
 * absolute text at its first "?", rebuilds the query as a GOURLRequestParameter string and parses
 * the result again, a host-in-domain test built on the dotted-quad test, and the text encoding of
 * a response.
 */
#include "cloudstore/GOAuthURLHelpers.h"

#include "platform/foundation/Text.h"

#include <algorithm>

using platform::net::URL;

bool isIPAddress(std::string_view text)
{
    auto parts = platform::text::components(text, ".");
    if (parts.size() != 4)
        return false;
    return std::all_of(parts.begin(), parts.end(), [](const std::string& part) {
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos)
            return false;
        return std::stoi(part) <= 254;
    });
}

namespace {

// The URL text before its "?" and the pairs of its query, when it has one.
std::pair<std::string, std::optional<std::string>> splitQuery(const URL& url)
{
    std::string text = url.absoluteString();
    auto mark = text.find('?');
    if (mark == std::string::npos)
        return { text, std::nullopt };
    return { text.substr(0, mark), text.substr(mark + 1) };
}

URL withQuery(const URL& original, const std::string& base, const std::string& query)
{
    // An empty query gives the bare base. If the URL parser refuses the text, the caller's URL
    // comes back unchanged.
    return URL::parse(query.empty() ? base : base + "?" + query).value_or(original);
}

}

URL urlByAddingParameters(const URL& url, const std::vector<GOURLRequestParameter>& parameters)
{
    auto [base, query] = splitQuery(url);
    std::vector<GOURLRequestParameter> all;
    if (query)
        all = GOURLRequestParameter::parametersFromString(*query);
    // The URL's own pairs stay first and the added ones follow unsorted, so a repeated name
    // appears twice.
    all.insert(all.end(), parameters.begin(), parameters.end());
    return withQuery(url, base, GOURLRequestParameter::parameterStringForParameters(all));
}

URL urlByAddingParameterDictionary(const URL& url, const std::map<std::string, std::string>& parameters)
{
    auto [base, query] = splitQuery(url);
    if (!query) {
        if (parameters.empty())
            return url;
        return withQuery(url, base, GOURLRequestParameter::parameterStringForDictionary(parameters));
    }
    auto merged = parameters;
    // The URL's own pairs overwrite given ones of the same name, and the result follows the map's
    // order by raw name.
    for (auto& [name, value] : GOURLRequestParameter::parameterDictionaryFromString(*query))
        merged.insert_or_assign(name, value);
    return withQuery(url, base, GOURLRequestParameter::parameterStringForDictionary(merged));
}

bool domainMatches(const URL& url, std::string_view domain)
{
    const std::string& host = url.host();
    if (isIPAddress(host))
        return host == domain;
    if (host.size() > domain.size()) {
        // For host "x.y.z" and domain ".y.z", the match is found at 1 and 1 + 4 == 5, so it
        // succeeds; this comparison keeps case.
        auto found = host.find(domain);
        return found != std::string::npos && found + domain.size() == host.size();
    }
    if (host.size() + 1 == domain.size())
        return platform::text::toLowerASCII(domain.substr(1)) == platform::text::toLowerASCII(host);
    return false;
}

platform::StringEncoding responseEncoding(const platform::net::URLResponse& response)
{
    if (auto named = platform::encoding::fromIANAName(response.textEncodingName()))
        return *named;
    return platform::StringEncoding::UTF8;
}
