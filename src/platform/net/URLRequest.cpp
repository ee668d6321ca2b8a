/*
 * Implements the URLRequest setters that keep its rules: an empty header value removes the field,
 * an added value is joined on with a comma, and a memory body and a body stream exclude each
 * other.
 */
#include "platform/net/URLRequest.h"

namespace platform::net {

void URLRequest::setValueForHTTPHeaderField(std::string_view value, std::string_view name)
{
    if (value.empty())
        m_headers.remove(name);
    else
        m_headers.set(name, value);
}

void URLRequest::addValueForHTTPHeaderField(std::string_view value, std::string_view name)
{
    // Example: an existing "gzip" plus "br" gives "gzip,br", with no space.
    if (auto existing = m_headers.get(name))
        m_headers.set(name, *existing + "," + std::string(value));
    else
        m_headers.set(name, value);
}

void URLRequest::setHTTPBody(Data body)
{
    m_body = std::move(body);
    m_bodyStream.reset();
}

void URLRequest::setHTTPBodyStream(std::shared_ptr<BodyStream> stream)
{
    m_bodyStream = std::move(stream);
    m_body.reset();
}

}
