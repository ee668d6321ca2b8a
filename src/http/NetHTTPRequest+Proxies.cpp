// Proxies: the one the caller set, the one the device's settings name, or the one a
// proxy auto-configuration (PAC) script answers for the request's URL. The script's URL
// comes from the caller, the setting "proxy.pac.url" or the desktop's proxy settings;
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

#include <fstream>
#include <thread>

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
    if (auto pac = devicePACURL()) {
        m_PACurl = *pac;
        return false;
    }
    auto device = net::ProxySettings::fromSettings(m_url->scheme());
    if (!device.isSet())
        return true;
    m_proxyHost = device.host;
    m_proxyPort = device.port;
    m_proxyType = device.type == net::ProxySettings::Type::SOCKS5 ? NetProxyType::SOCKS : NetProxyType::HTTP;
    return true;
}

void NetHTTPRequest::fetchPACFile()
{
    const std::string scheme = text::toLowerASCII(m_PACurl->scheme());
    if (scheme == "file") {
        Data bytes;
        std::ifstream file(m_PACurl->path(), std::ios::binary);
        char buffer[16384];
        while (file && bytes.size() <= kMaxPACFileBytes) {
            file.read(buffer, sizeof buffer);
            bytes.insert(bytes.end(), buffer, buffer + file.gcount());
        }
        if (!file.eof() || bytes.size() > kMaxPACFileBytes) {
            log("NetHTTPRequest: the proxy configuration file could not be read; the request goes without a proxy");
            startRequest();
            return;
        }
        runPACScript(scriptText(bytes));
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
                    log(format("NetHTTPRequest: the proxy configuration script gave no usable answer (%@); the request goes without a proxy",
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
