#pragma once

// NoteServiceHTTPTransport: the note service's Thrift calls as HTTP exchanges. Each call
// written by a client is sent, when the client flushes it, as one POST of
// "application/x-thrift" to the store's URL through the platform's URL loading (the
// system's certificate checks, proxies and time-outs), and the answer's body is what the
// client then reads. It blocks its caller, so it is used on the sharer's worker threads
// only. A network failure or an answer other than 200 throws a transport exception,
// which the sharer catches at its edge.
//
// No string or list of an answer can be longer than the answer itself: each answer's size
// is handed to the protocol reading it (onAnswer), so that a malformed answer claiming
// a huge length fails at once instead of making room for it.

#include "platform/net/URL.h"

#include <thrift/transport/TVirtualTransport.h>

#include <cstdint>
#include <functional>
#include <string>

class NoteServiceHTTPTransport : public apache::thrift::transport::TVirtualTransport<NoteServiceHTTPTransport> {
public:
    static constexpr double kTimeout = 90;

    explicit NoteServiceHTTPTransport(platform::net::URL url);

    bool isOpen() const override { return true; }
    void open() override { }
    void close() override { }

    uint32_t read(uint8_t* buffer, uint32_t length);
    void write(const uint8_t* buffer, uint32_t length);
    void flush() override;

    const platform::net::URL& url() const { return m_url; }
    // Told the size in bytes of each answer before it is read.
    std::function<void(std::size_t)> onAnswer;

private:
    platform::net::URL m_url;
    std::string m_outgoing;
    std::string m_incoming;
    std::size_t m_readAt { 0 };
};
