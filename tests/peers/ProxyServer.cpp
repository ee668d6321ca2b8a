/*
 * Two loopback proxies for tests. ProxyServer reads HTTP requests on each connection, records
 * every one, and passes it through a CredentialGate that enforces a Basic credential and/or an
 * NTLM handshake. It then either tunnels a CONNECT or forwards a single absolute-form request to
 * the origin. Socks5Server handles the SOCKS5 greeting and request without authentication, records
 * each target as host:port and relays to it. Each server keeps a PeerServerLoop and its records
 * behind a mutex in a Shared block, and upstream connections go only through connectLoopback.
 */
#include "peers/ProxyServer.h"

#include "peers/PeerServerLoop.h"
#include "peers/PeerSocket.h"

#include <openssl/evp.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace peers {

namespace {

std::string base64(const std::string& text)
{
    // Four output characters for each started 3-byte group, plus the NUL that EVP_EncodeBlock
    // appends; the resize drops that NUL.
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    int length = EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// "host:port" or "[v6]:port" into its parts; false when malformed.
bool splitHostPort(const std::string& text, std::string& host, int& port, int defaultPort)
{
    std::string rest = text;
    // In the bracketed form the host is the text between the brackets: "[::1]:8080" gives "::1"
    // and ":8080".
    if (!rest.empty() && rest.front() == '[') {
        auto close = rest.find(']');
        if (close == std::string::npos)
            return false;
        host = rest.substr(1, close - 1);
        rest = rest.substr(close + 1);
    } else {
        // Otherwise the last colon splits the text: "localhost:8080" gives "localhost" and
        // ":8080". Text without a colon is all host and takes defaultPort. rest keeps its colon so
        // the check below can verify it.
        auto colon = rest.rfind(':');
        host = rest.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : rest.substr(colon);
    }
    port = defaultPort;
    if (!rest.empty()) {
        if (rest.front() != ':')
            return false;
        // atoi stops at the first non-digit, so ":x" gives 0, which the range check rejects.
        port = std::atoi(rest.c_str() + 1);
    }
    return !host.empty() && port > 0 && port < 65536;
}

std::string simpleAnswer(int status, const std::string& reason, const std::string& extraHeaders = {})
{
    // Content-Length is counted from the reason plus a newline: "Refused" gives 8.
    std::string body = reason + "\n";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + extraHeaders + "Content-Length: " + std::to_string(body.size())
        + "\r\n\r\n" + body;
}

// What a connection's proxy credentials allow so far.
enum class Admission { Admitted, AskedAgain, Refused };

// Checks each request's Proxy-Authorization against the Basic credential and runs the
// NTLM handshake, which admits the rest of the connection once it succeeded.
class CredentialGate {
public:
    // One gate is built per connection, so an NTLM acceptance lasts only as long as that
    // connection.
    explicit CredentialGate(const ProxyServer::Options& options) : m_credential(options.requiredCredential)
    {
        if (options.ntlm)
            m_ntlm.emplace(*options.ntlm);
    }

    // Sends the challenge or the refusal itself.
    Admission admit(PeerConnection& client, const RecordedRequest& request)
    {
        auto given = request.header("Proxy-Authorization");
        // When a credential is required, it is checked on every request, even after NTLM succeeds,
        // as an exact match against "Basic " plus its base64 form.
        if (m_credential && (!given || *given != "Basic " + base64(*m_credential)))
            return ask(client, "Basic realm=\"Tellora Proxy\"");
        // Without NTLM configured, passing the Basic check (or having none) admits the request.
        if (!m_ntlm || m_ntlmAccepted)
            return Admission::Admitted;
        std::string challenge = "NTLM";
        // A missing header counts as Rejected. challenge starts as "NTLM", is handed to take, and
        // is sent as it stands whenever the step is neither accepted nor malformed.
        auto step = given ? m_ntlm->take(*given, challenge) : NtlmAcceptor::Step::Rejected;
        if (step == NtlmAcceptor::Step::Malformed) {
            // A malformed NTLM message gets a 400, and Refused ends the connection.
            client.writeAll(simpleAnswer(400, "Bad NTLM message"));
            return Admission::Refused;
        }
        if (step != NtlmAcceptor::Step::Accepted)
            return ask(client, challenge);
        m_ntlmAccepted = true;
        return Admission::Admitted;
    }

private:
    static Admission ask(PeerConnection& client, const std::string& challenge)
    {
        // A failed write turns a 407 challenge into Refused, so serve stops instead of reading
        // again.
        bool sent = client.writeAll(simpleAnswer(407, "Proxy Authentication Required", "Proxy-Authenticate: " + challenge + "\r\n"));
        return sent ? Admission::AskedAgain : Admission::Refused;
    }

    std::optional<std::string> m_credential;
    std::optional<NtlmAcceptor> m_ntlm;
    bool m_ntlmAccepted { false };
};

// A loopback connection to `authority`; -1, with the refusal sent, when there is none.
int connectOrRefuse(PeerConnection& client, const std::string& authority, int defaultPort)
{
    std::string host;
    int port = 0;
    // A malformed authority never dials, so the refusal depends on whatever host the split left. A
    // loopback host that cannot be reached gets 502; any other host gets 403.
    int upstream = splitHostPort(authority, host, port, defaultPort) ? connectLoopback(host, port) : -1;
    if (upstream < 0)
        client.writeAll(simpleAnswer(isLoopbackHost(host) ? 502 : 403, "Refused"));
    return upstream;
}

// CONNECT: a tunnel to the origin, starting with what the client sent after its request.
void tunnel(PeerConnection& client, const RecordedRequest& request, const std::string& pending, const std::atomic<bool>& stopping)
{
    // A CONNECT target without a port defaults to 443.
    int upstream = connectOrRefuse(client, request.target, 443);
    if (upstream < 0)
        return;
    // Bytes already read past the CONNECT head are sent upstream first, because relay only moves
    // data that arrives afterwards.
    if (client.writeAll("HTTP/1.1 200 Connection established\r\n\r\n")
        && (pending.empty() || ::send(upstream, pending.data(), pending.size(), MSG_NOSIGNAL) >= 0))
        relay(client, upstream, stopping);
    ::close(upstream);
}

// A request in absolute form, forwarded in origin form; one request per upstream
// connection: the answer ends when the origin closes.
void forward(PeerConnection& client, const RecordedRequest& request, const std::atomic<bool>& stopping)
{
    const std::string prefix = "http://";
    if (request.target.rfind(prefix, 0) != 0) {
        client.writeAll(simpleAnswer(400, "Absolute form expected"));
        return;
    }
    std::string rest = request.target.substr(prefix.size());
    auto slash = rest.find('/');
    int upstream = connectOrRefuse(client, rest.substr(0, slash), 80);
    if (upstream < 0)
        return;
    std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    std::string text = request.method + " " + path + " " + request.version + "\r\n";
    for (const auto& [name, value] : request.headers) {
        // Proxy-* and Connection headers are dropped only in these exact spellings. "Connection:
        // close" is then added so the origin ends its answer by closing, which ends the relay.
        if (name.rfind("Proxy-", 0) == 0 || name.rfind("proxy-", 0) == 0 || name == "Connection" || name == "connection")
            continue;
        text.append(name).append(": ").append(value).append("\r\n");
    }
    text += "Connection: close\r\n";
    // Content-Length is added only when there is a body and no such header.
    if (!request.body.empty() && !request.header("Content-Length"))
        text += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
    text += "\r\n" + request.body;
    if (::send(upstream, text.data(), text.size(), MSG_NOSIGNAL) >= 0)
        relay(client, upstream, stopping);
    ::close(upstream);
}

}

// Holds the accept loop together with the recorded requests, which the workers append to under the
// mutex.
struct ProxyServer::Shared {
    PeerServerLoop loop;
    mutable std::mutex mutex;
    std::vector<RecordedRequest> requests;
};

ProxyServer::ProxyServer() : ProxyServer(Options {})
{
}

ProxyServer::ProxyServer(Options options) : m_options(std::move(options)), m_shared(std::make_shared<Shared>())
{
    // Accepting begins inside the constructor. Workers call serve through `this` and read
    // m_options, so the destructor stops and joins them first.
    m_shared->loop.start(kMaxConnections, [this](int fd, int) { serve(fd); });
}

ProxyServer::~ProxyServer()
{
    stop();
}

int ProxyServer::port() const
{
    return m_shared->loop.port();
}

void ProxyServer::stop()
{
    m_shared->loop.stop();
}

std::vector<RecordedRequest> ProxyServer::requests() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->requests;
}

int ProxyServer::connectionCount() const
{
    return m_shared->loop.connectionCount();
}

void ProxyServer::serve(int fd)
{
    PeerConnection client(fd, nullptr);
    std::string pending;
    CredentialGate gate(m_options);
    // At most 100 requests per connection. Only a 407 challenge leads to another round; every
    // other outcome ends after one request.
    for (int round = 0; round < 100 && !m_shared->loop.stopping(); ++round) {
        auto request = readHTTPRequest(client, pending);
        if (!request)
            break;
        {
            std::lock_guard lock(m_shared->mutex);
            // Requests are recorded before admission, so challenged and refused ones also appear
            // in requests().
            m_shared->requests.push_back(*request);
        }
        Admission admission = gate.admit(client, *request);
        if (admission == Admission::AskedAgain)
            continue;
        // A Refused request is neither tunnelled nor forwarded.
        if (admission == Admission::Admitted && request->method == "CONNECT")
            tunnel(client, *request, pending, m_shared->loop.stopping());
        else if (admission == Admission::Admitted)
            forward(client, *request, m_shared->loop.stopping());
        break;
    }
    // The descriptor is removed from the registry before it is closed, so shutdownAll never
    // touches a closed or reused number.
    m_shared->loop.finished(fd);
    client.close();
}

struct Socks5Server::Shared {
    PeerServerLoop loop;
    mutable std::mutex mutex;
    std::vector<std::string> targets;
};

Socks5Server::Socks5Server() : m_shared(std::make_shared<Shared>())
{
    m_shared->loop.start(kMaxConnections, [this](int fd, int) { serve(fd); });
}

Socks5Server::~Socks5Server()
{
    stop();
}

int Socks5Server::port() const
{
    return m_shared->loop.port();
}

void Socks5Server::stop()
{
    m_shared->loop.stop();
}

std::vector<std::string> Socks5Server::targets() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->targets;
}

void Socks5Server::serve(int fd)
{
    PeerConnection client(fd, nullptr);
    // Reads until `count` bytes have arrived. End, time-out or error fails, and a count of 0
    // succeeds with empty output.
    auto readExactly = [&](std::string& out, std::size_t count) {
        out.clear();
        char buffer[512];
        while (out.size() < count) {
            long n = client.readSome(buffer, std::min(sizeof buffer, count - out.size()));
            if (n <= 0)
                return false;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    };
    int upstream = -1;
    std::string bytes;
    do {
        // Greeting: version 5, method count, methods; we take "no authentication".
        if (!readExactly(bytes, 2) || bytes[0] != 5)
            break;
        std::size_t methods = static_cast<unsigned char>(bytes[1]);
        // Byte 0 must be among the offered methods; a count of 0 leaves nothing to search, so the
        // client gets the two-byte refusal.
        if (!readExactly(bytes, methods) || bytes.find('\0') == std::string::npos) {
            client.writeAll(std::string("\x05\xff", 2));
            break;
        }
        if (!client.writeAll(std::string("\x05\x00", 2)))
            break;
        // Request: version, command, reserved, address type.
        if (!readExactly(bytes, 4) || bytes[0] != 5)
            break;
        char command = bytes[1];
        char type = bytes[3];
        std::string host;
        // Type 1 carries 4 address bytes, type 3 a length-prefixed name and type 4 16 bytes; any
        // other type ends the connection.
        if (type == 1) {
            if (!readExactly(bytes, 4))
                break;
            char text[INET_ADDRSTRLEN];
            ::inet_ntop(AF_INET, bytes.data(), text, sizeof text);
            host = text;
        } else if (type == 3) {
            if (!readExactly(bytes, 1))
                break;
            std::size_t length = static_cast<unsigned char>(bytes[0]);
            // A name is read straight into host, so it is used as text without further checks.
            if (!readExactly(host, length))
                break;
        } else if (type == 4) {
            if (!readExactly(bytes, 16))
                break;
            char text[INET6_ADDRSTRLEN];
            ::inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
            host = text;
        } else {
            break;
        }
        if (!readExactly(bytes, 2))
            break;
        // The port is big-endian: bytes 0x1F 0x90 give 31*256 + 144 = 8080.
        int port = (static_cast<unsigned char>(bytes[0]) << 8) | static_cast<unsigned char>(bytes[1]);
        {
            std::lock_guard lock(m_shared->mutex);
            // Targets are recorded before the command check, so unsupported commands appear in
            // targets() too.
            m_shared->targets.push_back(host + ":" + std::to_string(port));
        }
        // Only the second byte is changed below, to choose the reply code.
        std::string reply("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x00", 10);
        if (command != 1) {
            reply[1] = 7; // command not supported
            client.writeAll(reply);
            break;
        }
        upstream = connectLoopback(host, port);
        if (upstream < 0) {
            // A loopback target that could not be reached gets 5; a target that is not loopback
            // gets 2.
            reply[1] = isLoopbackHost(host) ? 5 : 2; // refused, or not allowed
            client.writeAll(reply);
            break;
        }
        if (!client.writeAll(reply))
            break;
        // The upstream descriptor is closed after the loop, whichever step ended it.
        relay(client, upstream, m_shared->loop.stopping());
    } while (false);
    if (upstream >= 0)
        ::close(upstream);
    // The descriptor leaves the registry before close, as in ProxyServer::serve.
    m_shared->loop.finished(fd);
    client.close();
}

}
