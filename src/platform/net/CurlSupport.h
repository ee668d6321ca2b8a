#pragma once

// Internal to the net library: the libcurl engine under URL connections and exchange
// streams. Only .cpp files of this folder include it; it names curl's handles as the
// opaque pointers curl itself declares them as.
//
// CurlMulti drives one curl multi handle from a RunLoop: curl's sockets become fd
// sources and curl's own time-outs a timerfd, so every callback runs on the loop's
// thread. After every step it lets each transfer "pump" (deliver what arrived) outside
// curl's callbacks, where removing a handle is allowed.

#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/ProxySettings.h"
#include "platform/net/TLSSettings.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

typedef void CURL;
typedef void CURLM;

namespace platform::net::detail {

class CurlTransfer {
public:
    virtual ~CurlTransfer() = default;
    // Called after curl did some work, outside curl's callbacks.
    virtual void pump() = 0;
    // The transfer ended with this CURLcode; the handle is still in the multi.
    virtual void transferDone(int curlCode) = 0;
};

class CurlMulti : public std::enable_shared_from_this<CurlMulti> {
public:
    enum class Reuse { Allowed, Forbidden };
    ~CurlMulti();

    // A multi handle for the calling thread's loop whose connections are shared by every
    // transfer that asks for the same key.
    static std::shared_ptr<CurlMulti> forKey(const std::string& key);
    // A multi handle of its own (nothing shared), for the calling thread's loop.
    static std::shared_ptr<CurlMulti> makePrivate(std::vector<std::string> modes = { kCommonRunLoopModes });
    // Forgets the key's multi handle: its idle connections close once no transfer uses it.
    static void forgetKey(const std::string& key);
    static void forgetAllKeys();

    bool add(CURL* easy, std::weak_ptr<CurlTransfer> owner);
    void remove(CURL* easy);
    // Serve the multi's sockets in this run-loop mode too.
    void addMode(const std::string& mode);
    // Lets curl act at once (after an unpause or a new transfer).
    void kick();
    RunLoop* loop() const { return m_loop.get(); }

    struct Socket;
    // curl's callbacks (static trampolines in the .cpp).
    void onSocket(int fd, int what);
    void onTimer(long timeoutMs);

private:
    explicit CurlMulti(std::shared_ptr<RunLoop> loop, std::vector<std::string> modes);
    void action(int fd, int events);
    void registerSource(int fd, Socket& socket);
    void finishStep();

    std::shared_ptr<RunLoop> m_loop;
    CURLM* m_multi { nullptr };
    std::vector<std::string> m_modes;
    std::map<int, std::unique_ptr<Socket>> m_sockets;
    std::map<CURL*, std::weak_ptr<CurlTransfer>> m_transfers;
    int m_timerFd { -1 };
    RunLoop::SourceId m_timerSource { 0 };
    bool m_inAction { false };
};

// The engine's settings for one easy handle.
// `extraAuthorityStorage` must live as long as the handle (curl keeps a pointer into it).
void applyTLS(CURL* easy, const TLSSettings& settings, std::string& extraAuthorityStorage);
void applyProxy(CURL* easy, const ProxySettings& proxy, bool tunnel);
// Never let the environment pick a proxy or curl follow, decode or authenticate.
void applyCommonDefaults(CURL* easy);

enum class FailureKind { ConnectionLost, TLS, Other };
struct CurlFailure {
    long urlErrorCode;
    FailureKind kind;
};
// The URL error code and failure kind for a CURLcode (and the socket's errno).
CurlFailure classifyCurlCode(int curlCode, long osErrno);
Error errorForCurlCode(int curlCode, long osErrno, const std::string& failingURL, const std::string& detail);

}
