#pragma once

// HTTPExchangeStream: the read stream the HTTP client sends one request over and reads
// its answer from. It does exactly one exchange: no redirects, no content decoding
// (gzip bodies arrive compressed), no cookies and no authentication by the engine; what
// the request message holds is what is sent (plus "Host" when absent and the body's
// framing), except that a message carrying NTLM credentials has the engine run that
// handshake on the exchange's connection. The response body is read as it arrives, with
// transfer framing removed.
//
// Connections: a persistent stream with a connection key may share its connection with
// later streams of the same key (one after the other); streams with different keys
// never share one. The keys' connections belong to the thread that opened the streams;
// closeConnections(key) closes a key's idle connection.
//
// Events go to the client on the run loop and in the mode where the stream is scheduled,
// level-triggered: bytes-available again after each callback while unread bytes remain;
// end only after the framing is complete and every byte was read (in the same turn when
// the client read the last byte then); one error. Scheduling may change at any time; an
// unscheduled stream keeps what arrives (up to a limit, then the connection waits) and
// reports it once scheduled again.

#include "platform/foundation/Error.h"
#include "platform/foundation/Result.h"
#include "platform/net/BodyStream.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/ProxySettings.h"
#include "platform/net/TLSSettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class RunLoop;
}

namespace platform::net {

class HTTPExchangeStream {
public:
    // The platform's event numbers, which the HTTP client registers for.
    enum class Event : unsigned { OpenCompleted = 1, HasBytesAvailable = 2, ErrorOccurred = 8, EndEncountered = 16 };
    enum class Status { NotOpen, Open, AtEnd, Closed, Error };
    enum class ErrorKind { ConnectionLost, TLSFailure, Other };
    struct StreamError {
        ErrorKind kind;
        Error error;
    };

    // The stream for one request message, with the body from the message or a stream.
    static std::unique_ptr<HTTPExchangeStream> create(HTTPMessage request, std::unique_ptr<BodyStream> bodyStream = nullptr);
    ~HTTPExchangeStream();
    HTTPExchangeStream(const HTTPExchangeStream&) = delete;
    HTTPExchangeStream& operator=(const HTTPExchangeStream&) = delete;

    // Settings; they take effect at open().
    void setTLSSettings(TLSSettings settings);
    void setProxy(ProxySettings proxy);
    void setPersistentConnection(bool persistent);
    void setConnectionKey(std::string key);

    void setClient(std::function<void(Event)> client);
    void scheduleInRunLoop(std::shared_ptr<RunLoop> loop, std::string mode);
    void unscheduleFromRunLoop();
    bool isScheduled() const;

    // Starts the exchange on the calling thread's engine, which sends what it can at once;
    // fails when it cannot start. Events still come only from the run loop.
    Result<void> open();
    // Ends the exchange; a persistent connection whose exchange completed stays open
    // for the key's next stream.
    void close();

    Status status() const;
    const std::optional<StreamError>& streamError() const;

    bool hasBytesAvailable() const;
    // Up to `capacity` bytes of the body; 0 when none are waiting.
    std::size_t read(std::uint8_t* buffer, std::size_t capacity);

    bool isResponseHeaderComplete() const;
    // The response's status line and fields, once complete.
    std::optional<HTTPMessage> responseHeader() const;
    // Body bytes handed to the connection so far.
    std::uint64_t requestBytesWritten() const;

    // Closes the idle connections of a key (on the thread that used the key).
    static void closeConnections(const std::string& key);
    static void closeAllConnections();

    class Impl;

private:
    explicit HTTPExchangeStream(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> m_impl;
};

}
