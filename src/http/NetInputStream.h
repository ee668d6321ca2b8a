#pragma once

// NetInputStream: the body stream a request's exchange reads its upload from, over bytes
// in memory or a file. It applies the class's bandwidth limit to uploads: while
// throttling applies, each read asks for at most the allowed length (never less than
// one byte), and every length asked for is counted as bandwidth used.

#include "platform/foundation/Result.h"
#include "platform/net/BodyStream.h"

#include <memory>
#include <string>

class NetHTTPRequest;

class NetInputStream final : public platform::net::BodyStream {
public:
    static std::unique_ptr<NetInputStream> inputStreamWithData_request(platform::Data data, std::weak_ptr<NetHTTPRequest> request);
    static platform::Result<std::unique_ptr<NetInputStream>> inputStreamWithFileAtPath_request(
        const std::string& path, std::weak_ptr<NetHTTPRequest> request);

    platform::Result<std::size_t> read(std::uint8_t* buffer, std::size_t capacity) override;
    std::optional<std::uint64_t> length() const override { return m_stream->length(); }

private:
    NetInputStream(std::unique_ptr<platform::net::BodyStream> stream, std::weak_ptr<NetHTTPRequest> request);

    std::unique_ptr<platform::net::BodyStream> m_stream;
    std::weak_ptr<NetHTTPRequest> m_request;
};
