#pragma once

// Where a composed mail goes when the person taps "send" (or "save"). The default is the
// outbox: the message is written as an RFC 5322 file into the outbox folder (the setting
// "mail.outbox", or Outbox next to the documents folder) and, when the setting
// "mail.handoff" names a command, that command is started with the file's path as its
// last argument (or in place of a "%f" argument): an argument vector, never a shell.
// Without a hand-off command, and once the desktop backend has turned it on, the message
// goes to the person's mail program (the setting "mail.program", "xdg-email" by default)
// as a composition: recipients, subject, the body as plain text and the attachments
// (written beside the outbox copy). The send counts as sent when the file is written and
// the hand-off or mail program, if any, exits with 0; otherwise the error says where the
// outbox copy is. Drafts go to a Drafts folder beside the outbox. The sender is the
// setting "mail.from". The setting "mail.enabled" (default true) answers whether mail can
// be sent at all.
//
// Tests install a RecordingMailTransport instead: it keeps every message in memory and
// answers what the test tells it to.

#include "platform/foundation/Result.h"
#include "platform/services/MailMessage.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class MailTransport {
public:
    virtual ~MailTransport() = default;
    virtual bool canSend() const = 0;
    // Calls `done` once: at once or, when a hand-off runs, on this thread's run loop after
    // it ends.
    virtual void send(const MailMessage& message, std::function<void(Result<void>)> done) = 0;
    virtual Result<void> saveDraft(const MailMessage& message) = 0;
    // Whether a send only hands the message to the person's mail program, where they send
    // it themselves: its success then means "handed over", not "sent".
    virtual bool handsToMailProgram() const { return false; }
    // Whether a send delivers the message with no further step of the person's (a hand-off
    // command): a composer that appears then waits for the person's own send.
    virtual bool deliversWithoutPerson() const { return false; }

    // The transport composers use; the outbox unless one was installed.
    static std::shared_ptr<MailTransport> current();
    // Installs a transport; nothing puts the outbox back.
    static void install(std::shared_ptr<MailTransport> transport);
};

class OutboxMailTransport final : public MailTransport {
public:
    bool canSend() const override;
    void send(const MailMessage& message, std::function<void(Result<void>)> done) override;
    Result<void> saveDraft(const MailMessage& message) override;
    bool handsToMailProgram() const override;
    bool deliversWithoutPerson() const override;

    static std::string outboxFolder();
    static std::string draftsFolder();
    // Writes the message into `folder` and answers the file's path.
    static Result<std::string> writeMessage(const MailMessage& message, const std::string& folder);

    // Whether messages without a hand-off command go to the mail program (off until the
    // desktop backend turns it on).
    static void setUsesMailProgram(bool uses);
    static bool usesMailProgram();
    // The mail program's arguments for a message whose outbox copy is at `outboxPath`;
    // attachments are written into a folder beside it.
    static Result<std::vector<std::string>> mailProgramArguments(const MailMessage& message, const std::string& outboxPath);
    // The body as the mail program takes it: HTML becomes plain text.
    static std::string plainBody(const MailMessage& message);
};

class RecordingMailTransport final : public MailTransport {
public:
    bool canSend() const override;
    void send(const MailMessage& message, std::function<void(Result<void>)> done) override;
    Result<void> saveDraft(const MailMessage& message) override;

    void setCanSend(bool canSend);
    // The next sends fail with this error.
    void setFailure(std::optional<Error> error);
    std::vector<MailMessage> sentMessages() const;
    std::vector<MailMessage> drafts() const;

private:
    mutable std::mutex m_mutex;
    bool m_canSend { true };
    std::optional<Error> m_failure;
    std::vector<MailMessage> m_sent;
    std::vector<MailMessage> m_drafts;
};

}
