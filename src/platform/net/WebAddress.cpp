/*
 * Turns loosely written web addresses into strict URL values: the text is first rewritten the way
 * browsers read it and only then handed to URL::parse. parseWebAddress strips controls,
 * lower-cases the scheme and passes what follows its colon to parseAbsoluteAddress. That function
 * rebuilds the address piece by piece: escaped user info, a host mapped by specialHost, a checked
 * port with any default dropped, then the path, query and fragment from escapedTail. The overload
 * with a base reads a same-special-scheme reference as relative and sends a "//" reference down
 * the absolute path. For a special base, it runs the resolved URL through parseAbsoluteAddress
 * again.
 */
#include "platform/net/WebAddress.h"

#include "platform/net/AddressScanning.h"

#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/Text.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::net {

namespace {

// Chooses which delimiters mustEscape adds on top of the bytes escaped everywhere; each part
// escapes the characters that would otherwise end it.
enum class AddressPart { UserInfo, Path, Query, Fragment };

// Compared exactly, so the scheme must already be lower-case; schemeOf lower-cases what it finds.
bool isSpecialScheme(std::string_view scheme)
{
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" || scheme == "file";
}

// Empty for "file" and every other scheme, and an empty optional compares unequal to any int, so
// parseAbsoluteAddress keeps every port written for them.
std::optional<int> defaultPort(std::string_view scheme)
{
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return std::nullopt;
}

// Leading and trailing controls and spaces go, and tabs and line breaks anywhere.
std::string withoutControls(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    // Only tab, CR and LF are dropped inside the text ("ht\ntp" reads as "http"); inner spaces
    // stay, to be escaped later.
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r')
            out += c;
    }
    return out;
}

// The scheme at the start of the text (lower-cased) and where its colon is, if it has one.
std::optional<std::pair<std::string, std::size_t>> schemeOf(std::string_view text)
{
    // With no colon found there is no scheme, and both overloads of parseWebAddress then refuse
    // the text or read it as relative.
    const std::optional<std::size_t> colon = address::schemeColon(text);
    if (!colon)
        return std::nullopt;
    return std::make_pair(text::toLowerASCII(text.substr(0, *colon)), *colon);
}

// Bytes a browser escapes in that part, and every byte URL refuses anywhere.
bool mustEscape(unsigned char c, AddressPart part, bool special)
{
    // The brackets are escaped in every part; specialHost accepts them only when they wrap the
    // whole host.
    if (address::isNeverLiteral(static_cast<char>(c)) || c == '[' || c == ']')
        return true;
    switch (part) {
    case AddressPart::UserInfo:
        return c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || c == '?' || c == '#';
    case AddressPart::Path:
        return c == '?' || c == '#';
    case AddressPart::Query:
        // The single quote is escaped in the query only under a special scheme; "?a='b'" under
        // http becomes "?a=%27b%27".
        return c == '#' || (special && c == '\'');
    case AddressPart::Fragment:
        return c == '#';
    }
    // Reached only for a value outside the four parts, which then gets no extra escaping.
    return false;
}

std::string escaped(std::string_view text, AddressPart part, bool special)
{
    // Upper-case digits, so a byte 0x5B is written "%5B".
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // An escape stays as written; a "%" that starts none is itself escaped.
            const bool startsEscape = i + 2 < text.size() && address::isHexDigit(text[i + 1]) && address::isHexDigit(text[i + 2]);
            out += startsEscape ? "%" : "%25";
            continue;
        }
        // Each byte is escaped on its own, so a multi-byte UTF-8 character refused by
        // isNeverLiteral becomes one escape per byte.
        if (mustEscape(c, part, special)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

// A path's "." and ".." segments resolved, "%2e" read as a dot, as browsers do for the
// special schemes.
std::string resolvedPath(std::string_view path)
{
    // Compared case-insensitively because this runs on already escaped text, where a dot may
    // appear as "%2e" or "%2E".
    auto isDot = [](std::string_view segment) { return segment == "." || text::toLowerASCII(segment) == "%2e"; };
    auto isDoubleDot = [](std::string_view segment) {
        const std::string lower = text::toLowerASCII(segment);
        return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
    };
    std::vector<std::string_view> segments;
    // Skipping the leading slash keeps the first segment from being empty.
    std::size_t start = path.starts_with('/') ? 1 : 0;
    bool endsInDirectory = false;
    // The "<=" lets a trailing slash yield one empty final segment, which is kept, so "/a/" stays
    // "/a/".
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::string_view segment = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        const bool last = slash == std::string_view::npos;
        if (isDoubleDot(segment)) {
            // A ".." at the root has nothing to remove: "/../a" becomes "/a", and "/a/b/../c"
            // becomes "/a/c".
            if (!segments.empty())
                segments.pop_back();
            endsInDirectory = true;
        } else if (isDot(segment)) {
            endsInDirectory = true;
        } else {
            segments.push_back(segment);
            endsInDirectory = false;
        }
        if (last)
            break;
        start = slash + 1;
    }
    std::string out;
    for (std::string_view segment : segments) {
        out += '/';
        out += segment;
    }
    // A path ending in "." or ".." keeps its trailing slash ("/a/b/.." gives "/a/"), and an empty
    // path becomes "/".
    if (endsInDirectory || out.empty())
        out += '/';
    return out;
}

// One part of an IPv4 address: decimal, hexadecimal after "0x", octal after a leading "0".
std::optional<std::uint64_t> ipv4Number(std::string_view part)
{
    // An empty label (as in "1..2") is no number.
    if (part.empty())
        return std::nullopt;
    int radix = 10;
    // A bare "0x" leaves no digits and reads as 0; a lone "0" stays decimal.
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        radix = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (char c : part) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (radix == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (radix == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        // A digit too large for the radix refuses the part: "08" is octal and fails.
        if (digit < 0 || digit >= radix)
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        // Stopping above 2^32-1 also keeps the next multiplication by at most 16 from overflowing
        // 64 bits.
        if (value > 0xFFFFFFFFULL)
            return std::nullopt;
    }
    return value;
}

// Never returns an empty list: "" gives one empty label. A single trailing dot adds no label, so
// "1.2.3.4." has four.
std::vector<std::string_view> hostLabels(std::string_view host)
{
    std::vector<std::string_view> labels;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = host.find('.', start);
        labels.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (labels.size() > 1 && labels.back().empty())
        labels.pop_back();
    return labels;
}

// Whether the host is meant as an IPv4 address: its last label is a number.
bool endsInANumber(std::string_view host)
{
    // back() is always there, since hostLabels returns at least one label.
    const std::string_view last = hostLabels(host).back();
    if (last.empty())
        return false;
    // All-decimal labels count, octal ones like "07" among them.
    if (last.find_first_not_of("0123456789") == std::string_view::npos)
        return true;
    // A hex label counts only when it parses: "0x1f" does, "0xg" does not, so such a host stays a
    // name.
    return ipv4Number(last).has_value() && (last.starts_with("0x") || last.starts_with("0X"));
}

std::optional<std::string> ipv4Host(std::string_view host)
{
    const auto labels = hostLabels(host);
    // More than four parts cannot be an IPv4 address.
    if (labels.size() > 4)
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (std::string_view label : labels) {
        auto number = ipv4Number(label);
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
    }
    // Every part but the last is a single byte.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            return std::nullopt;
    }
    const std::size_t spare = 5 - numbers.size();
    if (numbers.back() >= (1ULL << (8 * spare)))
        return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) + "."
        + std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// A host name with non-ASCII letters (or "xn--" labels) as browsers map it: UTS #46,
// non-transitional, with the bidi and joiner checks but neither the hyphen rules nor the DNS
// lengths, so symbols and emoji map as they do there.
std::optional<std::string> domainToASCII(const std::string& domain)
{
    // Made once, on first use. If ICU fails to open it, it stays null for the life of the process
    // and every host needing IDNA is refused.
    static UIDNA* const idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* made = uidna_openUTS46(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE, &status);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    if (!idna)
        return std::nullopt;
    // The DNS length, empty-label and hyphen errors ICU reports are accepted; any other error
    // refuses the host.
    constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG
        | UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    // If the mapped name does not fit, ICU reports a buffer overflow, which counts as a failure
    // here.
    std::string out(domain.size() * 4 + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t length = uidna_nameToASCII_UTF8(
        idna, domain.data(), static_cast<std::int32_t>(domain.size()), out.data(), static_cast<std::int32_t>(out.size()), &info, &status);
    if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0 || length <= 0)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// The host of a special scheme as browsers send it, or nothing when it cannot be one.
std::optional<std::string> specialHost(std::string_view raw)
{
    if (raw.starts_with('[')) {
        // "[]" and an unclosed "[" are refused.
        if (!raw.ends_with(']') || raw.size() < 3)
            return std::nullopt;
        std::string_view inside = raw.substr(1, raw.size() - 2);
        // The characters are only screened here; the bracketed text is lower-cased and kept whole,
        // brackets included.
        if (inside.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
            return std::nullopt;
        return text::toLowerASCII(raw);
    }
    // Percent escapes in the host are decoded first; one that cannot be decoded, or an empty
    // result, refuses the host.
    auto decoded = unescape(raw);
    if (!decoded || decoded->empty())
        return std::nullopt;
    std::string host;
    const bool ascii = std::all_of(decoded->begin(), decoded->end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Plain ASCII without an "xn--" label needs only lower-casing; anything else goes through
    // IDNA, which also checks "xn--" labels.
    if (ascii && text::toLowerASCII(*decoded).find("xn--") == std::string::npos) {
        host = text::toLowerASCII(*decoded);
    } else {
        auto ascii = domainToASCII(*decoded);
        if (!ascii)
            return std::nullopt;
        host = text::toLowerASCII(*ascii);
    }
    for (char c : host) {
        const auto u = static_cast<unsigned char>(c);
        // Checked after mapping, so a host that decodes or maps to a space, "%" or "/" is refused.
        if (u <= 0x20 || u >= 0x7F || std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos)
            return std::nullopt;
    }
    if (host.empty())
        return std::nullopt;
    // A host ending in a number must be a whole IPv4 address: "a.1" is refused because "a" is no
    // number.
    if (endsInANumber(host))
        return ipv4Host(host);
    return host;
}

// "user:password" with each side escaped.
std::string escapedUserInfo(std::string_view info)
{
    // The first colon splits user from password; any later colons are escaped, so "a:b:c" gives
    // "a:b%3Ac".
    const std::size_t colon = info.find(':');
    std::string out = escaped(info.substr(0, colon), AddressPart::UserInfo, true);
    if (colon != std::string_view::npos)
        out += ":" + escaped(info.substr(colon + 1), AddressPart::UserInfo, true);
    return out;
}

// In the special schemes a backslash is a slash, up to the query.
std::string slashesForBackslashes(std::string_view text)
{
    std::string out(text);
    // With no "?" or "#", end is npos and the loop runs to the end of the text.
    const std::size_t end = out.find_first_of("?#");
    for (std::size_t i = 0; i < out.size() && i < end; ++i) {
        if (out[i] == '\\')
            out[i] = '/';
    }
    return out;
}

// The path, query and fragment of a reference, escaped; the path's dots resolved when
// asked.
std::string escapedTail(std::string_view tail, bool special, bool resolveDots)
{
    // Split at the first "#" before looking for "?", so a "?" inside the fragment stays part of
    // it.
    std::string_view path = tail;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
    if (auto hash = path.find('#'); hash != std::string_view::npos) {
        fragment = path.substr(hash + 1);
        path = path.substr(0, hash);
    }
    if (auto question = path.find('?'); question != std::string_view::npos) {
        query = path.substr(question + 1);
        path = path.substr(0, question);
    }
    std::string out = escaped(path, AddressPart::Path, special);
    // Resolved after escaping, so the "%2e" forms are seen; the query and fragment are never
    // touched.
    if (resolveDots)
        out = resolvedPath(out);
    if (query)
        out += "?" + escaped(*query, AddressPart::Query, special);
    if (fragment)
        out += "#" + escaped(*fragment, AddressPart::Fragment, special);
    return out;
}

std::optional<URL> parseAbsoluteAddress(const std::string& scheme, std::string_view afterColon)
{
    const bool special = isSpecialScheme(scheme);
    // Done before the slashes are counted, so "http:\\host" reaches a host.
    std::string rest = special ? slashesForBackslashes(afterColon) : std::string(afterColon);
    std::string_view remaining = rest;
    std::string text = scheme + ":";

    const bool file = scheme == "file";
    bool hasAuthority = remaining.starts_with("//");
    if (special && !file) {
        // Any number of slashes, none included, lead to the host.
        while (remaining.starts_with('/'))
            remaining.remove_prefix(1);
        hasAuthority = true;
    } else if (hasAuthority) {
        remaining.remove_prefix(2);
    }
    if (hasAuthority) {
        const std::size_t end = remaining.find_first_of("/?#");
        std::string_view authority = remaining.substr(0, end);
        remaining = end == std::string_view::npos ? std::string_view() : remaining.substr(end);
        text += "//";
        // The last "@" ends the user info, so in "a@b@host" the user is "a%40b".
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            text += escapedUserInfo(authority.substr(0, at)) + "@";
            authority = authority.substr(at + 1);
        }
        if (!special) {
            // Another scheme's authority is its own business: only what URL refuses is escaped.
            if (authority.find_first_of(" <>\\^|") != std::string_view::npos)
                return std::nullopt;
            text += escaped(authority, AddressPart::Path, false);
            return URL::parse(text + escapedTail(remaining, false, false));
        }
        std::string_view hostText = authority;
        std::optional<std::string_view> portText;
        // A colon counts as the port's only after any "]": "[::1]:8080" has port 8080, "[::1]" has
        // none.
        const std::size_t bracket = authority.rfind(']');
        const std::size_t colon = authority.rfind(':');
        if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
            hostText = authority.substr(0, colon);
            portText = authority.substr(colon + 1);
        }
        if (hostText.empty()) {
            if (!file)
                return std::nullopt;
        } else {
            auto host = specialHost(hostText);
            if (!host)
                return std::nullopt;
            text += *host;
        }
        // "host:" with nothing after the colon keeps no port.
        if (portText && !portText->empty()) {
            if (portText->find_first_not_of("0123456789") != std::string_view::npos)
                return std::nullopt;
            // Leading zeros are no part of the number: "00080" is port 80.
            std::string_view digits = portText->substr(std::min(portText->find_first_not_of('0'), portText->size() - 1));
            // Six or more significant digits are refused before stoi, which therefore cannot
            // overflow.
            if (digits.size() > 5)
                return std::nullopt;
            const int port = std::stoi(std::string(digits));
            if (port > 65535)
                return std::nullopt;
            if (port != defaultPort(scheme))
                text += ":" + std::to_string(port);
        }
    }
    // Every special scheme except "file" has an authority here, so dots resolve; "file:a/../b"
    // keeps its dots.
    const bool hierarchical = remaining.starts_with('/') || (special && hasAuthority);
    text += escapedTail(remaining, special, special && hierarchical);
    return URL::parse(text);
}

}

std::optional<URL> parseWebAddress(std::string_view text)
{
    const std::string cleaned = withoutControls(text);
    auto scheme = schemeOf(cleaned);
    if (!scheme)
        return std::nullopt;
    return parseAbsoluteAddress(scheme->first, std::string_view(cleaned).substr(scheme->second + 1));
}

std::optional<URL> parseWebAddress(std::string_view text, const URL& base)
{
    // With no usable base, the text must be absolute.
    if (!base.isValid())
        return parseWebAddress(text);
    std::string cleaned = withoutControls(text);
    const bool special = isSpecialScheme(base.scheme());
    if (auto scheme = schemeOf(cleaned)) {
        std::string_view afterColon = std::string_view(cleaned).substr(scheme->second + 1);
        // Under a page of the same special scheme, "http:page" and "http:/path" are relative
        // references, as browsers read them; only "http://" (or its backslash forms) names a
        // host of its own, which the reference below reaches through its "//".
        const bool sameSpecialScheme = scheme->first == base.scheme() && special;
        if (!sameSpecialScheme)
            return parseAbsoluteAddress(scheme->first, afterColon);
        cleaned = std::string(afterColon);
    }
    // After a same-scheme prefix is removed, so "http:\\host" under an http page becomes "//host".
    if (special)
        cleaned = slashesForBackslashes(cleaned);
    if (std::string_view(cleaned).starts_with("//"))
        return parseAbsoluteAddress(base.scheme(), cleaned);
    // The reference is escaped but its dots are left for URL::parse to resolve against the base.
    auto resolved = URL::parse(escapedTail(cleaned, special, false), base);
    if (!resolved || !special)
        return resolved;
    // The base's own path may hold what the reference's resolution keeps as written.
    return parseAbsoluteAddress(resolved->scheme(), std::string_view(resolved->absoluteString()).substr(resolved->scheme().size() + 1));
}

}
