/*
 * Builds URLResponse values and answers questions about them. The HTTP constructor parses
 * Content-Type into a lower-cased MIME type and a charset, and Content-Length into an expected
 * length, while plain() sets the fields directly. suggestedFilename takes a name from
 * Content-Disposition or else the URL, and the status lookup maps codes to short texts.
 */
#include "platform/net/URLResponse.h"

#include "platform/foundation/Text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace platform::net {

namespace {

// Casts to unsigned char because isspace on a negative char is undefined.
std::string trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return std::string(text);
}

}

URLResponse::URLResponse(URL url, int statusCode, HTTPHeaders headers)
    : m_url(std::move(url)),
      m_isHTTP(true),
      m_statusCode(statusCode),
      m_headers(std::move(headers))
{
    if (auto type = m_headers.get("Content-Type")) {
        std::string_view text = *type;
        auto semicolon = text.find(';');
        m_mimeType = platform::text::toLowerASCII(trim(text.substr(0, semicolon)));
        // Walks each parameter after a ';'; only one named charset, in any case, sets the
        // encoding, and a later one overwrites an earlier. Example: "Text/HTML; Charset=\"UTF-8\""
        // gives "text/html" and "UTF-8", the value keeping its case.
        while (semicolon != std::string_view::npos) {
            text = text.substr(semicolon + 1);
            semicolon = text.find(';');
            std::string parameter = trim(text.substr(0, semicolon));
            auto equals = parameter.find('=');
            if (equals == std::string::npos || platform::text::toLowerASCII(trim(parameter.substr(0, equals))) != "charset")
                continue;
            std::string value = trim(parameter.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            m_textEncodingName = value;
        }
    }
    if (auto length = m_headers.get("Content-Length")) {
        std::string text = trim(*length);
        char* end = nullptr;
        long long value = std::strtoll(text.c_str(), &end, 10);
        // The whole trimmed text must be read as a non-negative decimal, so "12abc", "" and "-1"
        // all leave the length at -1.
        if (!text.empty() && end && *end == '\0' && value >= 0)
            m_expectedLength = value;
    }
}

URLResponse URLResponse::plain(URL url, std::string mimeType, std::int64_t expectedLength, std::string textEncodingName)
{
    URLResponse response;
    response.m_url = std::move(url);
    response.m_mimeType = std::move(mimeType);
    response.m_expectedLength = expectedLength;
    response.m_textEncodingName = std::move(textEncodingName);
    return response;
}

std::string URLResponse::suggestedFilename() const
{
    if (auto disposition = m_headers.get("Content-Disposition")) {
        // Finds "filename=" case-sensitively; 9 is its length. Example: `attachment;
        // filename="a/b.txt"; size=3` gives "a/b.txt" once the quotes go, then "b.txt".
        auto at = disposition->find("filename=");
        if (at != std::string::npos) {
            std::string name = trim(disposition->substr(at + 9));
            name = name.substr(0, name.find(';'));
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
                name = name.substr(1, name.size() - 2);
            // Only the last component of a name from the network may be used.
            auto slash = name.find_last_of("/\\");
            if (slash != std::string::npos)
                name = name.substr(slash + 1);
            // A name that is empty (one ending in a slash, say), "." or ".." falls through to the
            // URL.
            if (!name.empty() && name != "." && name != "..")
                return name;
        }
    }
    std::string last = m_url.lastPathComponent();
    // The result is thus never empty.
    if (last.empty() || last == "/")
        return "Unknown";
    return last;
}

std::string URLResponse::localizedStringForStatusCode(int code)
{
    switch (code) {
    case 100:
        return "continue";
    case 200:
        return "no error";
    case 201:
        return "created";
    case 202:
        return "accepted";
    case 204:
        return "no content";
    case 206:
        return "partial content";
    case 301:
        return "moved permanently";
    case 302:
        return "found";
    case 303:
        return "see other";
    case 304:
        return "not modified";
    case 307:
        return "temporarily redirected";
    case 400:
        return "bad request";
    case 401:
        return "unauthorized";
    case 403:
        return "forbidden";
    case 404:
        return "not found";
    case 405:
        return "method not allowed";
    case 407:
        return "proxy authentication required";
    case 408:
        return "request timed out";
    case 500:
        return "internal server error";
    case 501:
        return "unimplemented";
    case 502:
        return "bad gateway";
    case 503:
        return "service unavailable";
    case 504:
        return "gateway timed out";
    default:
        break;
    }
    // Codes without their own text fall back to their hundred's class, so 418 gives "client
    // error"; anything outside 100 to 599 gives "unknown".
    if (code >= 100 && code < 200)
        return "informational";
    if (code >= 200 && code < 300)
        return "success";
    if (code >= 300 && code < 400)
        return "redirected";
    if (code >= 400 && code < 500)
        return "client error";
    if (code >= 500 && code < 600)
        return "server error";
    return "unknown";
}

}
