#pragma once

// The application's own speech service in tests: the settings that make every speech
// host "local", a fresh start of the service, and a plain exchange with it.

#include "SpeechTestSupport.h"

#include "speech/LocalSpeechService.h"

#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"

#include <gtest/gtest.h>

namespace speechtest {

struct LocalServiceAnswer {
    int status { 0 };
    std::string body;
    std::string mimeType;
};

class LocalServiceFixture {
public:
    LocalServiceFixture()
    {
        SessionBase::resetPlatformSession();
        for (const char* key : { "speech.host", "speech.dialog_host", "speech.recognition_host" })
            platform::Settings::set(key, "local");
        LocalSpeechService::shared().stop();
    }
    ~LocalServiceFixture()
    {
        LocalSpeechService::shared().stop();
        SessionBase::resetPlatformSession();
        for (const char* key : { "speech.host", "speech.dialog_host", "speech.recognition_host", "speech.local_program" })
            platform::Settings::remove(key);
    }

    // Starts the service and answers its "host:port"; empty when it does not start.
    std::string start()
    {
        std::optional<platform::Result<int>> outcome;
        LocalSpeechService::shared().whenReady([&](const platform::Result<int>& result) { outcome = result; });
        EXPECT_TRUE(runUntil([&] { return outcome.has_value(); }, 30));
        if (!outcome || !outcome->ok())
            return {};
        return LocalSpeechService::shared().hostAndPort().value_or(std::string());
    }

    // As the application's sessions send it (with the service's secret), unless `authorized` is No.
    enum class Authorized { No, Yes };
    static LocalServiceAnswer exchange(const std::string& url, const std::string& method = "GET", const std::string& body = {},
        Authorized authorized = Authorized::Yes, const std::string& host = {})
    {
        auto parsed = platform::net::URL::parse(url);
        EXPECT_TRUE(parsed) << url;
        if (!parsed)
            return {};
        platform::net::URLRequest request(*parsed);
        request.setHTTPMethod(method);
        request.setHTTPBody(platform::Data(body.begin(), body.end()));
        request.setTimeoutInterval(30);
        if (authorized == Authorized::Yes)
            LocalSpeechService::authorize(request);
        if (!host.empty())
            request.setValueForHTTPHeaderField(host, "Host");
        auto result = platform::net::URLConnection::sendSynchronousRequest(request);
        if (!result.response)
            return {};
        return { result.response->statusCode(), std::string(result.data.begin(), result.data.end()), result.response->mimeType() };
    }
};

}
