/*
 * Parses and resolves URLs without rewriting the text given: parseAbsolute checks the characters,
 * then splits off scheme, fragment, query, authority (user info, host, port) and path in that
 * order, keeping each piece as it appears and the whole input as the absolute string. Relative
 * resolution assembles a new absolute string from the base's parts and the reference and parses
 * that again, so every URL returned has passed the same checks. Accessors decode percent-escapes
 * on demand and fall back to the raw text when decoding fails.
 */
#include "platform/net/URL.h"

#include "platform/net/AddressScanning.h"

#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/Text.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <vector>

namespace platform::net {

namespace {

// Decoded text, or the text as it stands when its escapes do not decode to UTF-8.
std::string decodePercent(std::string_view text)
{
    // unescape gives nothing when the escapes do not form UTF-8; the escaped text is returned
    // then, so accessors never fail on it.
    auto decoded = platform::unescape(text);
    return decoded ? *decoded : std::string(text);
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view input)
{
    // Splits on '/', keeps ordinary segments (empty ones too), drops '.', and on '..' drops the
    // last kept segment; a path ending in '.' or '..' keeps a trailing slash. E.g. "/a/b/../c"
    // gives "/a/c", "/a/./" gives "/a/", and "/.." gives "/" because '..' above the root is
    // ignored.
    std::vector<std::string> output;
    bool absolute = !input.empty() && input.front() == '/';
    std::size_t pos = absolute ? 1 : 0;
    bool trailingSlash = false;
    // After a final '/' pos equals the size, which yields one empty last segment and so keeps the
    // trailing slash.
    while (pos <= input.size()) {
        std::size_t slash = input.find('/', pos);
        std::string_view segment = input.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        bool last = slash == std::string_view::npos;
        if (segment == ".") {
            trailingSlash = true;
        } else if (segment == "..") {
            if (!output.empty())
                output.pop_back();
            trailingSlash = true;
        } else {
            output.emplace_back(segment);
            trailingSlash = false;
        }
        if (last)
            break;
        pos = slash + 1;
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (i)
            result += '/';
        result += output[i];
    }
    if (trailingSlash && !result.empty() && result.back() != '/')
        result += '/';
    return result;
}

std::string mergePaths(const URL& base, std::string_view reference)
{
    if (base.hasAuthority() && base.percentEncodedPath().empty())
        return "/" + std::string(reference);
    const std::string& basePath = base.percentEncodedPath();
    // Otherwise the reference replaces everything after the base path's last '/': "/a/b" and "c"
    // give "/a/c"; a base path without '/' gives the reference alone.
    auto slash = basePath.rfind('/');
    if (slash == std::string::npos)
        return std::string(reference);
    return basePath.substr(0, slash + 1) + std::string(reference);
}

}

namespace {

// The character set, escapes and the single "#" of a URL's text.
bool hasOnlyURLCharacters(std::string_view text)
{
    // Refuses any character address::isNeverLiteral flags, a '%' without two hex digits after it
    // (e.g. "%4" at the end or "%zz"), and a second '#'.
    bool seenHash = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (address::isNeverLiteral(c))
            return false;
        if (c == '%' && (i + 2 >= text.size() || !address::isHexDigit(text[i + 1]) || !address::isHexDigit(text[i + 2])))
            return false;
        if (c == '#') {
            if (seenHash)
                return false;
            seenHash = true;
        }
    }
    return true;
}

// A port of digits only, no larger than an int holds.
std::optional<int> parsePortNumber(std::string_view digits)
{
    // Checked after every digit, so it stops at INT_MAX + 1 before overflowing; non-digits,
    // including a sign, refuse the port.
    long long port = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        port = port * 10 + (c - '0');
        if (port > INT_MAX)
            return std::nullopt;
    }
    return static_cast<int>(port);
}

}

std::optional<URL> URL::parseAbsolute(std::string_view text)
{
    if (text.empty() || !hasOnlyURLCharacters(text))
        return std::nullopt;

    // No scheme means no URL; the scheme is stored lower-case while m_string keeps the case given.
    const std::optional<std::size_t> colon = address::schemeColon(text);
    if (!colon)
        return std::nullopt;
    URL url;
    url.m_scheme = platform::text::toLowerASCII(text.substr(0, *colon));
    std::string_view rest = text.substr(*colon + 1);

    // The fragment is split off first, so a '?' after the '#' stays in the fragment; the query
    // then ends the path.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.m_fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        url.m_query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        url.m_hasAuthority = true;
        rest.remove_prefix(2);
        std::size_t end = rest.find('/');
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        // The last '@' separates user info, so "a@b@h" gives user info "a@b" and host "h".
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            url.m_userInfo = std::string(authority.substr(0, at));
            authority = authority.substr(at + 1);
        }
        std::string_view portText;
        bool hasPort = false;
        // A bracketed host is stored without its brackets; after ']' only ':' and a port may
        // follow.
        if (!authority.empty() && authority.front() == '[') {
            auto close = authority.find(']');
            if (close == std::string_view::npos)
                return std::nullopt;
            url.m_host = std::string(authority.substr(1, close - 1));
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after.front() != ':')
                    return std::nullopt;
                hasPort = true;
                portText = after.substr(1);
            }
        } else {
            // The last colon starts the port: "h:8080" gives host "h" and port 8080, "h:x" is
            // refused below.
            auto portColon = authority.rfind(':');
            if (portColon != std::string_view::npos) {
                hasPort = true;
                portText = authority.substr(portColon + 1);
                authority = authority.substr(0, portColon);
            }
            url.m_host = std::string(authority);
        }
        // Brackets are allowed only around a host; anywhere else in the host, user info, path or
        // query the text is refused.
        if (url.m_host.find_first_of("[]") != std::string::npos)
            return std::nullopt;
        // "host:" with nothing after the colon has no port, as before.
        if (hasPort && !portText.empty()) {
            url.m_port = parsePortNumber(portText);
            if (!url.m_port)
                return std::nullopt;
        }
        if (url.m_userInfo && url.m_userInfo->find_first_of("[]") != std::string::npos)
            return std::nullopt;
    }
    if (rest.find_first_of("[]") != std::string_view::npos)
        return std::nullopt;
    if (url.m_query && url.m_query->find_first_of("[]") != std::string::npos)
        return std::nullopt;
    // The path is kept as given, with no dot-segment removal for an absolute URL.
    url.m_path = std::string(rest);
    url.m_string = std::string(text);
    return url;
}

std::optional<URL> URL::parse(std::string_view text)
{
    return parseAbsolute(text);
}

std::optional<URL> URL::parse(std::string_view text, const URL& base)
{
    // A reference with its own scheme stands alone.
    if (address::schemeColon(text))
        return parseAbsolute(text);
    // A relative reference needs a valid base; a default-constructed URL has an empty string and
    // ends here.
    if (!base.isValid())
        return std::nullopt;
    // Check the reference's characters by parsing it under a throwaway scheme.
    auto reference = parseAbsolute("x:" + std::string(text));
    if (!reference)
        return std::nullopt;

    // The result is assembled as text from the base's parts and the reference's pieces, then
    // parsed as an absolute URL.
    std::string target = base.m_scheme + ":";
    std::string_view rest = text;
    std::string fragmentPart;
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        fragmentPart = std::string(rest.substr(hash));
        rest = rest.substr(0, hash);
    }
    std::string queryPart;
    bool hasQuery = false;
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        queryPart = std::string(rest.substr(question));
        hasQuery = true;
        rest = rest.substr(0, question);
    }
    // parseAbsolute strips IPv6 brackets, so a host containing ':' is bracketed again; a base
    // without an authority adds nothing.
    auto baseAuthority = [&] {
        std::string authority;
        if (!base.m_hasAuthority)
            return authority;
        authority = "//";
        if (base.m_userInfo)
            authority += *base.m_userInfo + "@";
        authority += base.m_host.find(':') != std::string::npos ? "[" + base.m_host + "]" : base.m_host;
        if (base.m_port)
            authority += ":" + std::to_string(*base.m_port);
        return authority;
    };
    // A network-path reference ("//host/p") brings its own authority; only the scheme comes from
    // the base.
    if (rest.starts_with("//")) {
        target += std::string(rest.substr(0, 2));
        rest.remove_prefix(2);
        std::size_t end = rest.find('/');
        target += std::string(rest.substr(0, end));
        std::string path = end == std::string_view::npos ? std::string() : removeDotSegments(rest.substr(end));
        target += path + queryPart;
    } else if (rest.empty()) {
        target += baseAuthority() + base.m_path;
        if (hasQuery)
            target += queryPart;
        else if (base.m_query)
            target += "?" + *base.m_query;
    } else if (rest.front() == '/') {
        target += baseAuthority() + removeDotSegments(rest) + queryPart;
    } else {
        target += baseAuthority() + removeDotSegments(mergePaths(base, rest)) + queryPart;
    }
    target += fragmentPart;
    // Parsing the assembled text applies every absolute-URL check to the result.
    return parseAbsolute(target);
}

URL URL::fileURL(std::string_view path, bool isDirectory)
{
    std::string absolute(path);
    if (absolute.empty() || absolute.front() != '/') {
        char buffer[PATH_MAX];
        // When getcwd fails the root is used; e.g. cwd "/home/x" and "a.txt" give "/home/x/a.txt".
        std::string cwd = ::getcwd(buffer, sizeof buffer) ? buffer : "/";
        if (cwd.back() != '/')
            cwd += '/';
        absolute = cwd + absolute;
    }
    // A directory URL always ends in '/'; path() strips it again.
    if (isDirectory && absolute.back() != '/')
        absolute += '/';
    auto url = parseAbsolute("file://" + platform::escapeLegacy(absolute, "#?"));
    // When the escaped text still does not parse, the result is an empty URL for which isValid()
    // is false.
    return url ? *url : URL();
}

std::string URL::resourceSpecifier() const
{
    // Text after the first ':', e.g. "mailto:a@b" gives "a@b"; an empty URL gives "".
    auto colon = m_string.find(':');
    return colon == std::string::npos ? std::string() : m_string.substr(colon + 1);
}

std::optional<std::string> URL::user() const
{
    if (!m_userInfo)
        return std::nullopt;
    auto colon = m_userInfo->find(':');
    // Without ':' the whole user info is the user.
    return decodePercent(std::string_view(*m_userInfo).substr(0, colon));
}

std::optional<std::string> URL::password() const
{
    if (!m_userInfo)
        return std::nullopt;
    auto colon = m_userInfo->find(':');
    // "u:" gives the password "", "u" gives none.
    if (colon == std::string::npos)
        return std::nullopt;
    return decodePercent(std::string_view(*m_userInfo).substr(colon + 1));
}

std::string URL::path() const
{
    std::string decoded = decodePercent(m_path);
    // E.g. "/a%20b/" gives "/a b"; "/" itself stays as it is.
    if (decoded.size() > 1 && decoded.back() == '/')
        decoded.pop_back();
    return decoded;
}

std::string URL::pathAndQuery() const
{
    std::string out = m_path.empty() ? "/" : m_path;
    if (m_query)
        out += "?" + *m_query;
    return out;
}

std::string URL::lastPathComponent() const
{
    std::string p = path();
    // The root stays "/"; otherwise the text after the last '/', e.g. "/a/b.txt" gives "b.txt",
    // and an empty path gives "".
    if (p == "/")
        return p;
    auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string URL::pathExtension() const
{
    std::string last = lastPathComponent();
    auto dot = last.rfind('.');
    // A dot at the start or end means no extension: ".profile" and "x." give "", "a.tar.gz" gives
    // "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size())
        return {};
    return last.substr(dot + 1);
}

URL URL::withoutFragment() const
{
    if (!m_fragment)
        return *this;
    // The parser admits one '#' at most, so cutting at it removes exactly the fragment; reparsing
    // rebuilds the parts.
    auto copy = parseAbsolute(std::string_view(m_string).substr(0, m_string.find('#')));
    return copy ? *copy : *this;
}

}
