#pragma once

// Internal to the net library: the libcurl engine under URL connections and exchange
// streams. Only .cpp files of this folder (and the engine's tests) include it; it names
// curl's handles as the opaque pointers curl itself declares them as, and takes only
// curl's offset type from curl's headers.
//
// CurlMulti drives one curl multi handle from a RunLoop: curl's sockets become fd
// sources and curl's own time-outs a timerfd (a zero time-out a run-loop timer), so every
// callback runs on the loop's thread. After every step it lets each transfer "pump"
// (deliver what arrived) outside curl's callbacks, where removing a handle is allowed.

#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HTTPHeaders.h"
#include "platform/net/ProxySettings.h"
#include "platform/net/TLSSettings.h"

#include <curl/system.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef void CURL;
typedef void CURLM;
struct curl_slist;

namespace platform::net::detail {

// An owned easy handle, cleaned up when it goes. Take it out of its multi handle before
// letting it go.
struct CurlEasyCleanup {
    void operator()(CURL* easy) const;
};
using CurlEasyHandle = std::unique_ptr<CURL, CurlEasyCleanup>;

// An owned list of header lines, freed when it goes.
class CurlHeaderList {
public:
    // A line that cannot be added (no memory) leaves the list as it was.
    void append(const std::string& line);
    curl_slist* get() const { return m_list.get(); }
    explicit operator bool() const { return m_list != nullptr; }
    void reset() { m_list.reset(); }

private:
    struct Free {
        void operator()(curl_slist* list) const;
    };
    std::unique_ptr<curl_slist, Free> m_list;
};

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
    // Lets curl act at once (after an unpause or a new transfer), in a turn of the loop.
    void kick();
    // Lets curl act now, on the calling (the loop's) thread: a new transfer's request goes
    // out before the caller's turn ends. Only for owners whose pump() and transferDone()
    // tell nobody synchronously; inside this multi's own step it falls back to kick().
    void actNow();
    RunLoop* loop() const { return m_loop.get(); }

    struct Socket;
    // curl's callbacks (static trampolines in the .cpp).
    void onSocket(int fd, int what);
    void onTimer(long timeoutMs);

private:
    explicit CurlMulti(std::shared_ptr<RunLoop> loop, std::vector<std::string> modes);
    void action(int fd, int events);
    void registerSource(int fd, Socket& socket);
    void registerTimerSource();
    void actSoon();
    void armTimerFd(std::int64_t at);
    void timerFdFired();
    void finishStep();

    std::shared_ptr<RunLoop> m_loop;
    CURLM* m_multi { nullptr };
    std::vector<std::string> m_modes;
    std::map<int, std::unique_ptr<Socket>> m_sockets;
    std::map<CURL*, std::weak_ptr<CurlTransfer>> m_transfers;
    int m_timerFd { -1 };
    RunLoop::SourceId m_timerSource { 0 };
    // curl's time-out, on the monotonic clock in nanoseconds (-1: none), and what the
    // timerfd is armed for (-1: nothing). The timerfd is moved only when curl's time-out
    // comes before it: firing early costs a re-arm, while moving it for every transfer
    // would cost a system call each time.
    std::int64_t m_dueAt { -1 };
    std::int64_t m_armedAt { -1 };
    // A run-loop timer of no delay: curl acts at once (after a new transfer, a kick).
    RunLoop::SourceId m_soonTimer { 0 };
    bool m_inAction { false };
    // Owners being told of a step (pump, transferDone): acting again waits for the loop.
    int m_finishing { 0 };
};

// The engine's settings for one easy handle.
// `extraAuthorityStorage` must live as long as the handle (curl keeps a pointer into it).
void applyTLS(CURL* easy, const TLSSettings& settings, std::string& extraAuthorityStorage);
void applyProxy(CURL* easy, const ProxySettings& proxy, bool tunnel);
// Never let the environment pick a proxy or curl follow, decode or authenticate.
void applyCommonDefaults(CURL* easy);

using CurlDataFunction = std::size_t (*)(char* data, std::size_t size, std::size_t count, void* user);
using CurlProgressFunction
    = int (*)(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal, curl_off_t uploaded);

// The request body as curl takes it: bytes the caller keeps alive as long as the handle,
// or a read function with the length when it is known (none: sent chunked).
struct CurlUpload {
    const std::uint8_t* bytes { nullptr };
    std::size_t size { 0 };
    CurlDataFunction read { nullptr };
    void* readData { nullptr };
    std::optional<std::uint64_t> length;
};
// HEAD asks for no body; with an upload the method is a POST, without one a GET, either
// renamed to `method` when it is another.
void applyMethod(CURL* easy, const std::string& method, const CurlUpload* upload);
// Header lines and body bytes go to these functions and upload progress to `progress`,
// all with `user`; curl's error text goes to `errorBuffer` (CURL_ERROR_SIZE bytes, cleared
// here).
void applyTransferCallbacks(
    CURL* easy, void* user, CurlDataFunction header, CurlDataFunction write, CurlProgressFunction progress, char* errorBuffer);

// A request header field in curl's list syntax ("Name;" sends a field with no value).
std::string headerListLine(const std::string& name, const std::string& value);
// A line handed to a header function, without its line end.
std::string_view receivedHeaderLine(const char* data, std::size_t length);
// The status code of a status line ("HTTP/1.1 200 OK"); 0 when it names none.
int statusCodeOf(std::string_view statusLine);
// Adds a received "Name: value" line to `headers`; a line without a colon adds nothing.
void addReceivedHeaderField(HTTPHeaders& headers, std::string_view line);

enum class FailureKind { ConnectionLost, TLS, Other };
struct CurlFailure {
    long urlErrorCode;
    FailureKind kind;
};
// The URL error code and failure kind for a CURLcode (and the socket's errno).
CurlFailure classifyCurlCode(int curlCode, long osErrno);
Error errorForCurlCode(int curlCode, long osErrno, const std::string& failingURL, const std::string& detail);

}
