#include "browser/LocalTranslationService.h"

#include "translateservice/TranslateServiceConfig.h"

#include "platform/foundation/Random.h"
#include "platform/foundation/Settings.h"
#include "platform/security/Digest.h"

namespace browser {

namespace {

constexpr std::size_t kSecretBytes = 24;

}

LocalTranslationService& LocalTranslationService::shared()
{
    // A function-local static is built once, on first call, and that first build is thread-safe in
    // C++.
    static LocalTranslationService service;
    return service;
}

LocalTranslationService::LocalTranslationService()
    // The process object is a member: it never calls back into a service that has gone.
    : m_process(
        "translation", [this] { return prepare(); }, kStartTimeout)
{
}

std::string LocalTranslationService::programPath()
{
    // A non-empty setting wins over any program found beside the executable.
    std::string configured = platform::Settings::string("translate.local_program");
    if (!configured.empty())
        return configured;
#ifdef TELLORA_TRANSLATE_SERVICE_PATH
    return LocalServiceProcess::programBesideExecutable("tellora-translate", TELLORA_TRANSLATE_SERVICE_PATH);
#else
    return LocalServiceProcess::programBesideExecutable("tellora-translate", {});
#endif
}

LocalServiceProcess::Launch LocalTranslationService::prepare()
{
    // A new secret for every start: a service from before knows nothing the next one takes.
    auto bytes = platform::secureRandomBytes(kSecretBytes);
    // m_secret is kept so that whenReady can put the same value into the endpoint's bearer.
    m_secret = bytes.ok() ? platform::hexString(bytes.value()) : std::string();
    translateservice::TranslateServiceConfig config;
    config.secret = m_secret;
    config.apertiumProgram = platform::Settings::string("translate.apertium_program");
    config.modesFolder = platform::Settings::string("translate.apertium_modes");
    return { programPath(), config.serialized(), {} };
}

void LocalTranslationService::whenReady(ReadyHandler handler)
{
    // `this` is the process-wide service, which outlives every start it waits for.
    m_process.whenReady([this, handler = std::move(handler)](const platform::Result<int>& port) {
        // A failed start clears any endpoint published before, so readers see none.
        if (!port.ok()) {
            publish(std::nullopt);
            handler(port.error());
            return;
        }
        TranslationEndpoint endpoint { "http://127.0.0.1:" + std::to_string(port.value()), m_secret, {} };
        publish(endpoint);
        handler(endpoint);
    });
}

std::optional<TranslationEndpoint> LocalTranslationService::endpoint() const
{
    std::lock_guard lock(m_mutex);
    return m_published;
}

void LocalTranslationService::publish(std::optional<TranslationEndpoint> endpoint)
{
    std::lock_guard lock(m_mutex);
    m_published = std::move(endpoint);
}

void LocalTranslationService::stop()
{
    // The endpoint is unpublished first, so other threads stop seeing it before the process ends.
    publish(std::nullopt);
    m_process.stop();
}

}
