/*
 * Sends a text question to the dialog servlet and reports the result to a listener held only
 * weakly. startDialog_delegate stores the question and listener, then starts session preparation,
 * which ends in sessionPreparedSuccessfully or sessionPreparedWithError. Every path ends in
 * report.
 */
#include "speech/DialogSession.h"

#include "speech/SpeechPlatform.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PercentEscape.h"

using platform::format;

void DialogSession::startDialog_delegate(const std::string& question, std::weak_ptr<DialogSessionListener> delegate)
{
    m_dialogRequest = question;
    m_delegate = std::move(delegate);
    setInProgress(true);
    startPreparingSession();
}

bool DialogSession::needsLocalService() const
{
    return SessionBase::needsLocalService() || SpeechPlatform::isLocal("speech.dialog_host");
}

void DialogSession::sessionPreparedSuccessfully()
{
    SessionBase::sessionPreparedSuccessfully();
    auto servlet = SpeechPlatform::dialogServerURL(kServletPath);
    if (!servlet) {
        report(3, {});
        return;
    }
    // Both values are percent-escaped so an '&' or '=' in the question cannot split the form body.
    std::string body = format("ID=%@&qst=%@", platform::escapeComponent(connectionId()), platform::escapeComponent(m_dialogRequest));
    // The callback holds only a weak reference, so a session dropped while the post runs gets no
    // reply call.
    std::weak_ptr<DialogSession> weak = std::static_pointer_cast<DialogSession>(shared_from_this());
    startPostToUrl_withData_andDelegate(servlet->absoluteString(), body, [weak](const std::optional<std::string>& error) {
        if (auto self = weak.lock())
            self->gotDialogReply(error);
    });
}

void DialogSession::sessionPreparedWithError(const std::string& error)
{
    SessionBase::sessionPreparedWithError(error);
    // A cancelled preparation reports -1; any other preparation error reports 1.
    report(error == kCancelled ? -1 : 1, {});
}

void DialogSession::gotDialogReply(const std::optional<std::string>& error)
{
    // A transport error gives 3, a status other than 200 gives 4, otherwise 0 with the body, or an
    // empty text if there is no response string.
    if (error)
        report(3, {});
    else if (lastHttpStatusCode() != 200)
        report(4, {});
    else
        report(0, lastResponseString().value_or(std::string()));
}

void DialogSession::report(int code, const std::string& reply)
{
    // In-progress is cleared before the listener runs, so a listener that starts another dialog is
    // not marked idle afterwards.
    setInProgress(false);
    if (auto delegate = m_delegate.lock())
        delegate->dialogSession_completedWithCode_reply(this, code, reply);
}
