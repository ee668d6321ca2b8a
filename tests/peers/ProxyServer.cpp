#include "peers/ProxyServer.h"

#include "peers/PeerServerLoop.h"
#include "peers/PeerSocket.h"

#include <openssl/evp.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <mutex>

namespace peers {

namespace {

std::string base64(const std::string& text)
{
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
    if (!rest.empty() && rest.front() == '[') {
        auto close = rest.find(']');
        if (close == std::string::npos)
            return false;
        host = rest.substr(1, close - 1);
        rest = rest.substr(close + 1);
    } else {
        auto colon = rest.rfind(':');
        host = rest.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : rest.substr(colon);
    }
    port = defaultPort;
    if (!rest.empty()) {
        if (rest.front() != ':')
            return false;
        port = std::atoi(rest.c_str() + 1);
    }
    return !host.empty() && port > 0 && port < 65536;
}

std::string simpleAnswer(int status, const std::string& reason, const std::string& extraHeaders = {})
{
    std::string body = reason + "\n";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + extraHeaders + "Content-Length: " + std::to_string(body.size())
        + "\r\n\r\n" + body;
}

}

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
    int upstream = -1;
    std::optional<NtlmAcceptor> ntlm;
    if (m_options.ntlm)
        ntlm.emplace(*m_options.ntlm);
    bool ntlmAccepted = false;
    for (int round = 0; round < 100 && !m_shared->loop.stopping(); ++round) {
        auto request = readHTTPRequest(client, pending);
        if (!request)
            break;
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->requests.push_back(*request);
        }
        if (m_options.requiredCredential) {
            auto given = request->header("Proxy-Authorization");
            if (!given || *given != "Basic " + base64(*m_options.requiredCredential)) {
                if (!client.writeAll(
                        simpleAnswer(407, "Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"Tellora Proxy\"\r\n")))
                    break;
                continue;
            }
        }
        if (ntlm && !ntlmAccepted) {
            auto given = request->header("Proxy-Authorization");
            std::string challenge = "NTLM";
            auto step = given ? ntlm->take(*given, challenge) : NtlmAcceptor::Step::Rejected;
            if (step == NtlmAcceptor::Step::Malformed) {
                client.writeAll(simpleAnswer(400, "Bad NTLM message"));
                break;
            }
            if (step != NtlmAcceptor::Step::Accepted) {
                if (!client.writeAll(simpleAnswer(407, "Proxy Authentication Required", "Proxy-Authenticate: " + challenge + "\r\n")))
                    break;
                continue;
            }
            ntlmAccepted = true;
        }
        std::string host;
        int port = 0;
        if (request->method == "CONNECT") {
            if (!splitHostPort(request->target, host, port, 443) || (upstream = connectLoopback(host, port)) < 0) {
                client.writeAll(simpleAnswer(isLoopbackHost(host) ? 502 : 403, "Refused"));
                break;
            }
            if (!client.writeAll("HTTP/1.1 200 Connection established\r\n\r\n"))
                break;
            if (!pending.empty() && ::send(upstream, pending.data(), pending.size(), MSG_NOSIGNAL) < 0)
                break;
            relay(client, upstream, m_shared->loop.stopping());
            break;
        }
        const std::string prefix = "http://";
        if (request->target.rfind(prefix, 0) != 0) {
            client.writeAll(simpleAnswer(400, "Absolute form expected"));
            break;
        }
        std::string rest = request->target.substr(prefix.size());
        auto slash = rest.find('/');
        std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
        if (!splitHostPort(rest.substr(0, slash), host, port, 80) || (upstream = connectLoopback(host, port)) < 0) {
            client.writeAll(simpleAnswer(isLoopbackHost(host) ? 502 : 403, "Refused"));
            break;
        }
        // One request per upstream connection: the answer ends when the origin closes.
        std::string forward = request->method + " " + path + " " + request->version + "\r\n";
        for (const auto& [name, value] : request->headers) {
            if (name.rfind("Proxy-", 0) == 0 || name.rfind("proxy-", 0) == 0 || name == "Connection" || name == "connection")
                continue;
            forward += name + ": " + value + "\r\n";
        }
        forward += "Connection: close\r\n";
        if (!request->body.empty() && !request->header("Content-Length"))
            forward += "Content-Length: " + std::to_string(request->body.size()) + "\r\n";
        forward += "\r\n" + request->body;
        if (::send(upstream, forward.data(), forward.size(), MSG_NOSIGNAL) < 0)
            break;
        relay(client, upstream, m_shared->loop.stopping());
        break;
    }
    if (upstream >= 0)
        ::close(upstream);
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
        int port = (static_cast<unsigned char>(bytes[0]) << 8) | static_cast<unsigned char>(bytes[1]);
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->targets.push_back(host + ":" + std::to_string(port));
        }
        std::string reply("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x00", 10);
        if (command != 1) {
            reply[1] = 7; // command not supported
            client.writeAll(reply);
            break;
        }
        upstream = connectLoopback(host, port);
        if (upstream < 0) {
            reply[1] = isLoopbackHost(host) ? 5 : 2; // refused, or not allowed
            client.writeAll(reply);
            break;
        }
        if (!client.writeAll(reply))
            break;
        relay(client, upstream, m_shared->loop.stopping());
    } while (false);
    if (upstream >= 0)
        ::close(upstream);
    m_shared->loop.finished(fd);
    client.close();
}

}
