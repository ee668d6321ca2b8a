/*
 * Carries a Thrift client's calls over HTTP: writes collect the call's bytes, flush posts them and
 * stores the answer's body, and reads then serve that body until it runs out. Each flush replaces
 * the previous answer and rewinds reading to its start.
 */
#include "sharing/NoteServiceHTTPTransport.h"

#include "sharing/SharingLimits.h"

#include "platform/foundation/Format.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"

#include <thrift/transport/TTransportException.h>

#include <algorithm>
#include <cstring>

using apache::thrift::transport::TTransportException;
using namespace platform;

NoteServiceHTTPTransport::NoteServiceHTTPTransport(net::URL url) : m_url(std::move(url))
{
}

uint32_t NoteServiceHTTPTransport::read(uint8_t* buffer, uint32_t length)
{
    // Short reads are allowed: with 10 bytes left and 16 asked, 10 are copied and returned. Only a
    // read that finds nothing left, with a length above zero, throws end-of-file.
    std::size_t available = m_incoming.size() - m_readAt;
    std::size_t count = std::min<std::size_t>(available, length);
    if (count == 0 && length > 0)
        throw TTransportException(TTransportException::END_OF_FILE, "The note service's answer ended early");
    std::memcpy(buffer, m_incoming.data() + m_readAt, count);
    m_readAt += count;
    return static_cast<uint32_t>(count);
}

void NoteServiceHTTPTransport::write(const uint8_t* buffer, uint32_t length)
{
    // Nothing is sent until flush.
    m_outgoing.append(reinterpret_cast<const char*>(buffer), length);
}

void NoteServiceHTTPTransport::flush()
{
    net::URLRequest request(m_url, net::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData, kTimeout);
    request.setHTTPMethod("POST");
    request.setValueForHTTPHeaderField("application/x-thrift", "Content-Type");
    request.setValueForHTTPHeaderField("application/x-thrift", "Accept");
    request.setHTTPShouldHandleCookies(false);
    request.setHTTPBody(Data(m_outgoing.begin(), m_outgoing.end()));
    // The outgoing bytes are cleared before sending, so a send that throws does not leave them to
    // go out with the next call.
    m_outgoing.clear();
    // Caps the answer's body at the sharing limit.
    request.setMaximumBodyLength(sharing::kMaxReplyBytes);

    auto result = net::URLConnection::sendSynchronousRequest(request);
    if (result.error)
        throw TTransportException(TTransportException::NOT_OPEN, result.error->localizedDescription());
    // A missing response counts as status 0 and so throws like any status other than 200.
    int status = result.response ? result.response->statusCode() : 0;
    if (status != 200)
        throw TTransportException(TTransportException::UNKNOWN, format("The note service answered with status %i", status));
    m_incoming.assign(result.data.begin(), result.data.end());
    m_readAt = 0;
    // Called after the answer is stored and before any read of it.
    if (onAnswer)
        onAnswer(m_incoming.size());
    // Each answer is a message of its own for Thrift's size checks.
    resetConsumedMessageSize();
}
