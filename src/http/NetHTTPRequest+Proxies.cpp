// Proxies: the one the caller set, or the one the device's proxy settings name for the
// URL's scheme. Proxy auto-configuration files are scripts fetched from elsewhere; they
// are not run here, and a request told to use one goes out without a proxy.

#include "http/NetHTTPRequest.h"

#include "platform/foundation/Log.h"
#include "platform/net/ProxySettings.h"

#include <atomic>

using namespace platform;

bool NetHTTPRequest::configureProxies()
{
    if (m_isPACFileRequest || m_proxyHost || m_proxyPort != 0)
        return true;
    if (m_PACurl) {
        static std::atomic<bool> logged { false };
        if (!logged.exchange(true))
            log("NetHTTPRequest: proxy auto-configuration scripts are not run; requests that name one go out without a proxy");
        return true;
    }
    if (!m_url)
        return true;
    auto device = net::ProxySettings::fromSettings(m_url->scheme());
    if (!device.isSet())
        return true;
    m_proxyHost = device.host;
    m_proxyPort = device.port;
    m_proxyType = device.type == net::ProxySettings::Type::SOCKS5 ? NetProxyType::SOCKS : NetProxyType::HTTP;
    return true;
}
