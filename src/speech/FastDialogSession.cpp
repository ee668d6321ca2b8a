/*
 * Runs one spoken dialog turn as a chain of posts: the recorded audio is uploaded, then the reply
 * is fetched, and on request a sound is downloaded. Each request's completion is bound through
 * step(), so a dropped session ends the chain silently. completedGettingResult keeps the reply
 * text and reports 10 with the rest of the reply. startDownloadingSoundFile fetches the given URL
 * and reports 0 with that kept text and the sound bytes. Every outcome passes through report,
 * which clears the in-progress flag first.
 */
#include "speech/FastDialogSession.h"

#include "speech/SpeechPlatform.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"

void FastDialogSession::startSession_format_delegate(
    const platform::Data& audio, int format, std::weak_ptr<FastDialogSessionListener> delegate)
{
    m_audioData = audio;
    m_format = format;
    m_delegate = std::move(delegate);
    setInProgress(true);
    startPreparingSession();
}

bool FastDialogSession::needsLocalService() const
{
    return SessionBase::needsLocalService() || SpeechPlatform::isLocal("speech.dialog_host");
}

void FastDialogSession::sessionPreparedSuccessfully()
{
    SessionBase::sessionPreparedSuccessfully();
    auto servlet = SpeechPlatform::dialogServerURL(kServletPath);
    if (!servlet) {
        // A missing dialog server URL reports 6, the same code as a failed result fetch.
        report(6, std::nullopt);
        return;
    }
    // For connection id "abc" and 3200 audio bytes the header is "abc&es-es&3200*", followed by
    // the raw bytes; the audio is then cleared so only the body holds it.
    std::string body = platform::format("%@&es-es&%d*", connectionId(), static_cast<long long>(m_audioData.size()));
    body.append(m_audioData.begin(), m_audioData.end());
    m_audioData.clear();
    startPostToUrl_withData_andDelegate(servlet->absoluteString(), body, step(&FastDialogSession::uploadingSoundFileCompleted));
}

template<typename Step>
SessionBase::Completion FastDialogSession::step(Step member)
{
    // The member pointer is called only while the session is still alive.
    std::weak_ptr<FastDialogSession> weak = std::static_pointer_cast<FastDialogSession>(shared_from_this());
    return [weak, member](const std::optional<std::string>& error) {
        if (auto self = weak.lock())
            ((*self).*member)(error);
    };
}

void FastDialogSession::uploadingSoundFileCompleted(const std::optional<std::string>& error)
{
    // Cancellation reports -1, any other upload error reports 3, and a status other than 200
    // reports 2.
    if (error) {
        if (*error == kCancelled) {
            platform::log("Uploading canceled");
            report(-1, std::nullopt);
        } else {
            platform::log(platform::format("Uploading failed: %@", *error));
            report(3, std::nullopt);
        }
        return;
    }
    if (lastHttpStatusCode() != 200) {
        platform::log(platform::format("Failed uploading sound file: HTTP status: %d", lastHttpStatusCode()));
        report(2, std::nullopt);
        return;
    }
    startGettingResult();
}

void FastDialogSession::startGettingResult()
{
    // The result request carries the connection id prefixed with "A".
    startPostToUrl_withData_andDelegate(messagePage(), SpeechPlatform::message(SpeechPlatform::kFastDialogResult, "A" + connectionId()),
        step(&FastDialogSession::completedGettingResult));
}

void FastDialogSession::startDownloadingSoundFile(const std::string& url)
{
    // report cleared the flag after code 10, so it is set again for the download.
    setInProgress(true);
    // The reply limit is raised to kMaxSoundBytes for the sound body.
    allowLongReply(SpeechPlatform::kMaxSoundBytes);
    startGettingUrl_andDelegate(url, step(&FastDialogSession::completedDownloadingSoundFile));
}

void FastDialogSession::completedDownloadingSoundFile(const std::optional<std::string>& error)
{
    // Cancellation reports -1, other errors 8, and a status other than 200 reports 7.
    if (error) {
        if (*error == kCancelled) {
            platform::log("Downloading cancelled");
            report(-1, std::nullopt);
        } else {
            platform::log(platform::format("Downloading of sound file failed: %@", *error));
            report(8, std::nullopt);
        }
        return;
    }
    if (lastHttpStatusCode() != 200) {
        platform::log(platform::format("Downloading of sound file failed: got HTTP code %d", lastHttpStatusCode()));
        report(7, std::nullopt);
        return;
    }
    const std::string& body = lastResponseString().value_or(std::string());
    platform::Data sound(body.begin(), body.end());
    // The kept text is moved out and cleared, so a later turn does not report it again.
    std::string text = std::move(m_replyText);
    m_replyText.clear();
    report(0, text, sound);
}

void FastDialogSession::sessionPreparedWithError(const std::string& error)
{
    SessionBase::sessionPreparedWithError(error);
    report(error == kCancelled ? -1 : 1, std::nullopt);
}

void FastDialogSession::completedGettingResult(const std::optional<std::string>& error)
{
    // Cancellation reports -1, other errors 6, and a status other than 200 reports 5.
    if (error) {
        if (*error == kCancelled) {
            platform::log("Cancelled getting Dialog reply");
            report(-1, std::nullopt);
        } else {
            platform::log(platform::format("Failed getting Dialog reply: %@", *error));
            report(6, std::nullopt);
        }
        return;
    }
    if (lastHttpStatusCode() != 200) {
        platform::log(platform::format("Unable to get the result: HTTP code %d", lastHttpStatusCode()));
        report(5, std::nullopt);
        return;
    }
    const std::string reply = lastResponseString().value_or(std::string());
    // For "hello|||xyz" the reply text becomes "hello" and code 10 carries "xyz".
    auto separator = reply.find("|||");
    if (separator != std::string::npos) {
        m_replyText = reply.substr(0, separator);
        report(10, reply.substr(separator + 3));
        return;
    }
    // Any reply without the separator reports 0 with no text; a reply other than "Not Recognized"
    // (in any case) only adds a warning.
    if (platform::text::compare(reply, "Not Recognized", platform::CompareOptions::CaseInsensitive) != 0)
        platform::log(platform::format("Warning: Reply '%@' seems invalid, but treating this as 'not recognized'", reply));
    platform::log("Audio was not recognized");
    report(0, std::nullopt);
}

void FastDialogSession::report(int code, const std::optional<std::string>& text, const platform::Data& audio)
{
    setInProgress(false);
    if (auto delegate = m_delegate.lock())
        delegate->fastDialogSession_completedWithCode_text_audioData(*this, code, text, audio);
}
