#include "platform/services/MailTransport.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UUID.h"
#include "platform/services/ProcessLauncher.h"

#include <chrono>
#include <cmath>
#include <filesystem>

namespace platform {

namespace {

std::mutex& transportMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<MailTransport>& installed()
{
    static std::shared_ptr<MailTransport> transport;
    return transport;
}

std::string applicationDataFolder()
{
    return std::filesystem::path(Folders::documents()).parent_path().string();
}

double wallClock()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}

std::shared_ptr<MailTransport> MailTransport::current()
{
    std::lock_guard lock(transportMutex());
    if (!installed())
        installed() = std::make_shared<OutboxMailTransport>();
    return installed();
}

void MailTransport::install(std::shared_ptr<MailTransport> transport)
{
    std::lock_guard lock(transportMutex());
    installed() = std::move(transport);
}

// Outbox ---------------------------------------------------------------------------------

bool OutboxMailTransport::canSend() const
{
    return Settings::boolean("mail.enabled", true);
}

std::string OutboxMailTransport::outboxFolder()
{
    return Settings::string("mail.outbox", applicationDataFolder() + "/Outbox");
}

std::string OutboxMailTransport::draftsFolder()
{
    return std::filesystem::path(outboxFolder()).parent_path().string() + "/Drafts";
}

Result<std::string> OutboxMailTransport::writeMessage(const MailMessage& message, const std::string& folder)
{
    std::string uuid = makeUUIDString();
    MailMessage stamped = message;
    if (stamped.from.empty())
        stamped.from = Settings::string("mail.from", "Tellora <tellora@localhost>");
    double now = wallClock();
    std::string text = TRY(stamped.rfc5322Text(uuid + "@tellora.invalid", now));
    TRY(FileManager::createDirectory(folder, Intermediates::Create));
    std::string path = folder + "/" + std::to_string(static_cast<long long>(std::floor(now))) + "-" + uuid + ".eml";
    TRY(FileManager::writeData(path, std::string_view(text)));
    return path;
}

void OutboxMailTransport::send(const MailMessage& message, std::function<void(Result<void>)> done)
{
    auto written = writeMessage(message, outboxFolder());
    if (!written.ok()) {
        done(written.releaseError());
        return;
    }
    auto command = splitCommand(Settings::string("mail.handoff"));
    if (command.empty()) {
        done(Ok {});
        return;
    }
    bool substituted = false;
    for (std::string& argument : command) {
        if (argument == "%f") {
            argument = *written;
            substituted = true;
        }
    }
    if (!substituted)
        command.push_back(*written);
    auto program = command.front();
    auto launched = launchProcess(command, [done, program](Result<int> status) {
        if (!status.ok()) {
            done(status.releaseError());
            return;
        }
        if (*status != 0) {
            log("Mail hand-off " + program + " exited with status " + std::to_string(*status));
            done(Error::withDescription("The mail hand-off ended with status " + std::to_string(*status), *status));
            return;
        }
        done(Ok {});
    });
    if (!launched.ok())
        done(launched.releaseError());
}

Result<void> OutboxMailTransport::saveDraft(const MailMessage& message)
{
    TRY(writeMessage(message, draftsFolder()));
    return Ok {};
}

// Recording ------------------------------------------------------------------------------

bool RecordingMailTransport::canSend() const
{
    std::lock_guard lock(m_mutex);
    return m_canSend;
}

void RecordingMailTransport::send(const MailMessage& message, std::function<void(Result<void>)> done)
{
    std::optional<Error> failure;
    {
        std::lock_guard lock(m_mutex);
        failure = m_failure;
        if (!failure)
            m_sent.push_back(message);
    }
    if (failure)
        done(*failure);
    else
        done(Ok {});
}

Result<void> RecordingMailTransport::saveDraft(const MailMessage& message)
{
    std::lock_guard lock(m_mutex);
    m_drafts.push_back(message);
    return Ok {};
}

void RecordingMailTransport::setCanSend(bool canSend)
{
    std::lock_guard lock(m_mutex);
    m_canSend = canSend;
}

void RecordingMailTransport::setFailure(std::optional<Error> error)
{
    std::lock_guard lock(m_mutex);
    m_failure = std::move(error);
}

std::vector<MailMessage> RecordingMailTransport::sentMessages() const
{
    std::lock_guard lock(m_mutex);
    return m_sent;
}

std::vector<MailMessage> RecordingMailTransport::drafts() const
{
    std::lock_guard lock(m_mutex);
    return m_drafts;
}

}
