#pragma once

// HTTPMessage: one HTTP request or response as the HTTP client builds and reads it. A
// request has a method, a URL and a version; a response a status code, its status line
// and a version. Header fields keep their order. Serializing a request writes the request
// line, the fields and the body; a "Host" field is added when the message has none and
// nothing else is added. Names and values holding CR, LF or NUL (or a name holding ":"
// or white space) are refused, so no field can split the message.
//
// NTLM answers are bound to one connection and take three messages; a request carries
// the credentials for it instead of a field, and the exchange stream runs the whole
// handshake on its connection (for the server, and for an HTTP proxy).

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/net/HTTPHeaders.h"
#include "platform/net/URL.h"

#include <optional>
#include <string>

namespace platform::net {

enum class HTTPVersion { V1_0, V1_1 };

struct NTLMCredentials {
    std::string username;
    std::string password;
    std::string domain;
};

class HTTPMessage {
public:
    // A request; fails for an empty or malformed method or a URL that is not http(s).
    static Result<HTTPMessage> request(std::string method, URL url, HTTPVersion version = HTTPVersion::V1_1);
    static HTTPMessage response(int statusCode, std::string statusLine, HTTPVersion version, HTTPHeaders headers);

    bool isRequest() const { return m_isRequest; }
    const std::string& method() const { return m_method; }
    const URL& url() const { return m_url; }
    HTTPVersion version() const { return m_version; }
    std::string versionString() const { return m_version == HTTPVersion::V1_0 ? "HTTP/1.0" : "HTTP/1.1"; }

    int statusCode() const { return m_statusCode; }
    // The whole status line as received ("HTTP/1.1 404 Not Found").
    const std::string& statusLine() const { return m_statusLine; }

    Result<void> setHeaderField(std::string_view name, std::string_view value);
    void removeHeaderField(std::string_view name) { m_headers.remove(name); }
    std::optional<std::string> headerField(std::string_view name) const { return m_headers.get(name); }
    const HTTPHeaders& headers() const { return m_headers; }

    void setServerNTLMCredentials(std::optional<NTLMCredentials> credentials) { m_serverNTLM = std::move(credentials); }
    const std::optional<NTLMCredentials>& serverNTLMCredentials() const { return m_serverNTLM; }
    void setProxyNTLMCredentials(std::optional<NTLMCredentials> credentials) { m_proxyNTLM = std::move(credentials); }
    const std::optional<NTLMCredentials>& proxyNTLMCredentials() const { return m_proxyNTLM; }

    const Data& body() const { return m_body; }
    void setBody(Data body) { m_body = std::move(body); }

    // "host" or "host:port" (IPv6 in brackets) for the Host field.
    static std::string hostFieldValue(const URL& url);
    // The request's fields as they go out: "Host" first when the message had none.
    HTTPHeaders outgoingHeaders() const;
    // Request line, fields, blank line and body.
    std::string serialize() const;

private:
    bool m_isRequest { false };
    std::string m_method;
    URL m_url;
    HTTPVersion m_version { HTTPVersion::V1_1 };
    int m_statusCode { 0 };
    std::string m_statusLine;
    HTTPHeaders m_headers;
    Data m_body;
    std::optional<NTLMCredentials> m_serverNTLM;
    std::optional<NTLMCredentials> m_proxyNTLM;
};

}
