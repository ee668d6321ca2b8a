/*
 * Builds and serializes HTTP requests and responses. A method must be made of token characters,
 * and a header field needs a token name and a value without CR, LF or NUL. request checks its
 * method and URL before it builds the message, and setHeaderField checks each field set through
 * it. serialize writes the start line, then the fields from outgoingHeaders, a blank line and the
 * raw body, in that order.
 */
#include "platform/net/HTTPMessage.h"

#include "platform/net/NetErrors.h"

#include <algorithm>
#include <cctype>

namespace platform::net {

namespace {

bool isTokenCharacter(char c)
{
    // Only visible ASCII from 0x21 to 0x7e that is not a separator passes, so space, control
    // bytes, DEL and bytes above 0x7e all fail. For example, "GET" passes and "GE T" fails.
    auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7f && std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
}

bool splitsMessage(std::string_view text)
{
    // The explicit length of 3 makes the NUL part of the search set instead of ending the literal.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}

Result<HTTPMessage> HTTPMessage::request(std::string method, URL url, HTTPVersion version)
{
    if (method.empty() || !std::all_of(method.begin(), method.end(), isTokenCharacter))
        return Error::withDescription("Invalid HTTP method");
    if (!url.isValid() || !url.isHTTPFamily() || url.host().empty())
        return urlError(URLErrorUnsupportedURL, url.absoluteString());
    HTTPMessage message;
    message.m_isRequest = true;
    message.m_method = std::move(method);
    message.m_url = std::move(url);
    message.m_version = version;
    return message;
}

HTTPMessage HTTPMessage::response(int statusCode, std::string statusLine, HTTPVersion version, HTTPHeaders headers)
{
    HTTPMessage message;
    message.m_statusCode = statusCode;
    message.m_statusLine = std::move(statusLine);
    message.m_version = version;
    message.m_headers = std::move(headers);
    return message;
}

Result<void> HTTPMessage::setHeaderField(std::string_view name, std::string_view value)
{
    if (name.empty() || !std::all_of(name.begin(), name.end(), isTokenCharacter))
        return Error::withDescription("Invalid HTTP header field name");
    if (splitsMessage(value))
        return Error::withDescription("HTTP header field value holds a line break or NUL");
    m_headers.set(name, value);
    return Ok {};
}

std::string HTTPMessage::hostFieldValue(const URL& url)
{
    // A host that contains ':' is taken as an IPv6 literal and bracketed. For example, host "::1"
    // with port 8080 gives "[::1]:8080", and a URL without a port gives the bare host.
    std::string host = url.host().find(':') != std::string::npos ? "[" + url.host() + "]" : url.host();
    if (url.port())
        host += ":" + std::to_string(*url.port());
    return host;
}

HTTPHeaders HTTPMessage::outgoingHeaders() const
{
    // Responses, and requests that already carry a Host field, go out with their fields unchanged.
    if (!m_isRequest || m_headers.has("Host"))
        return m_headers;
    // A new list is built because set on the existing list would append Host at the end. Copying
    // with add keeps every duplicate field in its place behind Host.
    HTTPHeaders out;
    out.set("Host", hostFieldValue(m_url));
    for (const auto& [name, value] : m_headers.fields())
        out.add(name, value);
    return out;
}

std::string HTTPMessage::serialize() const
{
    std::string out;
    if (m_isRequest)
        out = m_method + " " + m_url.pathAndQuery() + " " + versionString() + "\r\n";
    else
        out = (m_statusLine.empty() ? versionString() + " " + std::to_string(m_statusCode) : m_statusLine) + "\r\n";
    HTTPHeaders headers = outgoingHeaders();
    for (const auto& [name, value] : headers.fields())
        out.append(name).append(": ").append(value).append("\r\n");
    out += "\r\n";
    out.append(m_body.begin(), m_body.end());
    return out;
}

}
