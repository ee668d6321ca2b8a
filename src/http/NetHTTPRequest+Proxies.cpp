// Proxies: the one the caller set, the one the device names (the settings, the desktop's
// manual proxies, the environment's http_proxy / https_proxy), or the one a proxy
// auto-configuration (PAC) script answers for the request's URL. A loopback URL takes
// none of the device's. The script's URL comes from the caller, the setting
// "proxy.pac.url" or the desktop's proxy settings;
// the script is fetched from a file or over HTTP(S) and, being code from elsewhere, runs
// in the sandboxed helper process (PACEvaluator) off the network thread. A script that
// cannot be fetched, fails, runs out of time or memory, or answers nonsense sends the
// request without a proxy, with one line in the log.

#include "http/NetHTTPRequest.h"

#include "http/NetHTTPRequestInternal.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "platform/net/DesktopProxySettings.h"
#include "platform/net/PACEvaluator.h"
#include "platform/net/ProxySettings.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace platform;
using nethttp::classState;

namespace {

constexpr std::size_t kMaxPACFileBytes = 1024 * 1024;

std::optional<net::URL> devicePACURL()
{
    std::string configured = Settings::string("proxy.pac.url");
    if (!configured.empty())
        return net::URL::parse(configured);
    if (auto desktop = net::DesktopProxySettings::autoConfigURL())
        return net::URL::parse(*desktop);
    return std::nullopt;
}

// The whole file, read without ever blocking past `deadline`: nothing when it cannot be
// opened, is larger than `limit` or is not complete in time.
std::optional<Data> readFileBefore(const std::string& path, std::chrono::steady_clock::time_point deadline, std::size_t limit)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    Data bytes;
    std::optional<Data> result;
    char buffer[16384];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            bytes.insert(bytes.end(), buffer, buffer + count);
            if (bytes.size() > limit)
                break;
            continue;
        }
        if (count == 0) {
            result = std::move(bytes);
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd waiting { fd, POLLIN, 0 };
        if (left <= 0 || ::poll(&waiting, 1, static_cast<int>(left)) <= 0)
            break;
    }
    ::close(fd);
    return result;
}

// The file's text as UTF-8, or as ISO Latin 1 when it is not UTF-8.
std::optional<std::string> scriptText(const Data& bytes)
{
    if (auto text = encoding::decode(std::span<const std::uint8_t>(bytes), StringEncoding::UTF8); text.ok())
        return std::move(text.value());
    if (auto text = encoding::decode(std::span<const std::uint8_t>(bytes), StringEncoding::ISOLatin1); text.ok())
        return std::move(text.value());
    return std::nullopt;
}

}

bool NetHTTPRequest::configureProxies()
{
    if (m_isPACFileRequest || m_proxyHost || m_proxyPort != 0)
        return true;
    if (m_PACurl)
        return false;
    if (!m_url)
        return true;
    // Our own local services (read-aloud, the MP3 export) are never reached through the
    // device's proxies: a proxy elsewhere cannot reach this machine's loopback.
    if (net::ProxySettings::isLoopbackHost(m_url->host()))
        return true;
    if (auto pac = devicePACURL()) {
        m_PACurl = *pac;
        return false;
    }
    auto device = net::ProxySettings::forURL(*m_url);
    if (!device.ok()) {
        log(format("NetHTTPRequest: %@", device.error().localizedDescription()));
        failWithError(
            errorWithCode(NetInternalErrorWhileBuildingRequestType, "Unable to obtain information on proxy servers needed for request"));
        return false;
    }
    if (!device->isSet())
        return true;
    m_proxyHost = device->host;
    m_proxyPort = device->port;
    m_proxyType = device->type == net::ProxySettings::Type::SOCKS5 ? NetProxyType::SOCKS : NetProxyType::HTTP;
    return true;
}

void NetHTTPRequest::fetchPACFile()
{
    const std::string scheme = text::toLowerASCII(m_PACurl->scheme());
    if (scheme == "file") {
        readPACFileInBackground();
        return;
    }
    if (scheme != "http" && scheme != "https") {
        startRequest();
        return;
    }
    auto pacRequest = NetHTTPRequest::requestWithURL(*m_PACurl);
    pacRequest->m_isPACFileRequest = true;
    pacRequest->m_timeOutSeconds = m_timeOutSeconds;
    if (m_isSynchronous) {
        pacRequest->startSynchronous();
        finishedDownloadingPACFile(pacRequest);
        return;
    }
    m_PACFileRequest = pacRequest;
    pacRequest->setQueuePriority(QueuePriority::High);
    // The download reports on the network thread; the waiting request goes on there.
    std::weak_ptr<NetHTTPRequest> weak = self();
    pacRequest->m_PACFileCompletion = [weak, pacRequest] {
        if (auto waiting = weak.lock())
            waiting->performOnRequestThread([waiting, pacRequest] { waiting->finishedDownloadingPACFile(pacRequest); });
    };
    {
        // One more may run, so that the script is not held back by those waiting for it.
        std::lock_guard width(classState().queueWidthLock);
        sharedQueue()->setMaxConcurrentOperationCount(sharedQueue()->maxConcurrentOperationCount() + 1);
    }
    pacRequest->startAsynchronous();
}

// A script file may be a FIFO or sit on a mount that hangs: it is read on a thread of its
// own, and the request goes on, without a proxy, once timeOutSeconds have passed without
// the whole file.
void NetHTTPRequest::readPACFileInBackground()
{
    struct Reading {
        std::mutex lock;
        std::condition_variable done;
        std::optional<Data> bytes;
        bool finished { false };
    };
    auto reading = std::make_shared<Reading>();
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(std::max(0.0, m_timeOutSeconds)));
    std::thread([reading, path = m_PACurl->path(), deadline] {
        auto bytes = readFileBefore(path, deadline, kMaxPACFileBytes);
        std::lock_guard guard(reading->lock);
        reading->bytes = std::move(bytes);
        reading->finished = true;
        reading->done.notify_all();
    }).detach();
    if (m_isSynchronous)
        m_streamRunLoop = RunLoop::current();
    std::thread([self = self(), reading, deadline] {
        std::optional<Data> bytes;
        {
            std::unique_lock guard(reading->lock);
            if (reading->done.wait_until(guard, deadline, [&] { return reading->finished; }))
                bytes = std::move(reading->bytes);
        }
        self->performOnRequestThread([self, bytes = std::move(bytes)] {
            if (!bytes) {
                log("NetHTTPRequest: the proxy configuration file could not be read; the request goes without a proxy");
                self->startRequest();
                return;
            }
            self->runPACScript(scriptText(*bytes));
        });
    }).detach();
}

void NetHTTPRequest::finishedDownloadingPACFile(const std::shared_ptr<NetHTTPRequest>& pacRequest)
{
    std::optional<std::string> script;
    if (!pacRequest->error() && pacRequest->responseStatusCode() / 100 == 2) {
        if (auto data = pacRequest->responseData(); data && data->size() <= kMaxPACFileBytes)
            script = scriptText(*data);
    }
    if (!m_isSynchronous) {
        std::lock_guard width(classState().queueWidthLock);
        sharedQueue()->setMaxConcurrentOperationCount(std::max(1, sharedQueue()->maxConcurrentOperationCount() - 1));
        m_PACFileRequest.reset();
    }
    if (!script)
        log("NetHTTPRequest: the proxy configuration script could not be fetched; the request goes without a proxy");
    runPACScript(script);
}

void NetHTTPRequest::runPACScript(const std::optional<std::string>& script)
{
    if (!script || !m_url) {
        startRequest();
        return;
    }
    // The helper may take seconds: it runs on a thread of its own, and the request goes
    // on on its own thread once the answer is in (a synchronous request's is its caller's).
    if (m_isSynchronous)
        m_streamRunLoop = RunLoop::current();
    std::thread([self = self(), script = *script, url = *m_url] {
        auto answers = net::PACEvaluator::evaluate(script, url);
        self->performOnRequestThread([self, answers = std::move(answers)] {
            {
                std::lock_guard lock(self->m_cancelledLock);
                if (!answers.ok()) {
                    log(format(
                        "NetHTTPRequest: the proxy configuration script gave no usable answer (%@); the request goes without a proxy",
                        answers.error().localizedDescription()));
                } else {
                    const auto& first = answers->front();
                    if (first.type != net::PACAnswer::Type::Direct) {
                        self->m_proxyHost = first.host;
                        self->m_proxyPort = first.port;
                        self->m_proxyType = first.type == net::PACAnswer::Type::SOCKS ? NetProxyType::SOCKS : NetProxyType::HTTP;
                    }
                }
            }
            self->startRequest();
        });
    }).detach();
}
