#pragma once

// Helpers for the HTTP client's tests: a delegate that records what it hears (in order,
// on the main thread), a progress recorder, and a fixture that gives each test a clean
// class state (no pooled connections reused across servers, no session credentials or
// cookies, an in-memory keychain) and the application's interface delegate, as the main
// screen installs it.

#include "http/NetHTTPRequest.h"
#include "httpui/NetApplicationInterface.h"
#include "peers/OriginServer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/CookieJar.h"
#include "platform/net/NetTestSupport.h"
#include "platform/security/Keychain.h"
#include "platform/security/MemoryKeychainStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace httptest {

inline platform::net::URL url(const std::string& text)
{
    return *platform::net::URL::parse(text);
}

inline std::string text(const std::optional<platform::Data>& data)
{
    return data ? std::string(data->begin(), data->end()) : std::string();
}

class RecordingDelegate : public NetHTTPRequestDelegate {
public:
    bool respondsToSelector(std::string_view selector) const override
    {
        if (selector == NetSelector::didReceiveData)
            return takesData;
        if (selector == NetSelector::authenticationNeeded || selector == NetSelector::proxyAuthenticationNeeded)
            return static_cast<bool>(onAuthentication);
        if (selector == NetSelector::willRedirectToURL)
            return static_cast<bool>(onWillRedirect);
        return true;
    }
    void requestStarted(NetHTTPRequest&) override { events.push_back("started"); }
    void request_didReceiveResponseHeaders(NetHTTPRequest&, const platform::net::HTTPHeaders&) override { events.push_back("headers"); }
    void requestRedirected(NetHTTPRequest&) override { events.push_back("redirected"); }
    void request_willRedirectToURL(NetHTTPRequest& request, const platform::net::URL& target) override
    {
        events.push_back("will-redirect");
        onWillRedirect(request, target);
    }
    void request_didReceiveData(NetHTTPRequest&, const platform::Data& data) override { received.append(data.begin(), data.end()); }
    void requestFinished(NetHTTPRequest&) override { events.push_back("finished"); }
    void requestFailed(NetHTTPRequest& request) override
    {
        events.push_back("failed");
        errorCode = request.error() ? request.error()->code() : 0;
        errorText = request.error() ? request.error()->localizedDescription() : "";
    }
    void authenticationNeededForRequest(NetHTTPRequest& request) override
    {
        events.push_back("authentication");
        onAuthentication(request);
    }
    void proxyAuthenticationNeededForRequest(NetHTTPRequest& request) override
    {
        events.push_back("proxy-authentication");
        onAuthentication(request);
    }

    bool ended() const { return count("finished") + count("failed") > 0; }
    int count(const std::string& event) const { return static_cast<int>(std::count(events.begin(), events.end(), event)); }

    std::vector<std::string> events;
    std::string received;
    bool takesData { false };
    long errorCode { 0 };
    std::string errorText;
    std::function<void(NetHTTPRequest&)> onAuthentication;
    std::function<void(NetHTTPRequest&, const platform::net::URL&)> onWillRedirect;
};

class ProgressRecorder : public NetProgressDelegate {
public:
    bool respondsTo(Message) const override { return true; }
    void request_incrementDownloadSizeBy(NetHTTPRequest&, std::int64_t amount) override { downloadSize += amount; }
    void request_incrementUploadSizeBy(NetHTTPRequest&, std::int64_t amount) override { uploadSize += amount; }
    void request_didReceiveBytes(NetHTTPRequest&, std::int64_t amount) override { received += amount; }
    void request_didSendBytes(NetHTTPRequest&, std::int64_t amount) override { sent += amount; }
    void setProgress(float progress) override { fractions.push_back(progress); }

    std::int64_t downloadSize { 0 };
    std::int64_t uploadSize { 0 };
    std::int64_t received { 0 };
    std::int64_t sent { 0 };
    std::vector<float> fractions;
};

// Runs a request asynchronously and serves the main loop until its delegate heard the end.
inline bool run(const std::shared_ptr<NetHTTPRequest>& request, const std::shared_ptr<RecordingDelegate>& delegate, double seconds = 15)
{
    request->setDelegate(delegate);
    request->startAsynchronous();
    return nettest::runUntil([&] { return delegate->ended(); }, seconds);
}

// Moves the virtual clock and wakes the network thread, whose loop waits for work rather
// than for the clock.
template<typename Time>
void advance(Time& time, double seconds)
{
    time.advance(seconds);
    NetHTTPRequest::threadForRequest()->perform([] {});
}

class HTTPClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::Keychain::installStore(std::make_shared<platform::MemoryKeychainStore>());
        NetHTTPRequest::setInterfaceDelegate(std::make_shared<NetApplicationInterface>());
        reset();
    }
    void TearDown() override
    {
        reset();
        NetHTTPRequest::setInterfaceDelegate(nullptr);
        platform::Keychain::installStore(nullptr);
    }
    static void reset()
    {
        NetHTTPRequest::clearSession();
        for (const auto& entry : NetHTTPRequest::sessionProxyCredentialsStore())
            NetHTTPRequest::removeProxyAuthenticationCredentialsFromSessionStore(entry.credentials);
        NetHTTPRequest::setDefaultCache(nullptr);
        platform::net::CookieJar::shared().removeAll();
        // Let whatever the last test queued for the main thread run out.
        nettest::settle(0.05);
    }
};

}
