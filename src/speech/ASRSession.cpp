/*
 * Runs one speech recognition as a chain of callbacks. recognizeAudioData_delegate stores the
 * audio and the listener and starts preparing the session. Once the session is prepared, the audio
 * is posted to the recognition servlet; a 200 answer leads to a second post that asks the message
 * page for the result, and the text parsed from that reply is reported. Every path ends in report,
 * which clears the in-progress flag and tells the weakly held listener the status and text. Each
 * callback holds the session only weakly, so a session dropped part-way reports nothing.
 */
#include "speech/ASRSession.h"

#include "speech/SpeechPlatform.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/net/URLRequest.h"

using platform::format;

void ASRSession::recognizeAudioData_delegate(const platform::Data& audio, std::weak_ptr<ASRSessionListener> listener)
{
    m_audioData = audio;
    m_asrTarget = std::move(listener);
    setInProgress(true);
    startPreparingSession();
}

std::optional<std::string> ASRSession::recognisedText(const std::string& reply)
{
    // Example: a reply of "x__hello::y" gives "hello", while "__::" gives an empty text that is
    // still reported as recognised.
    auto start = reply.find("__");
    if (start == std::string::npos)
        return std::nullopt;
    start += 2;
    auto end = reply.find("::", start);
    if (end == std::string::npos)
        return std::nullopt;
    return reply.substr(start, end - start);
}

double ASRSession::uploadTimeout(const platform::Data& audio)
{
    // Each Speex frame (20 ms of sound) is written as its length in one byte and its bytes.
    constexpr double kFrameSeconds = 0.02;
    std::size_t frames = 0;
    // Steps over each length byte and its frame: 50 frames (one second) add 3 times 0.02 times 50
    // = 3 seconds to the default time-out, and empty audio adds nothing.
    for (std::size_t at = 0; at < audio.size(); at += 1 + std::size_t(audio[at]))
        ++frames;
    return platform::net::kDefaultRequestTimeout + kRecognitionSecondsPerSecond * kFrameSeconds * double(frames);
}

bool ASRSession::needsLocalService() const
{
    return SessionBase::needsLocalService() || SpeechPlatform::isLocal("speech.recognition_host");
}

void ASRSession::sessionPreparedSuccessfully()
{
    SessionBase::sessionPreparedSuccessfully();
    platform::log("Uploading the sound file");
    platform::log(format("Connection id: '%@'", connectionId()));
    auto servlet = SpeechPlatform::recognitionServerURL(
        format("/RecServer/servlet/recservlet?name=%@&type=spx", platform::escapeComponent(connectionId())));
    if (!servlet) {
        report(4, "unable to upload the sound file: no recognition server");
        return;
    }
    platform::log(format("URL: %@", servlet->absoluteString()));
    allowLongWait(uploadTimeout(m_audioData));
    // The body is the byte count, an asterisk, then the raw audio: 1200 bytes give "1200*"
    // followed by those bytes.
    std::string body = format("%d*", static_cast<long long>(m_audioData.size()));
    body.append(m_audioData.begin(), m_audioData.end());
    // From here only the body holds the recording.
    m_audioData.clear();
    std::weak_ptr<ASRSession> weak = std::static_pointer_cast<ASRSession>(shared_from_this());
    startPostToUrl_withData_andDelegate(servlet->absoluteString(), body, [weak](const std::optional<std::string>& error) {
        if (auto self = weak.lock())
            self->uploadingSoundFileCompleted(error);
    });
}

void ASRSession::sessionPreparedWithError(const std::string& error)
{
    SessionBase::sessionPreparedWithError(error);
    // A cancelled preparation reports -1; any other failure reports 1.
    report(error == kCancelled ? -1 : 1, error);
}

void ASRSession::uploadingSoundFileCompleted(const std::optional<std::string>& error)
{
    if (error) {
        if (*error == kCancelled) {
            platform::log("Cancelled uploading sound file");
            report(-1, *error);
        } else {
            std::string text = format("unable to upload the sound file: %@", *error);
            platform::log(text);
            report(4, text);
        }
        return;
    }
    // An exchange that completes with any status but 200 still fails, as status 5.
    if (lastHttpStatusCode() != 200) {
        platform::log(format("Failed uploading sound file: HTTP status %d", lastHttpStatusCode()));
        report(5, format("failed uploading sound file: got HTTP status %d", lastHttpStatusCode()));
        return;
    }
    platform::log("Successfully uploaded sound file");
    platform::log("Getting ASR reply");
    std::weak_ptr<ASRSession> weak = std::static_pointer_cast<ASRSession>(shared_from_this());
    startPostToUrl_withData_andDelegate(messagePage(), SpeechPlatform::message(SpeechPlatform::kRecognitionResult, "A" + connectionId()),
        [weak](const std::optional<std::string>& error) {
            if (auto self = weak.lock())
                self->gotASRResult(error);
        });
}

void ASRSession::gotASRResult(const std::optional<std::string>& error)
{
    if (error) {
        if (*error == kCancelled) {
            platform::log("Cancelled getting ASR result");
            report(-1, *error);
        } else {
            report(4, format("unable to get ASR result: %@", *error));
        }
        return;
    }
    // A missing response is parsed as an empty reply, which has no "__" and so reports 5.
    const std::string reply = lastResponseString().value_or(std::string());
    auto text = recognisedText(reply);
    if (!text) {
        platform::log(format("Invalid ASR reply: '%@'", reply));
        report(5, kInvalidReply);
        return;
    }
    platform::log(format("Got ASR reply: '%@'", *text));
    report(0, *text);
}

void ASRSession::report(int status, const std::string& text)
{
    // The flag is cleared before the listener hears, whatever the status.
    setInProgress(false);
    if (auto delegate = m_asrTarget.lock())
        delegate->asrSession_recognitionCompletedWithStatus_andText(*this, status, text);
}
