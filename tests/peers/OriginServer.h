#pragma once

// OriginServer: a scriptable HTTP/1.x server on 127.0.0.1 for network tests. It records
// every request (with the number of its connection and its place on that connection),
// counts connections, and answers from a handler or from routes with scripted answers
// sent byte for byte as written: status, headers and body; chunked; HTTP/1.0 without a
// length; keep-alive or "Connection: close"; bodies in slow pieces, stalls, a close or
// a reset in the middle of the body; redirects, gzip bodies (also truncated), 401
// challenges, Set-Cookie, ETag/304 and echo. A TLS variant serves a certificate made at
// test time.
//
// The server runs on its own threads and stops (joining them) when destroyed. Every
// loop is bounded: reads and writes time out after kIoTimeoutMs, a stall ends after
// kStallLimitMs, and the server accepts at most kMaxConnections connections.

#include "peers/TestCertificates.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace peers {

inline constexpr int kStallLimitMs = 30000;
inline constexpr int kMaxConnections = 512;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
    std::string method;
    std::string target; // as on the request line
    std::string version; // "HTTP/1.1"
    HeaderList headers;
    std::string body;
    int connection { 0 }; // 1 for the first connection the server accepted
    int indexOnConnection { 0 }; // 1 for the first request on its connection

    std::optional<std::string> header(const std::string& name) const;
    std::string path() const; // the target without its query
};

struct Answer {
    enum class Framing { Length, Chunked, CloseDelimited };
    enum class Cut { None, Close, Reset, Stall };

    int status { 200 };
    std::string reason; // the usual phrase when empty
    std::string version { "HTTP/1.1" };
    HeaderList headers;
    std::string body;
    Framing framing { Framing::Length };
    // Chunked only: the chunks to send (the body as one chunk when empty).
    std::vector<std::string> chunks;
    // Close the connection after this answer ("Connection: close" is not added).
    bool close { false };
    // After `cutAfter` body bytes: close, reset, or stall until releaseStalls() and then
    // send the rest.
    Cut cut { Cut::None };
    std::size_t cutAfter { 0 };
    // Send the whole answer in pieces of this many bytes (0: at once), pausing between.
    std::size_t pieceSize { 0 };
    int pauseMs { 0 };
    // Exact bytes to send instead of everything above.
    std::optional<std::string> raw;

    Answer& header(std::string name, std::string value);

    static Answer text(std::string body, std::string contentType = "text/plain");
    static Answer statusOnly(int status, std::string body = {});
    static Answer chunkedBody(std::vector<std::string> chunks);
    // "HTTP/1.0 200 OK" without a length; the end of the body is the close.
    static Answer http10(std::string body);
    static Answer redirect(int status, std::string location);
    // The body gzip-compressed with "Content-Encoding: gzip"; `keepBytes` cuts the
    // compressed data (a truncated stream) when given.
    static Answer gzip(const std::string& body, std::optional<std::size_t> keepBytes = std::nullopt);
    // A gzip body that inflates to `inflatedBytes` zeros from about a thousandth of that,
    // compressed piece by piece so that the server never holds the inflated bytes.
    static Answer gzipBomb(std::uint64_t inflatedBytes);
    static Answer basicChallenge(std::string realm);
    static Answer digestChallenge(std::string realm, std::string nonce);
    static Answer notModified(std::string etag);
    // A text body listing the request line, the header fields and the body.
    static Answer echo(const RecordedRequest& request);
    static Answer rawBytes(std::string bytes, bool closeAfter = true);
};

class PeerConnection;
// Reads one request (head, and a body framed by Content-Length or chunked); nothing when
// the client closed or sent something else. `pending` keeps bytes read past it.
std::optional<RecordedRequest> readHTTPRequest(PeerConnection& connection, std::string& pending);

std::string gzipCompress(const std::string& data);
// Checks an "Authorization: Digest ..." header against a user and password (MD5,
// qop auth or none).
bool digestAuthorizationMatches(const RecordedRequest& request, const std::string& user, const std::string& password);

class OriginServer {
public:
    struct Options {
        // Serve TLS with this certificate and key.
        std::optional<CertificateFiles> tls;
        // Ask for a client certificate signed by the test authority.
        bool requireClientCertificate { false };
    };

    OriginServer();
    explicit OriginServer(Options options);
    ~OriginServer();
    OriginServer(const OriginServer&) = delete;
    OriginServer& operator=(const OriginServer&) = delete;

    int port() const;
    // "http://127.0.0.1:<port><path>" ("https://localhost:..." for TLS).
    std::string url(const std::string& path = "/") const;

    using Handler = std::function<Answer(const RecordedRequest&)>;
    // The handler runs on a server thread; routes are consulted first.
    void setHandler(Handler handler);
    void route(const std::string& path, Answer answer);
    // Answers for one path in turn; the last repeats.
    void routeSequence(const std::string& path, std::vector<Answer> answers);

    void releaseStalls();
    void stop();

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    int connectionCount() const;
    // Connections that ended in a failed TLS handshake.
    int failedHandshakes() const;

private:
    void serve(int fd, int connectionNumber);
    std::shared_ptr<const Answer> answerFor(const RecordedRequest& request);
    bool waitForRelease(std::uint64_t generation);

    Options m_options;
    SSL_CTX* m_tls { nullptr };
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

}
