#pragma once

// LocalTranslationService: the application's own translation service, the program
// tellora-translate, used wherever a translation host setting says "local". It starts on
// first use with a new secret, which it then asks of every request, and ends with the
// application. The endpoint it publishes may be read from any thread; starting it is
// for the main thread.

#include "utilities/LocalServiceProcess.h"

#include <mutex>
#include <optional>
#include <string>

namespace browser {

struct TranslationEndpoint {
    // "scheme://host[:port]", without a trailing slash.
    std::string base;
    // Sent as "Authorization: Bearer" (the local service's secret); empty for other hosts.
    std::string bearer;
    // The API key of a configured translation host; empty for the local service.
    std::string apiKey;
};

class LocalTranslationService {
public:
    static constexpr const char* kHostSettingValue = "local";
    static constexpr double kStartTimeout = 20.0;

    static LocalTranslationService& shared();

    using ReadyHandler = std::function<void(const platform::Result<TranslationEndpoint>&)>;
    void whenReady(ReadyHandler handler);
    // The endpoint while the service runs (any thread).
    std::optional<TranslationEndpoint> endpoint() const;
    void stop();

    // The "translate.local_program" setting, else tellora-translate beside the running
    // executable, else the build tree's.
    static std::string programPath();

private:
    LocalTranslationService();
    LocalServiceProcess::Launch prepare();
    void publish(std::optional<TranslationEndpoint> endpoint);

    std::string m_secret;
    LocalServiceProcess m_process;
    mutable std::mutex m_mutex;
    std::optional<TranslationEndpoint> m_published;
};

}
