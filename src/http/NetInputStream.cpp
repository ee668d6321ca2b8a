/*
 * Wraps an upload body stream so that each read is counted against the class-wide bandwidth budget
 * and, while throttling applies, is cut to the length currently allowed. Reads from all upload
 * streams share one lock, so the throttle check, the request's throttling and the count happen as
 * one step.
 */
#include "http/NetInputStream.h"

#include "http/NetHTTPRequest.h"

#include <mutex>

using namespace platform;

namespace {

// One lock for every upload stream around the throttling and the counting.
std::mutex& streamsLock()
{
    // Allocated once and never destroyed, so no static destructor can remove the lock before a
    // late read.
    static std::mutex* lock = new std::mutex();
    return *lock;
}

}

NetInputStream::NetInputStream(std::unique_ptr<net::BodyStream> stream, std::weak_ptr<NetHTTPRequest> request)
    : m_stream(std::move(stream)),
      m_request(std::move(request))
{
}

std::unique_ptr<NetInputStream> NetInputStream::inputStreamWithData_request(Data data, std::weak_ptr<NetHTTPRequest> request)
{
    return std::unique_ptr<NetInputStream>(new NetInputStream(net::BodyStream::fromData(std::move(data)), std::move(request)));
}

Result<std::unique_ptr<NetInputStream>> NetInputStream::inputStreamWithFileAtPath_request(
    const std::string& path, std::weak_ptr<NetHTTPRequest> request)
{
    auto stream = net::BodyStream::fromFile(path);
    if (!stream.ok())
        return stream.releaseError();
    return std::unique_ptr<NetInputStream>(new NetInputStream(std::move(stream.value()), std::move(request)));
}

Result<std::size_t> NetInputStream::read(std::uint8_t* buffer, std::size_t capacity)
{
    std::size_t length = capacity;
    {
        std::lock_guard lock(streamsLock());
        if (NetHTTPRequest::isBandwidthThrottled()) {
            std::size_t allowed = NetHTTPRequest::maxUploadReadLength();
            // This only ever shortens the read. With capacity 8192 and 1000 allowed, 1000 bytes
            // are asked for. With 0 allowed, one byte is asked for, so the upload still moves.
            if (allowed <= length)
                length = allowed == 0 ? 1 : allowed;
            if (auto request = m_request.lock())
                request->performThrottling();
        }
        // Counts the length asked for, not what the inner stream returns, and counts it whether or
        // not throttling applies.
        NetHTTPRequest::incrementBandwidthUsedInLastSecond(length);
    }
    return m_stream->read(buffer, length);
}
