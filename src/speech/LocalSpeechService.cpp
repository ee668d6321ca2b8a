/*
 * Runs the local speech program through a LocalServiceProcess member, which calls prepare() for
 * each start and reports the start and end through the started and stopped callbacks. Those
 * callbacks publish the service's address and secret in a process-wide Admission record, or clear
 * it. authorize() and secretFieldFor() read that record under its mutex, so any thread can add the
 * secret header, and they add it only to requests aimed at the running service's exact host and
 * port. The other public calls forward to the process object, and the shared instance's destructor
 * stops the program.
 */
#include "speech/LocalSpeechService.h"

#include "speech/SpeechPlatform.h"

#include "speechservice/LoopbackGuard.h"
#include "speechservice/ServiceConfig.h"

#include "platform/foundation/Folders.h"
#include "platform/foundation/Settings.h"

#include <sys/stat.h>

#include <mutex>

namespace {

constexpr const char* kProgramName = "tellora-speech";
constexpr const char* kSoundsFolderName = "speech-sounds";

// The address and secret of the running service, read by threads that download sounds.
struct Admission {
    std::mutex mutex;
    std::string hostAndPort;
    std::string secret;
};

// Leaked on purpose, so that the stopped callback, which runs during the shared service's
// destruction at exit, can still lock a live mutex.
Admission& admission()
{
    // Never destroyed: the service is stopped by the shared instance's destructor at exit,
    // which may run after other statics are gone.
    static auto* shared = new Admission;
    return *shared;
}

// Both fields change under one lock, so a reader never pairs one start's address with another
// start's secret.
void setAdmission(std::string hostAndPort, std::string secret)
{
    std::lock_guard lock(admission().mutex);
    admission().hostAndPort = std::move(hostAndPort);
    admission().secret = std::move(secret);
}
}

LocalSpeechService& LocalSpeechService::shared()
{
    static LocalSpeechService service;
    return service;
}

LocalSpeechService::LocalSpeechService()
    // The process object is a member: it never calls back into a service that has gone.
    : m_process("speech", [this] { return prepare(); }, kStartTimeout,
        { .started = [this](int port) { setAdmission("127.0.0.1:" + std::to_string(port), m_secret); },
            .stopped =
                [this] {
                    // The secret belongs to a single start, so it is dropped as soon as that
                    // program ends.
                    m_secret.clear();
                    // With an empty secret, secretFieldFor() returns nothing for every URL until
                    // the next successful start publishes again.
                    setAdmission({}, {});
                } })
{
}

LocalSpeechService::~LocalSpeechService()
{
    stop();
}

std::string LocalSpeechService::programPath()
{
    // A non-empty setting wins over any built-in location.
    std::string configured = platform::Settings::string("speech.local_program");
    if (!configured.empty())
        return configured;
#ifdef TELLORA_SPEECH_SERVICE_PATH
    return LocalServiceProcess::programBesideExecutable(kProgramName, TELLORA_SPEECH_SERVICE_PATH);
#else
    return LocalServiceProcess::programBesideExecutable(kProgramName, {});
#endif
}

LocalServiceProcess::Launch LocalSpeechService::prepare()
{
    speechservice::ServiceConfig config;
    config.messagePage = platform::Settings::string("speech.message_page");
    config.clientCode = SpeechPlatform::clientCode();
    config.trailerToken = platform::Settings::string("speech.trailer_token");
    // The result of mkdir is not checked, and the folder may already exist from an earlier start.
    config.soundsFolder = platform::Folders::caches() + "/" + kSoundsFolderName;
    ::mkdir(config.soundsFolder.c_str(), 0700);
    // A new secret for every start: a service from before knows nothing the next one takes.
    m_secret = speechservice::LoopbackGuard::freshSecret();
    // Without a secret the Launch carries only an error message and no program, so this start
    // reports that message to whoever waits.
    if (m_secret.empty())
        return { {}, {}, "no secure random bytes for its secret" };
    config.secret = m_secret;
    // The program path, the configuration text the program reads on its standard input, and no
    // error.
    return { programPath(), config.serialized(), {} };
}

bool LocalSpeechService::isRunning()
{
    return m_process.isRunning();
}

std::optional<std::string> LocalSpeechService::hostAndPort()
{
    return m_process.hostAndPort();
}

void LocalSpeechService::whenReady(ReadyHandler handler)
{
    m_process.whenReady(std::move(handler));
}

void LocalSpeechService::stop()
{
    m_process.stop();
}

void LocalSpeechService::authorize(platform::net::URLRequest& request)
{
    if (auto field = secretFieldFor(request.url()))
        request.setValueForHTTPHeaderField(field->second, field->first);
}

std::optional<std::pair<std::string, std::string>> LocalSpeechService::secretFieldFor(const platform::net::URL& url)
{
    // Only plain http with an explicit port can match, so an https URL or one without a port never
    // gets the header.
    if (url.scheme() != "http" || !url.port())
        return std::nullopt;
    std::string target = url.host() + ":" + std::to_string(*url.port());
    std::lock_guard lock(admission().mutex);
    // An empty secret means no start is published, so a stale address alone never earns the
    // header.
    if (admission().secret.empty() || target != admission().hostAndPort)
        return std::nullopt;
    return std::make_pair(std::string(speechservice::LoopbackGuard::kSecretHeader), admission().secret);
}
