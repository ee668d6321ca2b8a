/*
 * Chooses the transport that composers use and implements the outbox and recording transports. A
 * process-wide slot, guarded by a mutex, holds the installed transport and is filled lazily with
 * an outbox. The outbox transport always writes the message as an .eml file first. send then takes
 * one of three routes: it starts the mail program with arguments built from the message, starts
 * the hand-off command with the file's path, or reports success with the file alone. saveDraft
 * writes into the drafts folder instead. Which route send takes depends on settings read at each
 * call and on a process-wide flag. The recording transport keeps sent messages and drafts in
 * memory behind its own mutex.
 */
#include "platform/services/MailTransport.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UUID.h"
#include "platform/services/ProcessLauncher.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::mutex& transportMutex()
{
    // Function-local statics are made on first use, so no order of static initialisation between
    // files matters.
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
    // The data folder is the parent of the documents folder, so /a/App/Documents gives /a/App.
    return std::filesystem::path(Folders::documents()).parent_path().string();
}

double wallClock()
{
    // The result is seconds since 1970 with a fraction, the form rfc5322Text takes for its date.
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::atomic<bool>& mailProgramUsed()
{
    // The flag is process-wide and atomic, so setting it and reading it need no lock.
    static std::atomic<bool> used { false };
    return used;
}

// An address handed to the mail program as an argument of its own; one that could be read
// as an option, or as a whole mail link (whose query could attach the person's files), is
// left out.
bool isPassableAddress(const std::string& address)
{
    constexpr std::string_view kMailLink = "mailto:";
    const bool mailLink = address.size() >= kMailLink.size()
        && std::equal(kMailLink.begin(), kMailLink.end(), address.begin(),
            [](char a, char b) { return a == char(std::tolower(static_cast<unsigned char>(b))); });
    // Empty addresses, addresses starting with '-' and addresses holding CR or LF are also left
    // out. Left-out addresses are skipped silently, not reported.
    return !address.empty() && address.front() != '-' && !mailLink && address.find_first_of("\r\n") == std::string::npos;
}

std::string lowerASCII(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}

std::shared_ptr<MailTransport> MailTransport::current()
{
    std::lock_guard lock(transportMutex());
    // The outbox is made lazily under the lock. It is also made again after install(nullptr),
    // because an empty slot counts as no transport.
    if (!installed())
        installed() = std::make_shared<OutboxMailTransport>();
    return installed();
}

void MailTransport::install(std::shared_ptr<MailTransport> transport)
{
    std::lock_guard lock(transportMutex());
    // Callers that already fetched the previous transport keep it alive through their own shared
    // pointer.
    installed() = std::move(transport);
}

// Outbox ---------------------------------------------------------------------------------

bool OutboxMailTransport::canSend() const
{
    return Settings::boolean("mail.enabled", true);
}

std::string OutboxMailTransport::outboxFolder()
{
    // The setting wins whatever path it names; the default sits in the application data folder.
    return Settings::string("mail.outbox", applicationDataFolder() + "/Outbox");
}

std::string OutboxMailTransport::draftsFolder()
{
    // Drafts sit beside the outbox, so an outbox of /data/Outbox gives /data/Drafts.
    return std::filesystem::path(outboxFolder()).parent_path().string() + "/Drafts";
}

Result<std::string> OutboxMailTransport::writeMessage(const MailMessage& message, const std::string& folder)
{
    std::string uuid = makeUUIDString();
    MailMessage stamped = message;
    // A copy is stamped, so the caller's message keeps its empty sender.
    if (stamped.from.empty())
        stamped.from = Settings::string("mail.from", "Tellora <tellora@localhost>");
    double now = wallClock();
    // The text is built before the folder is made, so a message refused for a line break leaves
    // nothing on disk.
    std::string text = TRY(stamped.rfc5322Text(uuid + "@tellora.invalid", now));
    TRY(FileManager::createDirectory(folder, Intermediates::Create));
    // Messages are the person's own: the folder and each message are theirs alone, also
    // a folder an older version made open to all.
    if (::chmod(folder.c_str(), 0700) != 0)
        return Error::fromErrno("chmod", errno);
    // The file name joins the whole seconds of the time stamped in the Date header with the UUID
    // used in the Message-ID. Names therefore sort by time, and two messages written in the same
    // second still get different names.
    std::string path = folder + "/" + std::to_string(static_cast<long long>(std::floor(now))) + "-" + uuid + ".eml";
    // Made empty with its mode first; the atomic write keeps an existing file's mode.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return Error::fromErrno("open", errno);
    ::close(fd);
    TRY(FileManager::writeData(path, std::string_view(text)));
    return path;
}

void OutboxMailTransport::setUsesMailProgram(bool uses)
{
    mailProgramUsed() = uses;
}

bool OutboxMailTransport::usesMailProgram()
{
    return mailProgramUsed();
}

bool OutboxMailTransport::handsToMailProgram() const
{
    // The flag counts only when no hand-off command is set. With one, the hand-off wins, so this
    // and deliversWithoutPerson are never both true.
    return splitCommand(Settings::string("mail.handoff")).empty() && usesMailProgram();
}

bool OutboxMailTransport::deliversWithoutPerson() const
{
    // Settings are read at each call, so a changed hand-off takes effect on the next send.
    return !splitCommand(Settings::string("mail.handoff")).empty();
}

std::string OutboxMailTransport::plainBody(const MailMessage& message)
{
    // A plain-text body is passed through untouched, including its line breaks and spaces.
    if (!message.bodyIsHTML)
        return message.body;
    std::string text;
    const std::string& html = message.body;
    for (std::size_t i = 0; i < html.size();) {
        if (html[i] == '<') {
            const std::size_t end = html.find('>', i);
            // A '<' with no later '>' ends the conversion, and the rest of the body is dropped.
            if (end == std::string::npos)
                break;
            const std::string tag = lowerASCII(html.substr(i + 1, end - i - 1));
            const bool closing = !tag.empty() && tag.front() == '/';
            const std::string rest = tag.substr(closing ? 1 : 0);
            // The name stops at a space, slash, tab or newline, so "<br/>" and "<br class=x>" both
            // count as br. A br tag gives a line break whether it opens or closes.
            const std::string name = rest.substr(0, rest.find_first_of(" /\t\n"));
            // Line breaks, and the ends of blocks, end a line of the text.
            if (name == "br"
                || (closing
                    && (name == "p" || name == "div" || name == "li" || name == "tr" || name == "h1" || name == "h2" || name == "h3")))
                text += '\n';
            i = end + 1;
            continue;
        }
        if (html[i] == '&') {
            static const std::pair<const char*, const char*> entities[] = {
                { "&amp;", "&" },
                { "&lt;", "<" },
                { "&gt;", ">" },
                { "&quot;", "\"" },
                { "&#39;", "'" },
                { "&apos;", "'" },
                { "&nbsp;", " " },
            };
            bool matched = false;
            // Only the listed entities are decoded. Any other '&', such as &eacute; or a numeric
            // reference other than &#39;, is copied as text.
            for (const auto& [entity, character] : entities) {
                if (html.compare(i, std::strlen(entity), entity) == 0) {
                    text += character;
                    i += std::strlen(entity);
                    matched = true;
                    break;
                }
            }
            if (matched)
                continue;
        }
        // Text outside tags, including the markup's own newlines, is copied byte for byte and
        // cleaned up below.
        text += html[i++];
    }
    // Markup's own line breaks and indentation carry no meaning.
    std::string tidy;
    bool lineStart = true;
    // Spaces before a newline are removed and spaces at the start of a line are dropped. Tabs and
    // blank lines are kept.
    for (char c : text) {
        if (c == '\n') {
            while (!tidy.empty() && tidy.back() == ' ')
                tidy.pop_back();
            tidy += c;
            lineStart = true;
        } else if (!(lineStart && c == ' ')) {
            tidy += c;
            lineStart = false;
        }
    }
    // Leading newlines and spaces of the whole text also go, so "<p>Hi &amp; bye</p>" becomes "Hi
    // & bye" followed by one newline.
    while (!tidy.empty() && (tidy.front() == '\n' || tidy.front() == ' '))
        tidy.erase(tidy.begin());
    return tidy;
}

Result<std::vector<std::string>> OutboxMailTransport::mailProgramArguments(const MailMessage& message, const std::string& outboxPath)
{
    // The setting is split into words, so it can name a program together with its own options. An
    // empty setting fails before any attachment is written.
    auto arguments = splitCommand(Settings::string("mail.program", "xdg-email"));
    if (arguments.empty())
        return Error::withDescription("No mail program is set");
    arguments.push_back("--utf8");
    for (const auto& address : message.ccRecipients) {
        if (isPassableAddress(address)) {
            arguments.push_back("--cc");
            arguments.push_back(address);
        }
    }
    for (const auto& address : message.bccRecipients) {
        if (isPassableAddress(address)) {
            arguments.push_back("--bcc");
            arguments.push_back(address);
        }
    }
    if (!message.subject.empty()) {
        arguments.push_back("--subject");
        arguments.push_back(message.subject);
    }
    // An HTML body goes through plainBody first, and an empty result adds no --body option.
    if (const std::string body = plainBody(message); !body.empty()) {
        arguments.push_back("--body");
        arguments.push_back(body);
    }
    if (!message.attachments.empty()) {
        // The folder takes the outbox file's name without ".eml", so /o/17-u.eml gives
        // /o/17-u-attachments.
        const std::string folder = std::filesystem::path(outboxPath).replace_extension().string() + "-attachments";
        TRY(FileManager::createDirectory(folder, Intermediates::Create));
        int index = 0;
        for (const auto& attachment : message.attachments) {
            ++index;
            // The name comes from the message: it stays inside the attachments' folder.
            std::string name = std::filesystem::path(attachment.fileName).filename().string();
            if (name.empty() || name == "." || name == "..")
                name = "attachment-" + std::to_string(index);
            // Any failure here or in the write stops the whole argument list; files already
            // written stay in the folder.
            std::string path = TRY(Folders::guardedPath(folder, name));
            TRY(FileManager::writeData(path, attachment.data));
            arguments.push_back("--attach");
            arguments.push_back(path);
        }
    }
    // The To addresses come last as plain arguments, after every option.
    for (const auto& address : message.toRecipients) {
        if (isPassableAddress(address))
            arguments.push_back(address);
    }
    return arguments;
}

void OutboxMailTransport::send(const MailMessage& message, std::function<void(Result<void>)> done)
{
    // The outbox copy is written first on every route. If it cannot be written, done gets that
    // error and nothing is started.
    auto written = writeMessage(message, outboxFolder());
    if (!written.ok()) {
        done(written.releaseError());
        return;
    }
    auto command = splitCommand(Settings::string("mail.handoff"));
    if (handsToMailProgram()) {
        const std::string kept = *written;
        // Every failure on this route names the kept path in its message, so the outbox copy can
        // still be found.
        auto noProgram = [kept](const std::string& why) {
            return Error::withDescription("No mail program could take the message (" + why + "). It was kept in the outbox: " + kept);
        };
        auto arguments = mailProgramArguments(message, kept);
        if (!arguments.ok()) {
            done(noProgram(arguments.error().localizedDescription()));
            return;
        }
        // The first argument is kept for the log line about the exit status.
        const std::string program = arguments.value().front();
        auto launched = launchProcess(arguments.value(), [done, program, noProgram](Result<int> status) {
            if (!status.ok()) {
                done(noProgram(status.error().localizedDescription()));
                return;
            }
            // A nonzero exit counts as failure even though the outbox copy exists.
            if (*status != 0) {
                log("Mail program " + program + " exited with status " + std::to_string(*status));
                done(noProgram(program + " ended with status " + std::to_string(*status)));
                return;
            }
            done(Ok {});
        });
        // A launch that fails at once reports through done here rather than through the callback.
        if (!launched.ok())
            done(noProgram(launched.error().localizedDescription()));
        return;
    }
    // With neither a mail program nor a hand-off command, writing the file is the whole send.
    if (command.empty()) {
        done(Ok {});
        return;
    }
    bool substituted = false;
    // Every "%f" argument is replaced with the path. The path is appended only when there is no
    // "%f", so "upload %f --now" keeps its order.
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
            // Here the exit status also becomes the error's code.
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
    // The draft's path is not passed on; only success or the write error is returned.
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
    // The failure is read and the message recorded under the lock, but done runs after the lock is
    // released, so done may call back into this transport without blocking on the mutex.
    std::optional<Error> failure;
    {
        std::lock_guard lock(m_mutex);
        failure = m_failure;
        // A send that fails is not recorded.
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
    // The failure stays set for every later send until it is set to nothing.
    m_failure = std::move(error);
}

std::vector<MailMessage> RecordingMailTransport::sentMessages() const
{
    std::lock_guard lock(m_mutex);
    // Copies are returned, so callers can read them without holding the lock.
    return m_sent;
}

std::vector<MailMessage> RecordingMailTransport::drafts() const
{
    std::lock_guard lock(m_mutex);
    return m_drafts;
}

}
