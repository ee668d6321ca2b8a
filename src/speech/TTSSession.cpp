/*
 * Drives one text-to-speech request through SessionBase in two network steps. Starting stores the
 * text, format and listener and prepares the platform session. Once it is prepared, the text is
 * posted with the connection id, and the URL in the reply is reported as status 0. The caller may
 * then download that URL, whose bytes land in audioData before a second report. Each callback
 * holds only a weak reference, so a session destroyed mid-request drops its callback, and every
 * ending goes through report.
 */
#include "speech/TTSSession.h"

#include "speech/SpeechPlatform.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

void TTSSession::startConvertingText_format_delegate(const std::string& text, int format, std::weak_ptr<TTSSessionListener> delegate)
{
    // Resetting the retry flag here lets each new text renew the connection id once, even if an
    // earlier text already did.
    m_text = text;
    m_format = format;
    m_delegate = std::move(delegate);
    m_audioData.clear();
    m_renewedConnectionId = false;
    setInProgress(true);
    startPreparingSession();
}

void TTSSession::sessionPreparedSuccessfully()
{
    SessionBase::sessionPreparedSuccessfully();
    // The message is the connection id and the text joined by one "|"; format 1 picks the first
    // operation, and any other value picks the zero one.
    std::string payload = connectionId() + "|" + m_text;
    const char* operation = m_format == 1 ? SpeechPlatform::kTextToSpeechFormat1 : SpeechPlatform::kTextToSpeechFormat0;
    std::weak_ptr<TTSSession> weak = std::static_pointer_cast<TTSSession>(shared_from_this());
    startPostToUrl_withData_andDelegate(
        messagePage(), SpeechPlatform::message(operation, payload), [weak](const std::optional<std::string>& error) {
            if (auto self = weak.lock())
                self->gotSoundFileURL(error);
        });
}

void TTSSession::sessionPreparedWithError(const std::string& error)
{
    SessionBase::sessionPreparedWithError(error);
    if (error == kCancelled)
        report(-1, error);
    else
        report(1, error);
}

void TTSSession::gotSoundFileURL(const std::optional<std::string>& error)
{
    if (error) {
        if (*error == kCancelled) {
            report(-1, *error);
            return;
        }
        std::string text = platform::format("unable to get a sound file: %@", *error);
        platform::log(text);
        report(2, text);
        return;
    }
    // A second 403 after the renewal falls through to the non-200 branch below and reports status
    // 2, so the retry cannot loop.
    if (lastHttpStatusCode() == 403 && !m_renewedConnectionId) {
        // The platform no longer knows our connection id (it forgot it, or was started
        // again): take a fresh one, once, and send the text again.
        m_renewedConnectionId = true;
        platform::log("The speech platform refused the connection id; taking a fresh one.");
        resetPlatformSession();
        startPreparingSession();
        return;
    }
    if (lastHttpStatusCode() != 200) {
        report(2, platform::format("unable to get sound file URL: got HTTP %d code", lastHttpStatusCode()));
        return;
    }
    const std::string reply = lastResponseString().value_or(std::string());
    // The URL is whatever follows the first "|||": a reply "abc|||xyz" reports "xyz", and a reply
    // with no separator, a missing body included, is a status 2 failure.
    auto separator = reply.find("|||");
    if (separator == std::string::npos) {
        std::string text = "wrong format of sound file url response from the server";
        platform::log(text);
        report(2, text);
        return;
    }
    report(0, reply.substr(separator + 3));
}

void TTSSession::startDownloadingSoundFile(const std::string& url)
{
    // The earlier URL report cleared inProgress, so the download sets it again.
    setInProgress(true);
    allowLongReply(SpeechPlatform::kMaxSoundBytes);
    std::weak_ptr<TTSSession> weak = std::static_pointer_cast<TTSSession>(shared_from_this());
    startGettingUrl_andDelegate(url, [weak](const std::optional<std::string>& error) {
        if (auto self = weak.lock())
            self->downloadedSoundFile(error);
    });
}

void TTSSession::downloadedSoundFile(const std::optional<std::string>& error)
{
    if (error) {
        if (*error == kCancelled)
            report(-1, *error);
        else
            report(3, platform::format("downloading of sound file failed: %@", *error));
        return;
    }
    if (lastHttpStatusCode() != 200) {
        report(4, platform::format("downloading of sound file failed: got HTTP code %d", lastHttpStatusCode()));
        return;
    }
    const std::string body = lastResponseString().value_or(std::string());
    // The body replaces the audioData byte for byte.
    m_audioData.assign(body.begin(), body.end());
    report(0, "Done.");
}

void TTSSession::report(int status, const std::string& text)
{
    // inProgress is cleared before the listener runs, so the listener can start the download or a
    // new conversion from inside its callback; with no listener left, the report is dropped.
    setInProgress(false);
    if (auto delegate = m_delegate.lock())
        delegate->ttsSession_conversionCompletedWithStatus_andText(*this, status, text);
}
