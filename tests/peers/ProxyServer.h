#pragma once

// ProxyServer: an HTTP proxy on 127.0.0.1 for network tests. It takes requests in
// absolute form ("GET http://127.0.0.1:port/path HTTP/1.1"), forwarding them to the
// origin in origin form, and CONNECT requests, answering "200 Connection established"
// and relaying bytes. With a required credential it answers 407 with a Basic challenge
// until "Proxy-Authorization" carries it; with an NTLM account it runs the NTLM handshake
// on each connection and serves a connection once the handshake succeeded. It only ever connects to loopback addresses;
// any other target gets 403. Requests are recorded as the proxy received them.

#include "peers/NtlmAcceptor.h"
#include "peers/OriginServer.h"

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace peers {

class ProxyServer {
public:
    struct Options {
        // "user:password" that Proxy-Authorization must carry (Basic); none: no check.
        std::optional<std::string> requiredCredential;
        // The account the NTLM handshake must prove; none: no NTLM.
        std::optional<NtlmAccount> ntlm;
    };

    ProxyServer();
    explicit ProxyServer(Options options);
    ~ProxyServer();
    ProxyServer(const ProxyServer&) = delete;
    ProxyServer& operator=(const ProxyServer&) = delete;

    int port() const;
    void stop();

    std::vector<RecordedRequest> requests() const;
    int connectionCount() const;

private:
    void serve(int fd);

    Options m_options;
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

// SOCKS5 proxy (no authentication, CONNECT only) on 127.0.0.1; loopback targets only.
class Socks5Server {
public:
    Socks5Server();
    ~Socks5Server();
    Socks5Server(const Socks5Server&) = delete;
    Socks5Server& operator=(const Socks5Server&) = delete;

    int port() const;
    void stop();
    // "host:port" of every CONNECT in order, as the client named the target.
    std::vector<std::string> targets() const;

private:
    void serve(int fd);

    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

}
