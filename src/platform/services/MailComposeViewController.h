#pragma once

// The mail composer: a view controller presented modally that collects recipients, a
// subject, a plain or HTML body and attachments, and finishes with one of the person's
// choices reported to its delegate: cancelled, saved (a draft), sent, or failed with the
// error. Where the mail goes is the MailTransport's business (the outbox, or a recording
// transport in tests). The model has no on-screen form of its own here; send(),
// saveDraft() and cancel() are the person's taps. In the window the desktop backend
// installs a presentation handler: a composer that appears is handed to the person's mail
// program (the transport's send), whose own window is the form; where a hand-off command
// would deliver it at once, the person is asked to send it first. Tests call the taps.

#include "platform/foundation/Error.h"
#include "platform/services/MailMessage.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

class MailComposeViewController;

class MailComposeDelegate {
public:
    virtual ~MailComposeDelegate() = default;
    virtual void mailComposeController_didFinishWithResult_error(
        MailComposeViewController& controller, MailComposeResult result, const std::optional<Error>& error)
        = 0;
};

class MailComposeViewController : public ViewController {
public:
    // Whether mail can be sent on this system at all (the transport's answer).
    static bool canSendMail();

    void setMailComposeDelegate(std::weak_ptr<MailComposeDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<MailComposeDelegate> mailComposeDelegate() const { return m_delegate.lock(); }

    void setToRecipients(std::vector<std::string> recipients) { m_message.toRecipients = std::move(recipients); }
    void setCcRecipients(std::vector<std::string> recipients) { m_message.ccRecipients = std::move(recipients); }
    void setBccRecipients(std::vector<std::string> recipients) { m_message.bccRecipients = std::move(recipients); }
    void setSubject(std::string subject) { m_message.subject = std::move(subject); }
    void setMessageBody(std::string body, bool isHTML)
    {
        m_message.body = std::move(body);
        m_message.bodyIsHTML = isHTML;
    }
    void addAttachmentData(Data data, std::string mimeType, std::string fileName)
    {
        m_message.attachments.push_back({ std::move(data), std::move(mimeType), std::move(fileName) });
    }
    const MailMessage& message() const { return m_message; }

    // The person's choices. Each reports to the delegate once; later taps do nothing.
    // Sending reports when the transport is done (at once, or after a hand-off ends).
    void send();
    void saveDraft();
    void cancel();
    bool isFinished() const { return m_finished; }
    std::optional<MailComposeResult> result() const { return m_result; }
    // Whether the send gave the message to the person's mail program rather than sending
    // it: a "sent" result then only says the program took it.
    bool wasHandedToMailProgram() const { return m_handedToMailProgram; }

    // Runs for every composer once it has appeared (the desktop backend's).
    static void setPresentationHandler(std::function<void(MailComposeViewController&)> handler);
    void viewDidAppear(bool animated) override;
    // Hears the result before the delegate does (the presentation handler's).
    void setFinishObserver(std::function<void(MailComposeResult, const std::optional<Error>&)> observer)
    {
        m_finishObserver = std::move(observer);
    }

private:
    void finish(MailComposeResult result, std::optional<Error> error);

    std::weak_ptr<MailComposeDelegate> m_delegate;
    MailMessage m_message;
    bool m_finished { false };
    bool m_sending { false };
    bool m_handedToMailProgram { false };
    std::optional<MailComposeResult> m_result;
    std::function<void(MailComposeResult, const std::optional<Error>&)> m_finishObserver;
};

}
