#pragma once

// URLResponse: what a URL connection learnt about the answer before its body: the URL
// it came from, and for HTTP the status and header fields. The MIME type and text
// encoding name come from "Content-Type"; the expected length from "Content-Length"
// (-1 when unknown).

#include "platform/net/HTTPHeaders.h"
#include "platform/net/URL.h"

#include <cstdint>
#include <string>

namespace platform::net {

class URLResponse {
public:
    URLResponse() = default;
    // An HTTP response.
    URLResponse(URL url, int statusCode, HTTPHeaders headers);
    // A response without HTTP (file URLs): a MIME type, a length and an encoding.
    static URLResponse plain(URL url, std::string mimeType, std::int64_t expectedLength, std::string textEncodingName = {});

    const URL& url() const { return m_url; }
    bool isHTTP() const { return m_isHTTP; }
    int statusCode() const { return m_statusCode; }
    const HTTPHeaders& allHeaderFields() const { return m_headers; }

    // Lower-case, without parameters ("text/html"); empty when unknown.
    const std::string& mimeType() const { return m_mimeType; }
    // The charset parameter as given ("utf-8"); empty when none.
    const std::string& textEncodingName() const { return m_textEncodingName; }
    std::int64_t expectedContentLength() const { return m_expectedLength; }
    // The file name a download of this response would take.
    std::string suggestedFilename() const;

    // The platform's text for a status code ("not found").
    static std::string localizedStringForStatusCode(int statusCode);

private:
    URL m_url;
    bool m_isHTTP { false };
    int m_statusCode { 0 };
    HTTPHeaders m_headers;
    std::string m_mimeType;
    std::string m_textEncodingName;
    std::int64_t m_expectedLength { -1 };
};

}
