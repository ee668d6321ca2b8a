#pragma once

// Internal to the HTTP client: the class-wide state of NetHTTPRequest shared by its
// implementation files. Nothing outside src/http includes it.

#include "http/NetHTTPRequest.h"

#include "platform/foundation/Clock.h"

#include <deque>
#include <mutex>

// One persistent connection of the pool. A record is free (no request) or used by
// exactly one request; its stream is the one last used on it, kept open while the
// connection waits for the next request.
struct NetHTTPRequest::ConnectionRecord {
    int id { 0 };
    std::string host;
    int port { 0 };
    std::string scheme;
    std::optional<std::uint64_t> request;
    std::unique_ptr<platform::net::HTTPExchangeStream> stream;
    std::optional<double> expires;

    // The exchange stream's connection key: streams with one key share a connection.
    std::string key() const { return std::to_string(id); }
};

namespace nethttp {

// Seconds on the run loops' clock (virtual in tests).
inline double now()
{
    return platform::Clock::current().now();
}

// Lock order: a request's own m_cancelledLock may be held when any of the class-wide locks
// below is taken, never the other way round (but for queueWidthLock, see there).
// delegateAuthenticationLock may be held while the session stores' lock is taken. Every
// other class-wide lock is a leaf: nothing that takes a lock runs while one is held, so
// they are plain mutexes. The run loops' and threads' own locks are leaves below all of
// these: posting a call takes nothing else.
//
// Starting: the shared queue has a request's start() run on the network thread itself
// (performStartForQueue), as a posted call under no lock; start() goes straight on into
// main() there. Reports for the main thread are posted batched, so the main thread wakes
// once the network thread's turn is over and the request's lock is free again.
struct ClassState {
    // Guards the pool, the connection and request numbers and the running-request count.
    std::mutex connectionsLock;
    std::vector<std::shared_ptr<NetHTTPRequest::ConnectionRecord>> pool;
    int runningRequestCount { 0 };
    bool shouldUpdateNetworkActivityIndicator { true };
    int lastConnectionID { 0 };
    std::uint64_t lastRequestID { 0 };

    // Around progress reports and the end-of-download file work.
    std::mutex progressLock;
    std::mutex sessionCookiesLock;
    std::vector<platform::net::Cookie> sessionCookies;
    std::mutex sessionCredentialsLock;
    std::vector<NetHTTPRequest::SessionCredentials> sessionCredentials;
    std::vector<NetHTTPRequest::SessionCredentials> sessionProxyCredentials;
    // Around changing the shared queue's width by one. The queue asks its waiting requests
    // meanwhile whether they are ready, which takes their m_cancelledLock, and hands the
    // start of one to the network thread (leaf locks only), so no other lock is taken
    // under this one.
    std::mutex queueWidthLock;
    // One request at a time looks for credentials or asks for them. Recursive: a delegate
    // told on the same thread may start a synchronous request that asks in turn.
    std::recursive_mutex delegateAuthenticationLock;

    // Plain (not recursive): recordBandwidthUsage runs under it and must not take it again.
    std::mutex bandwidthLock;
    std::uint32_t maxBandwidthPerSecond { 0 };
    std::uint32_t bandwidthUsedInLastSecond { 0 };
    std::optional<double> bandwidthMeasurementDate;
    std::optional<double> throttleWakeUpTime;
    std::deque<std::uint32_t> bandwidthUsageTracker;
    std::uint32_t averageBandwidthUsedPerSecond { 0 };
    bool isBandwidthThrottled { false };
    bool shouldThrottleBandwidthForWWANOnly { false };

    std::mutex defaultsLock;
    double defaultTimeOutSeconds { 10.0 };
    std::shared_ptr<NetCacheDelegate> defaultCache;
    std::shared_ptr<NetInterfaceDelegate> interfaceDelegate;
    std::optional<std::string> defaultUserAgent;
    bool defaultUserAgentBuilt { false };
};

ClassState& classState();

// The prebuilt errors of the domain.
platform::Error timedOutError();
platform::Error authenticationError();
platform::Error cancelledError();
platform::Error unableToCreateRequestError();
platform::Error tooMuchRedirectionError();

// A fresh file path in the temporary folder.
std::string temporaryFilePath();

}
