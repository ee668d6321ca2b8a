// Push-to-talk (speech/PushToTalk): the controller's operations forward to the feature,
// and the screen answers what the feature asks of reading aloud, the avatar and pop-ups.

#include "mainscreen/LumorandeViewController.h"

#include "speech/PushToTalk.h"

namespace {

// Display time in seconds for push-to-talk toasts.
constexpr double kPushToTalkNoticeTime = 5.0;

// The screen as push-to-talk sees it. The controller owns the feature that owns this, so
// the reference never outlives the controller.
class PushToTalkScreen final : public PushToTalkHost {
public:
    // Holds the controller by reference. This is sound because the controller owns the feature
    // that owns this object.
    explicit PushToTalkScreen(LumorandeViewController& controller) : m_controller(controller) { }

    std::shared_ptr<platform::View> screenView() override { return m_controller.view(); }
    // Returns a raw pointer to the read-aloud feature's avatar project. The read-aloud feature
    // keeps ownership.
    MVMorphProject* avatar() override { return m_controller.readAloudFeature().prj().get(); }
    bool isSpeaking() const override { return m_controller.readAloudFeature().isSpeaking(); }
    // Push-to-talk marks speaking through the read-aloud feature, so both features share one
    // speaking state.
    void setSpeaking(bool speaking) override { m_controller.readAloudFeature().markSpeaking(speaking); }
    bool isConvertingTextToSpeech() const override { return m_controller.readAloudFeature().isConvertingText(); }
    int audioFormat() const override { return m_controller.readAloudFeature().audioFormat(); }
    // The reply goes through the controller's ordinary dialog completion with code 0, the path
    // that reads a reply aloud.
    void speakDialogReply(DialogSession* sender, const std::string& reply) override
    {
        // Never into a running MP3 export, which speaks through the same session.
        if (!m_controller.readAloudFeature().isGeneratingMP3())
            m_controller.dialogSession_completedWithCode_reply(sender, 0, reply);
    }
    void showNotice(const std::string& text) override
    {
        // Uses the same alert title as the other toasts and the push-to-talk display time.
        m_controller.popupToastNotification_desc_displaytime(LumorandeViewController::kTellAlertTitle, text, kPushToTalkNoticeTime);
    }

private:
    LumorandeViewController& m_controller;
};

}

// The feature is created lazily by whichever of the forwarding calls below comes first. It gets a
// screen adapter bound to this controller.
PushToTalk& LumorandeViewController::pushToTalk()
{
    // Created only once; later calls reuse the same feature, so its state survives between
    // presses.
    if (!m_pushToTalk)
        m_pushToTalk = std::make_shared<PushToTalk>(std::make_unique<PushToTalkScreen>(*this));
    return *m_pushToTalk;
}

// Each of these operations only forwards to the feature, which keeps all push-to-talk state. Any
// of them can be the call that creates the feature.
void LumorandeViewController::startASRButtonPressed()
{
    pushToTalk().startASRButtonPressed();
}

void LumorandeViewController::startButtonLifted()
{
    pushToTalk().startButtonLifted();
}

void LumorandeViewController::startButtonLiftedDelayed()
{
    pushToTalk().startButtonLiftedDelayed();
}

void LumorandeViewController::startASR()
{
    pushToTalk().startASR();
}

void LumorandeViewController::startListening()
{
    pushToTalk().startListening();
}

void LumorandeViewController::recordingCompletedWithCode(int code)
{
    // Codes pass through unchanged; their meaning is decided inside PushToTalk.
    pushToTalk().recordingCompletedWithCode(code);
}

void LumorandeViewController::listeningStoppedWithCode(int code)
{
    pushToTalk().listeningStoppedWithCode(code);
}

void LumorandeViewController::playbackCompletedWithCode(int code)
{
    pushToTalk().playbackCompletedWithCode(code);
}

void LumorandeViewController::asrSession_recognitionCompletedWithStatus_andText(int status, const std::string& text)
{
    pushToTalk().asrSession_recognitionCompletedWithStatus_andText(status, text);
}

// The controller's callback has no session argument; only the code, the optional text and the
// sound bytes reach the feature.
void LumorandeViewController::fastDialogSession_completedWithCode_text_audioData(
    int code, const std::optional<std::string>& text, const platform::Data& audioData)
{
    pushToTalk().fastDialogSession_completedWithCode_text_audioData(code, text, audioData);
}

void LumorandeViewController::pushToTalkDialogCompletedWithCode_reply(
    DialogSession* sender, int code, const std::optional<std::string>& reply)
{
    // The sender pointer is passed on as is, so the feature can tell which dialog session replied.
    pushToTalk().pushToTalkDialogCompletedWithCode_reply(sender, code, reply);
}

void LumorandeViewController::addBargraphToView(platform::View& view)
{
    // The bargraph lives in the feature, so the controller only supplies the view it is added to.
    pushToTalk().addBargraphToView(view);
}

void LumorandeViewController::resetBargraph()
{
    pushToTalk().resetBargraph();
}

void LumorandeViewController::updateBargraph()
{
    pushToTalk().updateBargraph();
}

void LumorandeViewController::vemiAlarmFired(const std::string& alarm)
{
    // Alarms and replies from vemi are handed over verbatim, and the feature decides what to show
    // or say.
    pushToTalk().vemiAlarmFired(alarm);
}

void LumorandeViewController::vemiReplyPosted(const std::string& reply)
{
    pushToTalk().vemiReplyPosted(reply);
}
