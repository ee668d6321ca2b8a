// Push-to-talk: while the button is held the microphone records (the level bar shows
// what it hears); 0.3 seconds after it is let go the recording stops, is encoded as
// Speex and goes to the speech platform's recognition, whose text shows as a pop-up. In
// dialog mode (the mode the application starts in) that text is then the question to the
// platform's dialog bot, whose reply shows as a pop-up and is spoken like a read-aloud
// part. Hands-free dialog takes the spoken dialog instead: one exchange answers the
// recording with a reply text and a sound, which the player plays. The microphone is
// closed again as soon as a recording has ended. Everything here runs on the main thread.

#include "mainscreen/LumorandeViewController.h"

#include "speech/ASRSession.h"
#include "speech/DialogSession.h"
#include "speech/FastDialogSession.h"
#include "speech/MP3Decoder.h"
#include "speech/Player.h"
#include "speech/Recorder.h"
#include "speech/SpeechPlatform.h"
#include "speech/SpeexEncoder.h"
#include "speech/TTSSession.h"

#include "platform/audio/AudioSession.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

using platform::format;

namespace {

constexpr const char* kPushToTalkTitle = "Talk";
constexpr double kBargraphInterval = 0.05;
constexpr double kLiftDelay = 0.3;
constexpr double kNotificationTime = 5.0;
// The level bar: where it starts, its full width and its height while it shows.
constexpr double kBargraphX = 105;
constexpr double kBargraphY = 224;
constexpr double kBargraphWidth = 238;
constexpr double kBargraphHeight = 25;

}

// The controller's side of the recorder's, the player's and the three sessions' listener
// roles; it forwards to the controller while that lives.
class PushToTalkListener : public RecorderListener,
                           public PlayerListener,
                           public ASRSessionListener,
                           public FastDialogSessionListener,
                           public DialogSessionListener {
public:
    explicit PushToTalkListener(std::weak_ptr<LumorandeViewController> controller) : m_controller(std::move(controller)) { }

    void samplesRecorded_count(const std::int16_t*, std::size_t) override { }
    void listeningStoppedWithCode(int code) override
    {
        if (auto controller = m_controller.lock())
            controller->listeningStoppedWithCode(code);
    }
    void playbackCompletedWithCode(int code) override
    {
        if (auto controller = m_controller.lock())
            controller->playbackCompletedWithCode(code);
    }
    void asrSession_recognitionCompletedWithStatus_andText(ASRSession&, int status, const std::string& text) override
    {
        if (auto controller = m_controller.lock())
            controller->asrSession_recognitionCompletedWithStatus_andText(status, text);
    }
    void fastDialogSession_completedWithCode_text_audioData(
        FastDialogSession&, int code, const std::optional<std::string>& text, const platform::Data& audioData) override
    {
        if (auto controller = m_controller.lock())
            controller->fastDialogSession_completedWithCode_text_audioData(code, text, audioData);
    }
    void dialogSession_completedWithCode_reply(DialogSession* session, int code, const std::optional<std::string>& reply) override
    {
        if (auto controller = m_controller.lock())
            controller->pushToTalkDialogCompletedWithCode_reply(session, code, reply);
    }

private:
    std::weak_ptr<LumorandeViewController> m_controller;
};

namespace {

void makePushToTalkParts(LumorandeViewController& controller)
{
    auto& speech = controller.speech;
    if (!speech.pushToTalkListener)
        speech.pushToTalkListener = std::make_shared<PushToTalkListener>(controller.sharedAs<LumorandeViewController>());
    if (!speech.speexEncoder)
        speech.speexEncoder = std::make_shared<SpeexEncoder>();
    if (!speech.recorder)
        speech.recorder = Recorder::initWithEncoder(speech.speexEncoder);
    if (!speech.asrSession)
        speech.asrSession = ASRSession::create();
    if (!speech.fastDialogSession)
        speech.fastDialogSession = FastDialogSession::create();
    if (!speech.dialogSession)
        speech.dialogSession = DialogSession::create();
}

void setButtonTitle(LumorandeViewController& controller, const std::string& title)
{
    if (auto& button = controller.speech.ASRbutton)
        button->setTitle(title, platform::ControlStateNormal);
}

bool sessionRuns(const auto& session)
{
    return session && session->isInProgress();
}

void dropTimer(std::shared_ptr<platform::Timer>& timer)
{
    if (timer)
        timer->stop();
    timer.reset();
}

// The turn is over: the button can be held again.
void endPushToTalkTurn(LumorandeViewController& controller)
{
    controller.speech.ASRinProgress = false;
    setButtonTitle(controller, kPushToTalkTitle);
}

}

void LumorandeViewController::startASRButtonPressed()
{
    makePushToTalkParts(*this);
    if (speech.recorder->isRecording() || speech.speaking || speech.ASRinProgress)
        return;
    if (speech.prj)
        speech.prj->setListening(true);
    setButtonTitle(*this, "Release to stop...");
    if (speech.prj)
        speech.prj->recenter(true);
    if (!speech.levelMeter) {
        if (auto root = view())
            addBargraphToView(*root);
    }
    if (!speech.bargraphTimer)
        speech.bargraphTimer = std::make_shared<platform::Timer>();
    std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
    speech.bargraphTimer->start(kBargraphInterval, platform::RunLoop::Repeats::Yes, [weak] {
        if (auto self = weak.lock())
            self->updateBargraph();
    });
    startASR();
}

void LumorandeViewController::startButtonLifted()
{
    if (speech.speaking || speech.ASRinProgress)
        return;
    dropTimer(speech.bargraphTimer);
    resetBargraph();
    setButtonTitle(*this, "Recognizing...");
    if (speech.prj)
        speech.prj->setListening(false);
    std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
    platform::RunLoop::main()->performAfter(kLiftDelay, weak, "startButtonLiftedDelayed", platform::Value(), [weak] {
        if (auto self = weak.lock())
            self->startButtonLiftedDelayed();
    });
}

void LumorandeViewController::startButtonLiftedDelayed()
{
    speech.startRecordingAfterPlayerStops = false;
    if (speech.recorder && speech.recorder->isRecording()) {
        speech.recorder->stopRecording();
        speech.ASRinProgress = true;
        return;
    }
    // Nothing was recording (the microphone could not be opened): nothing to recognise.
    setButtonTitle(*this, kPushToTalkTitle);
}

void LumorandeViewController::startASR()
{
    makePushToTalkParts(*this);
    if (sessionRuns(speech.asrSession) || sessionRuns(speech.dialogSession) || sessionRuns(speech.fastDialogSession)
        || (sessionRuns(speech.ttsSession) && speech.handsfreeMode))
        return;
    startListening();
    if (!speech.recorder->isListening())
        return;
    std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
    speech.recorder->startRecording_target([weak](int code) {
        if (auto self = weak.lock())
            self->recordingCompletedWithCode(code);
    });
    speech.canAutoStart = false;
    speech.canAutoStop = speech.handsfreeMode;
    dropTimer(speech.autoStopTimer);
}

void LumorandeViewController::startListening()
{
    makePushToTalkParts(*this);
    if (speech.recorder->isListening() || speech.speaking)
        return;
    using namespace platform::audio;
    OSStatus status = AudioSession::shared().setCategory(kAudioSessionCategory_RecordAudio);
    if (status != noErr)
        platform::log(format("Unable to set audio session category: 0x%x", static_cast<long long>(std::uint32_t(status))));
    speech.recorder->startListening(speech.pushToTalkListener);
}

void LumorandeViewController::autoStopTimer(const platform::Timer* timer)
{
    // A timer that has been replaced or dropped meanwhile ends nothing.
    if (!timer || timer != speech.autoStopTimer.get())
        return;
    if (speech.canAutoStop && speech.recorder && speech.recorder->isRecording())
        speech.recorder->stopRecording();
    dropTimer(speech.autoStopTimer);
}

void LumorandeViewController::recordingCompletedWithCode(int code)
{
    // Code 2: the session kept its category; the recording goes on.
    if (code == 2)
        return;
    if (speech.recorder)
        speech.recorder->stopListening();
    auto finish = [this](const std::optional<std::string>& notice) {
        endPushToTalkTurn(*this);
        if (notice)
            popupToastNotification_desc_displaytime(kTellAlertTitle, *notice, kNotificationTime);
    };
    if (code == -1)
        return finish(std::nullopt);
    if (code != 0)
        return finish(format("The recording failed (code %d).", code));
    const platform::Data audio = speech.speexEncoder ? speech.speexEncoder->encodedData() : platform::Data {};
    if (audio.empty())
        return finish(std::string("Nothing was recorded."));
    speech.ASRinProgress = true;
    if (speech.dialogMode && speech.handsfreeMode)
        speech.fastDialogSession->startSession_format_delegate(audio, speech.audioFormat, speech.pushToTalkListener);
    else
        speech.asrSession->recognizeAudioData_delegate(audio, speech.pushToTalkListener);
}

void LumorandeViewController::listeningStoppedWithCode(int code)
{
    platform::log(format("Listening stopped with code: %d", code));
    if (code == 0)
        return;
    // The microphone could not be opened, or stopped working: say so and put the button
    // back as it was.
    dropTimer(speech.bargraphTimer);
    resetBargraph();
    if (speech.prj)
        speech.prj->setListening(false);
    endPushToTalkTurn(*this);
    std::string reason = speech.recorder ? speech.recorder->deviceError() : std::string();
    popupToastNotification_desc_displaytime(kTellAlertTitle,
        reason.empty() ? format("The microphone could not be used (code %d).", code) : format("No microphone is available: %@", reason),
        kNotificationTime);
}

void LumorandeViewController::asrSession_recognitionCompletedWithStatus_andText(int status, const std::string& text)
{
    if (status == 0 && !text.empty()) {
        speech.lastASRResult = text;
        popupToastNotification_desc_displaytime(kTellAlertTitle, format("You said: %@", text), kNotificationTime);
        // In dialog mode the words are the question to the bot; the turn ends with its reply.
        if (speech.dialogMode && speech.dialogSession) {
            speech.dialogSession->startDialog_delegate(text, speech.pushToTalkListener);
            return;
        }
        endPushToTalkTurn(*this);
        return;
    }
    endPushToTalkTurn(*this);
    if (status == -1)
        return;
    popupToastNotification_desc_displaytime(kTellAlertTitle,
        status == 0 || text == ASRSession::kInvalidReply ? std::string("Your words were not recognised.")
                                                         : format("Speech recognition failed: %@", text),
        kNotificationTime);
}

void LumorandeViewController::fastDialogSession_completedWithCode_text_audioData(
    int code, const std::optional<std::string>& text, const platform::Data& audioData)
{
    if (code == 10) {
        speech.lastDialogResult = speech.fastDialogSession->replyText();
        // Only a sound on the platform's own host is fetched.
        auto url = SpeechPlatform::acceptedSoundURL(text.value_or(std::string()));
        if (url) {
            speech.fastDialogSession->startDownloadingSoundFile(url->absoluteString());
            return;
        }
        code = 0;
    }
    endPushToTalkTurn(*this);
    if (code == -1)
        return;
    if (code != 0) {
        popupToastNotification_desc_displaytime(kTellAlertTitle, format("The spoken dialog failed (code %d).", code), kNotificationTime);
        return;
    }
    const std::string reply = text && !audioData.empty() ? *text : speech.lastDialogResult;
    if (reply.empty() && audioData.empty()) {
        popupToastNotification_desc_displaytime(kTellAlertTitle, "Your words were not recognised.", kNotificationTime);
        return;
    }
    if (!reply.empty())
        popupToastNotification_desc_displaytime(kTellAlertTitle, reply, kNotificationTime);
    speech.lastDialogResult.clear();
    if (audioData.empty())
        return;
    auto decoder = std::make_shared<MP3Decoder>();
    decoder->setAudioData(audioData);
    if (!speech.player)
        speech.player = Player::create();
    speech.speaking = true;
    if (speech.prj)
        speech.prj->setSpeaking(true);
    speech.player->playAudio_notify(decoder, speech.pushToTalkListener);
}

void LumorandeViewController::pushToTalkDialogCompletedWithCode_reply(
    DialogSession* sender, int code, const std::optional<std::string>& reply)
{
    endPushToTalkTurn(*this);
    if (code == -1)
        return;
    if (code != 0) {
        popupToastNotification_desc_displaytime(kTellAlertTitle, format("The dialog failed (code %d).", code), kNotificationTime);
        return;
    }
    if (!reply || reply->empty())
        return;
    popupToastNotification_desc_displaytime(kTellAlertTitle, *reply, kNotificationTime);
    // The reply is spoken as the read-aloud parts are, but never into a running MP3 export.
    if (!speech.isGeneratingMP3)
        dialogSession_completedWithCode_reply(sender, code, reply);
}

void LumorandeViewController::playbackCompletedWithCode(int code)
{
    if (code == 0) {
        platform::log("Playback Completed");
        if (speech.prj)
            speech.prj->recenter(false);
    } else {
        platform::log("Playback Canceled");
    }
    // Either way nothing is spoken any more.
    speech.speaking = false;
    if (speech.prj)
        speech.prj->setSpeaking(false);
    if (speech.startRecordingAfterPlayerStops)
        startASR();
    speech.startRecordingAfterPlayerStops = false;
}

void LumorandeViewController::vemiAlarmFired(const std::string& alarm)
{
    platform::log(format("Alarm Fired: %@", alarm));
}

void LumorandeViewController::vemiReplyPosted(const std::string& reply)
{
    platform::log(format("Vemi reply: %@", reply));
}

void LumorandeViewController::addBargraphToView(platform::View& view)
{
    auto meter = platform::Layer::create();
    if (auto picture = platform::Image::named("soundbar_mono.png"))
        meter->setContents(picture);
    else
        meter->setBackgroundColor(platform::Color::rgb(0.2, 0.8, 0.3));
    // Anchored at its left edge's middle: it grows to the right from (105, 224).
    meter->setFrame(platform::Rect(kBargraphX, kBargraphY - 5, 0, 10));
    meter->setZPosition(5);
    view.layer().addSublayer(meter);
    speech.levelMeter = meter;
}

void LumorandeViewController::resetBargraph()
{
    if (speech.levelMeter)
        speech.levelMeter->setFrame(platform::Rect(kBargraphX, kBargraphY - kBargraphHeight / 2, 0, kBargraphHeight));
}

void LumorandeViewController::updateBargraph()
{
    if (!speech.levelMeter || !speech.recorder)
        return;
    const double level = speech.recorder->getAudioLevel();
    platform::log(format("pico! %f", level));
    const double width = level > 1.0 ? kBargraphWidth : kBargraphWidth * std::max(level, 0.0);
    speech.levelMeter->setFrame(platform::Rect(kBargraphX, kBargraphY - kBargraphHeight / 2, width, kBargraphHeight));
    if (auto root = view())
        root->setNeedsDisplay();
}
