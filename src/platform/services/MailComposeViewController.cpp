/*
 * Runs a mail composer whose send, save-draft and cancel each end in finish. finish records the
 * result and tells the finish observer first, then the delegate. m_finished and m_sending make
 * every later action a no-op once the composer has finished or while a send runs. Sending and
 * drafts go through MailTransport::current(). A presentation handler shared by all composers runs
 * when one appears.
 */
#include "platform/services/MailComposeViewController.h"

#include "platform/services/MailTransport.h"

namespace platform {

namespace {

std::function<void(MailComposeViewController&)>& mailPresentationHandler()
{
    static std::function<void(MailComposeViewController&)> handler;
    return handler;
}

}

bool MailComposeViewController::canSendMail()
{
    return MailTransport::current()->canSend();
}

void MailComposeViewController::setPresentationHandler(std::function<void(MailComposeViewController&)> handler)
{
    mailPresentationHandler() = std::move(handler);
}

void MailComposeViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // A composer that has finished or is sending does not start the handler again when it
    // reappears.
    if (mailPresentationHandler() && !m_finished && !m_sending)
        mailPresentationHandler()(*this);
}

void MailComposeViewController::send()
{
    if (m_finished || m_sending)
        return;
    auto transport = MailTransport::current();
    // Fails at once without setting m_sending, so the composer is finished, not left waiting.
    if (!transport->canSend()) {
        finish(MailComposeResult::Failed, Error::withDescription("Mail cannot be sent on this system"));
        return;
    }
    m_sending = true;
    m_handedToMailProgram = transport->handsToMailProgram();
    // The composer may be let go while a hand-off runs; then nobody is told.
    std::weak_ptr<Responder> weak = weak_from_this();
    // `this` is used only after the weak check shows the composer still exists.
    transport->send(m_message, [weak, this](Result<void> sent) {
        if (weak.expired())
            return;
        // Cleared before finish so the composer is no longer marked as sending when the callbacks
        // run.
        m_sending = false;
        if (sent.ok())
            finish(MailComposeResult::Sent, std::nullopt);
        else
            finish(MailComposeResult::Failed, sent.error());
    });
}

void MailComposeViewController::saveDraft()
{
    if (m_finished || m_sending)
        return;
    // Saving a draft completes in this call, so its result finishes the composer at once.
    auto saved = MailTransport::current()->saveDraft(m_message);
    if (saved.ok())
        finish(MailComposeResult::Saved, std::nullopt);
    else
        finish(MailComposeResult::Failed, saved.error());
}

void MailComposeViewController::cancel()
{
    if (m_finished || m_sending)
        return;
    finish(MailComposeResult::Cancelled, std::nullopt);
}

void MailComposeViewController::finish(MailComposeResult result, std::optional<Error> error)
{
    // Set before any callback so that a send, save or cancel made from inside one returns early.
    m_finished = true;
    m_result = result;
    // The delegate usually dismisses the composer, which may release it: keep it alive
    // for the call.
    auto keepAlive = weak_from_this().lock();
    if (m_finishObserver)
        m_finishObserver(result, error);
    if (auto delegate = m_delegate.lock())
        delegate->mailComposeController_didFinishWithResult_error(*this, result, error);
}

}
