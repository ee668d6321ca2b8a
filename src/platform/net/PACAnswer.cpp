/*
 * Parses a proxy script's answer text into PACAnswer entries and refuses the whole text at the
 * first bad entry. parseList splits the text on ";" and trims blanks around each piece. It reads a
 * keyword up to the first blank and passes the rest to parseHostAndPort. That function checks the
 * host with isHostName (or with isIPv6 when it is bracketed) and requires a port of 1 to 5 digits.
 * Caps on the text length and the entry count bound the work done on any input.
 */
#include "platform/net/PACAnswer.h"

#include "platform/foundation/Text.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace platform::net {

namespace {

// Caps on the whole answer and on the number of entries; going over either is an error, not a
// truncation.
constexpr std::size_t kMaxAnswerLength = 64 * 1024;
constexpr std::size_t kMaxEntries = 64;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isHostName(std::string_view host)
{
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-')
        return false;
    std::size_t label = 0;
    for (char c : host) {
        if (c == '.') {
            if (label == 0)
                return false;
            label = 0;
            continue;
        }
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            return false;
        if (++label > 63)
            return false;
    }
    return true;
}

bool isIPv6(const std::string& text)
{
    in6_addr address {};
    return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// "host:port" or "[v6]:port" with a decimal port from 1 to 65535.
bool parseHostAndPort(std::string_view text, std::string& host, int& port)
{
    std::string_view portText;
    if (!text.empty() && text.front() == '[') {
        auto close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return false;
        host = std::string(text.substr(1, close - 1));
        if (!isIPv6(host))
            return false;
        portText = text.substr(close + 2);
    } else {
        auto colon = text.find(':');
        // A second colon means an unbracketed IPv6 address or junk, and both are refused.
        if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos)
            return false;
        host = std::string(text.substr(0, colon));
        if (!isHostName(host))
            return false;
        portText = text.substr(colon + 1);
    }
    // At most five digits keeps stoi in range, so "0" and "99999" reach the range check below and
    // fail it there.
    if (portText.empty() || portText.size() > 5
        || !std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    port = std::stoi(std::string(portText));
    return port >= 1 && port <= 65535;
}

}

Result<std::vector<PACAnswer>> PACAnswer::parseList(std::string_view text)
{
    if (text.size() > kMaxAnswerLength)
        return Error::withDescription("The proxy answer is too long");
    std::vector<PACAnswer> answers;
    for (const auto& piece : text::components(text, ";")) {
        std::string_view entry = trimBlanks(piece);
        if (entry.empty())
            continue;
        if (answers.size() == kMaxEntries)
            return Error::withDescription("The proxy answer has too many entries");
        // Example: "PROXY  [::1]:8080" gives keyword "proxy" and rest "[::1]:8080", so the host is
        // "::1" and the port is 8080.
        auto blank = std::find_if(entry.begin(), entry.end(), isBlank);
        std::string keyword = text::toLowerASCII(std::string_view(entry.begin(), blank));
        std::string_view rest = trimBlanks(entry.substr(static_cast<std::size_t>(blank - entry.begin())));
        PACAnswer answer;
        // "DIRECT" followed by anything else does not match here and ends at the unknown-entry
        // error.
        if (keyword == "direct" && rest.empty()) {
            answers.push_back(answer);
            continue;
        }
        if (keyword == "proxy")
            answer.type = Type::HTTP;
        else if (keyword == "socks")
            answer.type = Type::SOCKS;
        else
            return Error::withDescription("The proxy answer holds an unknown entry");
        if (!parseHostAndPort(rest, answer.host, answer.port))
            return Error::withDescription("The proxy answer names no valid host and port");
        answers.push_back(std::move(answer));
    }
    if (answers.empty())
        return Error::withDescription("The proxy answer is empty");
    return answers;
}

}
