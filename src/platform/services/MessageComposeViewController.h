#pragma once

// The text-message composer. This system has no way to send text messages, so
// canSendText() answers false; a composer made anyway reports a failure when the person
// sends, and cancelled when they cancel, as the original did on devices without
// messaging.

#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class MessageComposeResult { Cancelled = 0, Sent = 1, Failed = 2 };

class MessageComposeViewController;

class MessageComposeDelegate {
public:
    virtual ~MessageComposeDelegate() = default;
    virtual void messageComposeViewController_didFinishWithResult(MessageComposeViewController& controller, MessageComposeResult result)
        = 0;
};

class MessageComposeViewController : public ViewController {
public:
    static bool canSendText() { return false; }

    void setMessageComposeDelegate(std::weak_ptr<MessageComposeDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<MessageComposeDelegate> messageComposeDelegate() const { return m_delegate.lock(); }
    void setRecipients(std::vector<std::string> recipients) { m_recipients = std::move(recipients); }
    const std::vector<std::string>& recipients() const { return m_recipients; }
    void setBody(std::string body) { m_body = std::move(body); }
    const std::string& body() const { return m_body; }

    void send();
    void cancel();
    bool isFinished() const { return m_finished; }

private:
    void finish(MessageComposeResult result);

    std::weak_ptr<MessageComposeDelegate> m_delegate;
    std::vector<std::string> m_recipients;
    std::string m_body;
    bool m_finished { false };
};

}
