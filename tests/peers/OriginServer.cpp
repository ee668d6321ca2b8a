/*
 * Serves scripted HTTP/1.x answers to tests. Each accepted connection runs serve() on a loop
 * thread: it reads requests with readHTTPRequest, records each one under the shared mutex, and
 * picks an answer through answerFor (the route's next scripted answer, else the handler, else a
 * 404). It then frames the answer with frameAnswer and writes it through WireWriter, which can
 * send it in pieces, cut it short, reset the connection or stall. Shared holds every piece of
 * state that server threads and the test thread both touch, guarded by one mutex. Answers are held
 * through shared pointers, so an answer being sent stays alive even if routeSequence replaces its
 * route.
 */
#include "peers/OriginServer.h"

#include "peers/PeerServerLoop.h"
#include "peers/PeerSocket.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <sstream>

namespace peers {

namespace {

// Compares header names ASCII case-insensitively, so "content-length" matches "Content-Length";
// differing sizes fail before any character is compared.
bool namesEqual(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Strips whitespace at both ends, including the "\r" that getline leaves on each head line; "  a b
// \r" becomes "a b".
std::string trim(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    return text.substr(start);
}

// Codes not listed get the phrase "Status", so 418 goes out as "418 Status" unless the answer sets
// its own reason.
std::string reasonFor(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 407:
        return "Proxy Authentication Required";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Lowercase hex without leading zeros, as chunk sizes are written: 255 gives "ff".
std::string hex(std::size_t value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%zx", value);
    return buffer;
}

// MD5 of the text as lowercase hex, two characters per byte (32 in all), the form Digest
// authentication compares.
std::string digestMd5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        out += two;
    }
    return out;
}

// Appends what the peer sends next to `pending`; false once it has closed.
bool readMore(PeerConnection& connection, std::string& pending)
{
    // A read of zero or a negative count is taken as the peer having closed (or failed), so
    // callers stop waiting for more bytes.
    char buffer[16384];
    long n = connection.readSome(buffer, sizeof buffer);
    if (n <= 0)
        return false;
    pending.append(buffer, static_cast<std::size_t>(n));
    return true;
}

// Reads until `pending` holds `delimiter` and answers where it starts; nothing when the
// peer closes first or `pending` grows past `limit` without it.
std::optional<std::size_t> readUntil(
    PeerConnection& connection, std::string& pending, const char* delimiter, std::size_t limit = std::string::npos)
{
    // Bytes already buffered from an earlier read are searched first, so a keep-alive connection
    // whose next request arrived together with the last one needs no further read.
    std::size_t at = pending.find(delimiter);
    while (at == std::string::npos) {
        // The limit is checked only while the delimiter is still missing, so a head that arrives
        // whole in one read is accepted even when the buffer holds more than the limit.
        if (pending.size() > limit || !readMore(connection, pending))
            return std::nullopt;
        at = pending.find(delimiter);
    }
    return at;
}

// Keeps reading until at least `size` bytes are buffered; bytes past `size` stay in `pending` for
// the next request.
bool readAtLeast(PeerConnection& connection, std::string& pending, std::size_t size)
{
    while (pending.size() < size) {
        if (!readMore(connection, pending))
            return false;
    }
    return true;
}

// A chunked body's chunks, joined onto `body`, its trailers read and dropped.
bool readChunkedBody(PeerConnection& connection, std::string& pending, std::string& body, std::size_t limit)
{
    for (;;) {
        auto lineEnd = readUntil(connection, pending, "\r\n");
        if (!lineEnd)
            return false;
        // The size line is read as hex up to the first non-hex character, so "1a;ext" gives 26 and
        // a chunk extension is ignored.
        std::size_t size = std::strtoul(pending.substr(0, *lineEnd).c_str(), nullptr, 16);
        pending.erase(0, *lineEnd + 2);
        if (size == 0) {
            // Trailers end with an empty line.
            auto end = readUntil(connection, pending, "\r\n");
            if (!end)
                return false;
            pending.erase(0, *end + 2);
            return true;
        }
        // Waits for the chunk's data plus its closing "\r\n": for "5\r\nhello\r\n", 7 bytes are
        // needed, "hello" is appended and all 7 are erased.
        if (body.size() + size > limit || !readAtLeast(connection, pending, size + 2))
            return false;
        body += pending.substr(0, size);
        pending.erase(0, size + 2);
    }
}

}

std::optional<RecordedRequest> readHTTPRequest(PeerConnection& connection, std::string& pending)
{
    constexpr std::size_t kHeadLimit = 64 * 1024;
    constexpr std::size_t kBodyLimit = 32 * 1024 * 1024;
    // The head must end within 64 KiB, and a body may be at most 32 MiB.
    auto headEnd = readUntil(connection, pending, "\r\n\r\n", kHeadLimit);
    if (!headEnd)
        return std::nullopt;
    std::istringstream head(pending.substr(0, *headEnd));
    // The head and its blank line are removed from `pending`, which now starts at the body or at
    // the next request.
    pending.erase(0, *headEnd + 4);
    RecordedRequest request;
    std::string line;
    if (!std::getline(head, line))
        return std::nullopt;
    line = trim(line);
    std::istringstream requestLine(line);
    // The request line is split on whitespace; a missing version leaves `version` empty, which
    // later counts as not HTTP/1.0.
    requestLine >> request.method >> request.target >> request.version;
    if (request.method.empty() || request.target.empty())
        return std::nullopt;
    while (std::getline(head, line)) {
        line = trim(line);
        auto colon = line.find(':');
        // Head lines without a colon are skipped rather than refusing the request.
        if (colon == std::string::npos)
            continue;
        request.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
    }
    auto encoding = request.header("Transfer-Encoding");
    // Chunked framing wins over Content-Length when both are present; a request with neither
    // header gets an empty body.
    if (encoding && encoding->find("chunked") != std::string::npos) {
        if (!readChunkedBody(connection, pending, request.body, kBodyLimit))
            return std::nullopt;
    } else if (auto length = request.header("Content-Length")) {
        // A value that is not a number parses as 0 and gives an empty body.
        std::size_t size = std::strtoull(length->c_str(), nullptr, 10);
        if (size > kBodyLimit || !readAtLeast(connection, pending, size))
            return std::nullopt;
        request.body = pending.substr(0, size);
        pending.erase(0, size);
    }
    return request;
}

std::optional<std::string> RecordedRequest::header(const std::string& name) const
{
    // The first field whose name matches wins when a header is repeated.
    for (const auto& [fieldName, value] : headers) {
        if (namesEqual(fieldName, name))
            return value;
    }
    return std::nullopt;
}

std::string RecordedRequest::path() const
{
    // "/a?b=1" gives "/a"; with no '?', find returns npos and the whole target is kept.
    return target.substr(0, target.find('?'));
}

Answer& Answer::header(std::string name, std::string value)
{
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

Answer Answer::text(std::string body, std::string contentType)
{
    Answer answer;
    answer.body = std::move(body);
    answer.header("Content-Type", std::move(contentType));
    return answer;
}

Answer Answer::statusOnly(int status, std::string body)
{
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

Answer Answer::chunkedBody(std::vector<std::string> chunks)
{
    Answer answer;
    answer.framing = Framing::Chunked;
    for (const auto& chunk : chunks)
        answer.body += chunk;
    answer.chunks = std::move(chunks);
    return answer;
}

Answer Answer::http10(std::string body)
{
    Answer answer;
    answer.version = "HTTP/1.0";
    answer.framing = Framing::CloseDelimited;
    answer.body = std::move(body);
    answer.close = true;
    return answer;
}

Answer Answer::redirect(int status, std::string location)
{
    Answer answer;
    answer.status = status;
    answer.header("Location", std::move(location));
    return answer;
}

Answer Answer::gzip(const std::string& body, std::optional<std::size_t> keepBytes)
{
    Answer answer;
    answer.body = gzipCompress(body);
    // A cut shorter than the compressed data truncates the gzip stream: 30 compressed bytes with
    // keepBytes 10 leaves 10. A keepBytes of at least the full size leaves it whole.
    if (keepBytes && *keepBytes < answer.body.size())
        answer.body.resize(*keepBytes);
    answer.header("Content-Encoding", "gzip");
    return answer;
}

Answer Answer::basicChallenge(std::string realm)
{
    Answer answer = statusOnly(401, "Authentication required");
    answer.header("WWW-Authenticate", "Basic realm=\"" + realm + "\"");
    return answer;
}

Answer Answer::digestChallenge(std::string realm, std::string nonce)
{
    Answer answer = statusOnly(401, "Authentication required");
    answer.header(
        "WWW-Authenticate", "Digest realm=\"" + realm + "\", qop=\"auth\", nonce=\"" + nonce + "\", opaque=\"0000\", algorithm=MD5");
    return answer;
}

Answer Answer::notModified(std::string etag)
{
    Answer answer;
    answer.status = 304;
    answer.header("ETag", std::move(etag));
    return answer;
}

Answer Answer::echo(const RecordedRequest& request)
{
    std::string text = request.method + " " + request.target + " " + request.version + "\n";
    for (const auto& [name, value] : request.headers)
        text.append(name).append(": ").append(value).append("\n");
    text += "\n" + request.body;
    return Answer::text(std::move(text));
}

Answer Answer::rawBytes(std::string bytes, bool closeAfter)
{
    Answer answer;
    answer.raw = std::move(bytes);
    answer.close = closeAfter;
    return answer;
}

Answer Answer::gzipBomb(std::uint64_t inflatedBytes)
{
    const std::string zeros(1 << 20, '\0');
    z_stream stream {};
    // Window bits of 15 + 16 make zlib write a gzip header and trailer rather than a bare zlib
    // stream.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out;
    char buffer[64 * 1024];
    std::uint64_t left = inflatedBytes;
    int flush = Z_NO_FLUSH;
    do {
        // Each pass feeds at most the 1 MiB buffer of zeros. For 3 MiB + 1 bytes, the passes feed
        // 1 MiB three times and then 1 byte, and only that last pass uses Z_FINISH. For 0 bytes,
        // one pass feeds nothing and finishes an empty stream.
        const auto piece = static_cast<uInt>(std::min<std::uint64_t>(left, zeros.size()));
        left -= piece;
        flush = left ? Z_NO_FLUSH : Z_FINISH;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = piece;
        // A full output buffer means deflate may hold more output, so it is drained again until a
        // call leaves room.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    Answer answer = text(std::move(out), "application/octet-stream");
    answer.header("Content-Encoding", "gzip");
    return answer;
}

std::string gzipCompress(const std::string& data)
{
    z_stream stream {};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The output is sized from deflateBound plus slack, so one Z_FINISH call compresses
    // everything, and the string is then cut to the bytes actually written.
    std::string out(deflateBound(&stream, data.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

bool digestAuthorizationMatches(const RecordedRequest& request, const std::string& user, const std::string& password)
{
    auto authorization = request.header("Authorization");
    if (!authorization || authorization->rfind("Digest ", 0) != 0)
        return false;
    std::map<std::string, std::string> fields;
    // Skips the "Digest " prefix, then splits name=value pairs separated by commas and spaces.
    std::string text = authorization->substr(7);
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == ','))
            ++pos;
        auto equals = text.find('=', pos);
        if (equals == std::string::npos)
            break;
        std::string name = trim(text.substr(pos, equals - pos));
        pos = equals + 1;
        std::string value;
        // Quoted values run to the next quote and may contain commas; unquoted values run to the
        // next comma and are trimmed.
        if (pos < text.size() && text[pos] == '"') {
            auto close = text.find('"', pos + 1);
            if (close == std::string::npos)
                return false;
            value = text.substr(pos + 1, close - pos - 1);
            pos = close + 1;
        } else {
            auto comma = text.find(',', pos);
            value = trim(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
            pos = comma == std::string::npos ? text.size() : comma;
        }
        fields[name] = value;
    }
    // Fields the header lacked read as empty strings through operator[]. Because "qop" is never
    // read through operator[] before the count, the count still tells whether the client sent it.
    if (fields["username"] != user)
        return false;
    // HA1 = MD5(user:realm:password) and HA2 = MD5(method:uri). With qop, the expected response
    // also takes the nonce, nc, cnonce and qop; without it, only the nonce sits between HA1 and
    // HA2.
    std::string ha1 = digestMd5Hex(user + ":" + fields["realm"] + ":" + password);
    std::string ha2 = digestMd5Hex(request.method + ":" + fields["uri"]);
    std::string expected = fields.count("qop")
        ? digestMd5Hex(ha1 + ":" + fields["nonce"] + ":" + fields["nc"] + ":" + fields["cnonce"] + ":" + fields["qop"] + ":" + ha2)
        : digestMd5Hex(ha1 + ":" + fields["nonce"] + ":" + ha2);
    return expected == fields["response"];
}

namespace {

constexpr std::size_t kJoinedBodyBytes = 64 * 1024;

// The head and body of one answer as one run of bytes, written in the answer's pieces
// without copying the body. A write that spans both joins the head to at most
// kJoinedBodyBytes of the body, so a small answer still goes out in one write.
class WireWriter {
public:
    WireWriter(
        PeerConnection& connection, const std::atomic<bool>& stopping, const Answer& answer, std::string_view head, std::string_view body)
        : m_connection(connection),
          m_stopping(stopping),
          m_answer(answer),
          m_head(head),
          m_body(body)
    {
    }

    std::size_t size() const { return m_head.size() + m_body.size(); }

    // Bytes [from, to); false when the connection or the server stopped.
    bool write(std::size_t from, std::size_t to)
    {
        // With pieceSize 0, the whole range is one step, so the loop runs once unless bytesAt
        // returns fewer bytes.
        const std::size_t step = m_answer.pieceSize == 0 ? to - from : m_answer.pieceSize;
        for (std::size_t offset = from; offset < to;) {
            // The loop advances by the bytes actually returned, which can be shorter than the step
            // where the head ends or the joined write is capped.
            std::string_view bytes = bytesAt(offset, std::min(step, to - offset));
            // The stop flag is checked before every piece, so a slow, paced answer ends soon after
            // the server starts stopping.
            if (m_stopping || !m_connection.writeAll(bytes))
                return false;
            offset += bytes.size();
            if (m_answer.pieceSize > 0 && m_answer.pauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(m_answer.pauseMs, 1000)));
        }
        return true;
    }

private:
    // For a 200-byte head and a 1 MB body sent at once, the first call returns the head joined to
    // 64 KiB of the body (65736 bytes); later calls return slices of the body itself.
    std::string_view bytesAt(std::size_t offset, std::size_t length)
    {
        if (offset >= m_head.size())
            return m_body.substr(offset - m_head.size(), length);
        std::string_view headPart = m_head.substr(offset, length);
        if (length <= headPart.size())
            return headPart;
        // The joined copy lives in m_joined, so the returned view is valid only until the next
        // bytesAt call; write() sends it before asking again.
        m_joined.assign(headPart);
        m_joined.append(m_body.substr(0, std::min(length - headPart.size(), kJoinedBodyBytes)));
        return m_joined;
    }

    PeerConnection& m_connection;
    const std::atomic<bool>& m_stopping;
    const Answer& m_answer;
    std::string_view m_head;
    std::string_view m_body;
    std::string m_joined;
};

}

struct OriginServer::Shared {
    PeerServerLoop loop;
    // Guards the handler, routes, cursors, recorded requests, handshake count and release
    // generation, which server threads and the test thread both use.
    mutable std::mutex mutex;
    std::condition_variable released;
    // Raised by each releaseStalls call; a stalled answer waits until it differs from the value
    // seen when its request was recorded.
    std::uint64_t releaseGeneration { 0 };
    Handler handler;
    // Shared with the answers being sent: a test that measures memory sees no copy of a
    // large body.
    std::map<std::string, std::vector<std::shared_ptr<const Answer>>> routes;
    // The index of the next answer for each path; routeSequence resets it to 0.
    std::map<std::string, std::size_t> routeCursor;
    std::vector<RecordedRequest> requests;
    int failedHandshakes { 0 };
};

OriginServer::OriginServer() : OriginServer(Options {})
{
}

OriginServer::OriginServer(Options options) : m_options(std::move(options)), m_shared(std::make_shared<Shared>())
{
    if (m_options.tls) {
        m_tls = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(m_tls, m_options.tls->certificate.c_str());
        SSL_CTX_use_PrivateKey_file(m_tls, m_options.tls->key.c_str(), SSL_FILETYPE_PEM);
        if (m_options.requireClientCertificate) {
            // Client certificates are checked against the shared test authority, and a handshake
            // without one fails.
            SSL_CTX_load_verify_locations(m_tls, TestCertificates::shared().authorityFile().c_str(), nullptr);
            SSL_CTX_set_verify(m_tls, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        }
    }
    // The lambda captures this, so serve runs on loop threads until stop() returns; the destructor
    // stops the loop before anything else is freed.
    m_shared->loop.start(kMaxConnections, [this](int fd, int number) { serve(fd, number); });
}

OriginServer::~OriginServer()
{
    // Stopping first ends every connection that uses m_tls before the context is freed.
    stop();
    if (m_tls)
        SSL_CTX_free(m_tls);
}

int OriginServer::port() const
{
    return m_shared->loop.port();
}

std::string OriginServer::url(const std::string& path) const
{
    std::string base = m_options.tls ? "https://localhost:" : "http://127.0.0.1:";
    return base + std::to_string(port()) + path;
}

void OriginServer::setHandler(Handler handler)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->handler = std::move(handler);
}

void OriginServer::route(const std::string& path, Answer answer)
{
    routeSequence(path, { std::move(answer) });
}

void OriginServer::routeSequence(const std::string& path, std::vector<Answer> answers)
{
    // Answers are wrapped outside the lock. Assigning them replaces any earlier sequence for the
    // path, and answers already being sent keep their own references.
    std::vector<std::shared_ptr<const Answer>> shared;
    shared.reserve(answers.size());
    for (auto& answer : answers)
        shared.push_back(std::make_shared<const Answer>(std::move(answer)));
    std::lock_guard lock(m_shared->mutex);
    m_shared->routes[path] = std::move(shared);
    m_shared->routeCursor[path] = 0;
}

void OriginServer::releaseStalls()
{
    std::lock_guard lock(m_shared->mutex);
    ++m_shared->releaseGeneration;
    // Every waiter re-checks its predicate, so all stalls that began before this call are
    // released.
    m_shared->released.notify_all();
}

void OriginServer::stop()
{
    // Stalled answers wait on the release signal, not on their socket.
    m_shared->loop.stop([this] { releaseStalls(); });
}

std::vector<RecordedRequest> OriginServer::requests() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->requests;
}

std::size_t OriginServer::requestCount() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->requests.size();
}

int OriginServer::connectionCount() const
{
    return m_shared->loop.connectionCount();
}

int OriginServer::failedHandshakes() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->failedHandshakes;
}

// A route with no answers falls through to the handler, and with no handler the answer is a 404.
std::shared_ptr<const Answer> OriginServer::answerFor(const RecordedRequest& request)
{
    Handler handler;
    {
        std::lock_guard lock(m_shared->mutex);
        auto route = m_shared->routes.find(request.path());
        if (route != m_shared->routes.end() && !route->second.empty()) {
            std::size_t& cursor = m_shared->routeCursor[request.path()];
            // The cursor is clamped to the last answer: with three answers, the fourth and later
            // requests get index min(3, 2) = 2.
            auto answer = route->second[std::min(cursor, route->second.size() - 1)];
            ++cursor;
            return answer;
        }
        // The handler is copied under the lock and called after it is released. A slow handler
        // then does not block other threads, and a handler that calls back into the server does
        // not wait on the non-recursive mutex.
        handler = m_shared->handler;
    }
    return std::make_shared<const Answer>(handler ? handler(request) : Answer::statusOnly(404, "Not found"));
}

bool OriginServer::waitForRelease(std::uint64_t generation)
{
    std::unique_lock lock(m_shared->mutex);
    // True only when the generation moved on before the kStallLimitMs timeout and the server is
    // not stopping; a timeout or a stop ends the connection instead of sending the rest.
    return m_shared->released.wait_for(lock, std::chrono::milliseconds(kStallLimitMs), [&] {
        return m_shared->loop.stopping() || m_shared->releaseGeneration != generation;
    }) && !m_shared->loop.stopping();
}

namespace {

// Writes the answer's head into `head` and answers its body as sent: the answer's own
// bytes, or its chunked framing kept in `framedBody`.
std::string_view frameAnswer(const Answer& answer, const RecordedRequest& request, std::string& head, std::string& framedBody)
{
    // Raw answers put all their bytes in the head with an empty body, so a cut offset counted
    // after the head never truncates them.
    if (answer.raw) {
        head = *answer.raw;
        return {};
    }
    head = answer.version + " " + std::to_string(answer.status) + " " + (answer.reason.empty() ? reasonFor(answer.status) : answer.reason)
        + "\r\n";
    for (const auto& [name, value] : answer.headers)
        head.append(name).append(": ").append(value).append("\r\n");
    // HEAD, 204 and 304 answers send no body; HEAD still gets a Content-Length equal to the body
    // it would have had, while 204 and 304 get none.
    const bool bodyless = request.method == "HEAD" || answer.status == 204 || answer.status == 304;
    std::string_view body;
    switch (answer.framing) {
    case Answer::Framing::Length:
        if (answer.status != 204 && answer.status != 304)
            head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
        if (!bodyless)
            body = answer.body;
        break;
    case Answer::Framing::Chunked: {
        head += "Transfer-Encoding: chunked\r\n";
        std::vector<std::string> chunks = answer.chunks.empty() ? std::vector<std::string> { answer.body } : answer.chunks;
        for (const auto& chunk : chunks) {
            // Empty chunks are skipped because a zero-size chunk would end the body early; a
            // 26-byte chunk is written as "1a\r\n", its data and "\r\n".
            if (chunk.empty())
                continue;
            framedBody.append(hex(chunk.size())).append("\r\n").append(chunk).append("\r\n");
        }
        framedBody += "0\r\n\r\n";
        body = framedBody;
        break;
    }
    case Answer::Framing::CloseDelimited:
        body = answer.body;
        break;
    }
    head += "\r\n";
    return body;
}

}

void OriginServer::serve(int fd, int connectionNumber)
{
    PeerConnection connection(fd, m_tls);
    if (!connection.handshake()) {
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->failedHandshakes;
    }
    std::string pending;
    int index = 0;
    // One connection serves at most this many requests.
    for (int round = 0; round < 1000 && !m_shared->loop.stopping(); ++round) {
        auto request = readHTTPRequest(connection, pending);
        if (!request)
            break;
        request->connection = connectionNumber;
        request->indexOnConnection = ++index;
        // A stall waits for a release that comes after its request was recorded, so a
        // test that sees the request and then releases never races the stall's start.
        std::uint64_t generation;
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->requests.push_back(*request);
            // The generation is read in the same locked step that records the request, so a
            // release issued after the test sees the request always counts for this stall.
            generation = m_shared->releaseGeneration;
        }
        const auto answerHeld = answerFor(*request);
        const Answer& answer = *answerHeld;

        std::string head;
        std::string framedBody;
        const std::string_view wireBody = frameAnswer(answer, *request, head, framedBody);
        const std::size_t wireSize = head.size() + wireBody.size();
        // cutAfter counts body bytes after the head: with a 100-byte head, a 500-byte body and
        // cutAfter 50, sending stops at byte 150. A cutAfter past the body sends everything.
        std::size_t cutAt = answer.cut == Answer::Cut::None ? wireSize : std::min(wireSize, head.size() + answer.cutAfter);

        WireWriter writer(connection, m_shared->loop.stopping(), answer, head, wireBody);
        if (!writer.write(0, cutAt))
            break;
        if (answer.cut == Answer::Cut::Close) {
            m_shared->loop.finished(fd);
            connection.close();
            break;
        }
        if (answer.cut == Answer::Cut::Reset) {
            m_shared->loop.finished(fd);
            connection.reset();
            break;
        }
        if (answer.cut == Answer::Cut::Stall) {
            // Only a stall continues with the rest of the answer, from cutAt to the end, after a
            // release.
            if (!waitForRelease(generation))
                break;
            if (!writer.write(cutAt, wireSize))
                break;
        }
        auto connectionHeader = request->header("Connection");
        bool clientCloses = connectionHeader && namesEqual(*connectionHeader, "close");
        bool http10KeepAlive = request->version == "HTTP/1.0" && connectionHeader && namesEqual(*connectionHeader, "keep-alive");
        // HTTP/1.1 connections persist unless the client or the answer asks to close; HTTP/1.0
        // connections persist only when the client sent "Connection: keep-alive".
        if (answer.close || clientCloses || (request->version == "HTTP/1.0" && !http10KeepAlive))
            break;
    }
    m_shared->loop.finished(fd);
    connection.close();
}

}
