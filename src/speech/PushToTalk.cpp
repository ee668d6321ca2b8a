/*
 * Drives one push-to-talk turn. Holding the button makes the encoder, recorder and recognition
 * session on first use, opens the microphone, starts recording and runs a level-bar timer. Lifting
 * the button stops the recorder 0.3 s later. The recording goes to the spoken dialog session in
 * dialog and hands-free mode when a bot exists, and otherwise to speech recognition, whose text
 * can then go to the text dialog session. Replies are shown through the host, and spoken-dialog
 * sound is decoded and played. Listener forwards every callback through a weak pointer, and
 * m_ASRinProgress together with endTurn decide when the button may be held again.
 */
#include "speech/PushToTalk.h"

#include "speech/ASRSession.h"
#include "speech/DialogSession.h"
#include "speech/FastDialogSession.h"
#include "speech/MP3Decoder.h"
#include "speech/Player.h"
#include "speech/Recorder.h"
#include "speech/SpeechPlatform.h"
#include "speech/SpeexEncoder.h"
#include "speech/avatar/MVMorphProject.h"

#include "platform/audio/AudioSession.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

#include <algorithm>

using platform::format;

namespace {

constexpr const char* kPushToTalkTitle = "Talk";
constexpr const char* kNoDialogBotNotice = "Only your words are shown: a dialog bot needs the setting speech.dialog_host.";
constexpr double kBargraphInterval = 0.05;
constexpr double kLiftDelay = 0.3;
// The level bar: where it starts, its full width and its height while it shows.
constexpr double kBargraphX = 105;
constexpr double kBargraphY = 224;
constexpr double kBargraphWidth = 238;
constexpr double kBargraphHeight = 25;

// A null session counts as not running.
bool sessionRuns(const auto& session)
{
    return session && session->isInProgress();
}

}

// The recorder, the player and the sessions hold their listener weakly; this one forwards
// to push-to-talk while it lives.
class PushToTalk::Listener final : public RecorderListener,
                                   public PlayerListener,
                                   public ASRSessionListener,
                                   public FastDialogSessionListener,
                                   public DialogSessionListener {
public:
    // The owner is held weakly because PushToTalk owns this listener, so a strong pointer would
    // keep both alive.
    explicit Listener(std::weak_ptr<PushToTalk> owner) : m_owner(std::move(owner)) { }

    // Recorded samples are not used here.
    void samplesRecorded_count(const std::int16_t*, std::size_t) override { }
    void listeningStoppedWithCode(int code) override
    {
        if (auto owner = m_owner.lock())
            owner->listeningStoppedWithCode(code);
    }
    void playbackCompletedWithCode(int code) override
    {
        if (auto owner = m_owner.lock())
            owner->playbackCompletedWithCode(code);
    }
    void asrSession_recognitionCompletedWithStatus_andText(ASRSession&, int status, const std::string& text) override
    {
        if (auto owner = m_owner.lock())
            owner->asrSession_recognitionCompletedWithStatus_andText(status, text);
    }
    void fastDialogSession_completedWithCode_text_audioData(
        FastDialogSession&, int code, const std::optional<std::string>& text, const platform::Data& audioData) override
    {
        if (auto owner = m_owner.lock())
            owner->fastDialogSession_completedWithCode_text_audioData(code, text, audioData);
    }
    void dialogSession_completedWithCode_reply(DialogSession* session, int code, const std::optional<std::string>& reply) override
    {
        if (auto owner = m_owner.lock())
            owner->pushToTalkDialogCompletedWithCode_reply(session, code, reply);
    }

private:
    std::weak_ptr<PushToTalk> m_owner;
};

// The spoken and the text dialog's sessions are made with the feature.
PushToTalk::PushToTalk(std::unique_ptr<PushToTalkHost> host)
    : m_host(std::move(host)),
      m_fastDialogSession(FastDialogSession::create()),
      m_dialogSession(DialogSession::create())
{
}

PushToTalk::~PushToTalk() = default;

// The recorder and the recognition session are made the first time the button is held.
void PushToTalk::makeParts()
{
    // The listener is made here rather than in the constructor, because weak_from_this is empty
    // until a shared_ptr owns the object.
    if (!m_listener)
        m_listener = std::make_shared<Listener>(weak_from_this());
    if (!m_speexEncoder)
        m_speexEncoder = std::make_shared<SpeexEncoder>();
    if (!m_recorder)
        m_recorder = Recorder::initWithEncoder(m_speexEncoder);
    if (!m_asrSession)
        m_asrSession = ASRSession::create();
}

void PushToTalk::setButtonTitle(const std::string& title)
{
    if (m_views.ASRbutton)
        m_views.ASRbutton->setTitle(title, platform::ControlStateNormal);
}

// The turn is over: the button can be held again.
void PushToTalk::endTurn()
{
    m_ASRinProgress = false;
    setButtonTitle(kPushToTalkTitle);
}

void PushToTalk::startASRButtonPressed()
{
    makeParts();
    // A hold is ignored while recording, while the host speaks or while the previous turn is still
    // being recognised.
    if (m_recorder->isRecording() || m_host->isSpeaking() || m_ASRinProgress)
        return;
    auto* avatar = m_host->avatar();
    if (avatar)
        avatar->setListening(true);
    setButtonTitle("Release to stop...");
    if (avatar)
        avatar->recenter(true);
    // The level bar is added only once, to the host's screen view when one exists.
    if (!m_levelMeter) {
        if (auto root = m_host->screenView())
            addBargraphToView(*root);
    }
    if (!m_bargraphTimer)
        m_bargraphTimer = std::make_unique<platform::Timer>();
    // The bar refreshes every 0.05 s (twenty times a second), and the weak capture stops the timer
    // from keeping push-to-talk alive.
    m_bargraphTimer->start(kBargraphInterval, platform::RunLoop::Repeats::Yes, [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->updateBargraph();
    });
    startASR();
}

void PushToTalk::startButtonLifted()
{
    if (m_host->isSpeaking() || m_ASRinProgress)
        return;
    m_bargraphTimer.reset();
    resetBargraph();
    setButtonTitle("Recognizing...");
    if (auto* avatar = m_host->avatar())
        avatar->setListening(false);
    auto weak = weak_from_this();
    // Only a weak pointer is captured, so if push-to-talk is destroyed within the 0.3 s delay, the
    // delayed step does nothing.
    platform::RunLoop::main()->performAfter(kLiftDelay, weak, "startButtonLiftedDelayed", platform::Value(), [weak] {
        if (auto self = weak.lock())
            self->startButtonLiftedDelayed();
    });
}

void PushToTalk::startButtonLiftedDelayed()
{
    m_startRecordingAfterPlayerStops = false;
    if (m_recorder && m_recorder->isRecording()) {
        m_recorder->stopRecording();
        // The turn is marked busy before the recording's completion arrives, so a new hold is
        // refused until that path calls endTurn.
        m_ASRinProgress = true;
        return;
    }
    // Nothing was recording (the microphone could not be opened): nothing to recognise.
    setButtonTitle(kPushToTalkTitle);
}

void PushToTalk::startASR()
{
    makeParts();
    // No new recording starts while any session runs, or in hands-free mode while the host is
    // turning text into speech.
    if (sessionRuns(m_asrSession) || sessionRuns(m_dialogSession) || sessionRuns(m_fastDialogSession)
        || (m_host->isConvertingTextToSpeech() && m_handsfreeMode))
        return;
    startListening();
    // If the microphone did not open, or the host was speaking, the recorder is not listening and
    // nothing is recorded.
    if (!m_recorder->isListening())
        return;
    m_recorder->startRecording_target([weak = weak_from_this()](int code) {
        if (auto self = weak.lock())
            self->recordingCompletedWithCode(code);
    });
    // Only hands-free mode allows an automatic stop, and any auto-stop timer left from an earlier
    // turn is dropped.
    m_canAutoStart = false;
    m_canAutoStop = m_handsfreeMode;
    m_autoStopTimer.reset();
}

void PushToTalk::autoStopTimer(const platform::Timer* timer)
{
    // A timer that has been replaced or dropped meanwhile ends nothing.
    if (!timer || timer != m_autoStopTimer.get())
        return;
    if (m_canAutoStop && m_recorder && m_recorder->isRecording())
        m_recorder->stopRecording();
    m_autoStopTimer.reset();
}

void PushToTalk::setAutoStopTimer(double seconds)
{
    auto timer = std::make_shared<platform::Timer>();
    // The callback holds its timer only weakly, so once m_autoStopTimer is reset or replaced, lock
    // fails and nothing is stopped.
    timer->start(seconds, platform::RunLoop::Repeats::No, [weak = weak_from_this(), fired = std::weak_ptr<platform::Timer>(timer)] {
        auto self = weak.lock();
        auto firedTimer = fired.lock();
        if (self && firedTimer)
            self->autoStopTimer(firedTimer.get());
    });
    m_autoStopTimer = std::move(timer);
}

void PushToTalk::startListening()
{
    makeParts();
    if (m_recorder->isListening() || m_host->isSpeaking())
        return;
    (void)m_host->setAudioSessionCategory(platform::audio::kAudioSessionCategory_RecordAudio);
    m_recorder->startListening(m_listener);
}

void PushToTalk::recordingCompletedWithCode(int code)
{
    // Code 2: the session kept its category; the recording goes on.
    if (code == 2)
        return;
    // Every code except 2 ends listening.
    if (m_recorder)
        m_recorder->stopListening();
    auto finish = [this](const std::optional<std::string>& notice) {
        endTurn();
        if (notice)
            m_host->showNotice(*notice);
    };
    // A code of -1 ends the turn without any notice.
    if (code == -1)
        return finish(std::nullopt);
    if (code != 0)
        return finish(format("The recording failed (code %d).", code));
    // The encoder's output is what gets sent, and an empty result, including the case of no
    // encoder, ends the turn with a notice.
    const platform::Data audio = m_speexEncoder ? m_speexEncoder->encodedData() : platform::Data {};
    if (audio.empty())
        return finish(std::string("Nothing was recorded."));
    // The turn stays busy from here until one of the completion callbacks calls endTurn.
    m_ASRinProgress = true;
    // The spoken dialog needs a bot; without one the words are recognised and shown.
    if (m_dialogMode && m_handsfreeMode && SpeechPlatform::hasDialogBot())
        m_fastDialogSession->startSession_format_delegate(audio, m_host->audioFormat(), m_listener);
    else
        m_asrSession->recognizeAudioData_delegate(audio, m_listener);
}

void PushToTalk::listeningStoppedWithCode(int code)
{
    platform::log(format("Listening stopped with code: %d", code));
    if (code == 0)
        return;
    // The microphone could not be opened, or stopped working: say so and put the button
    // back as it was.
    m_bargraphTimer.reset();
    resetBargraph();
    if (auto* avatar = m_host->avatar())
        avatar->setListening(false);
    endTurn();
    std::string reason = m_recorder ? m_recorder->deviceError() : std::string();
    m_host->showNotice(
        reason.empty() ? format("The microphone could not be used (code %d).", code) : format("No microphone is available: %@", reason));
}

void PushToTalk::asrSession_recognitionCompletedWithStatus_andText(int status, const std::string& text)
{
    if (status == 0 && !text.empty()) {
        m_lastASRResult = text;
        m_host->showNotice(format("You said: %@", text));
        // In dialog mode the words are the question to the bot; the turn ends with its reply.
        if (auto dialog = m_dialogMode ? m_dialogSession : nullptr) {
            if (SpeechPlatform::hasDialogBot()) {
                dialog->startDialog_delegate(text, m_listener);
                return;
            }
            // Without a bot the words were still heard: the turn ends well, and the
            // missing setting is named once rather than at every turn.
            if (!m_saidNoDialogBot) {
                m_saidNoDialogBot = true;
                m_host->showNotice(kNoDialogBotNotice);
            }
        }
        endTurn();
        return;
    }
    endTurn();
    if (status == -1)
        return;
    // Status 0 reaching this point means empty text, which gives the same notice as the session's
    // invalid-reply text; any other failure shows its text, so status 3 with "timeout" shows
    // "Speech recognition failed: timeout".
    m_host->showNotice(status == 0 || text == ASRSession::kInvalidReply ? std::string("Your words were not recognised.")
                                                                        : format("Speech recognition failed: %@", text));
}

void PushToTalk::fastDialogSession_completedWithCode_text_audioData(
    int code, const std::optional<std::string>& text, const platform::Data& audioData)
{
    // On code 10 the text is read as a sound address, and when it is accepted the turn stays open
    // for the download.
    if (code == 10) {
        m_lastDialogResult = m_fastDialogSession->replyText();
        // Only a sound on the platform's own host is fetched.
        auto url = SpeechPlatform::acceptedSoundURL(text.value_or(std::string()));
        if (url) {
            m_fastDialogSession->startDownloadingSoundFile(url->absoluteString());
            return;
        }
        // A refused address turns code 10 into plain success, so the reply saved just above is
        // shown without sound.
        code = 0;
    }
    endTurn();
    if (code == -1)
        return;
    if (code != 0) {
        m_host->showNotice(format("The spoken dialog failed (code %d).", code));
        return;
    }
    // The delivered text is used only together with audio; otherwise the reply saved at code 10 is
    // shown.
    const std::string reply = text && !audioData.empty() ? *text : m_lastDialogResult;
    if (reply.empty() && audioData.empty()) {
        m_host->showNotice("Your words were not recognised.");
        return;
    }
    if (!reply.empty())
        m_host->showNotice(reply);
    // The saved reply is cleared so that a later turn does not show it again.
    m_lastDialogResult.clear();
    if (audioData.empty())
        return;
    // A new decoder is made for each reply, while the player is reused, and its playAudio_notify
    // tears down any earlier playback.
    auto decoder = std::make_shared<MP3Decoder>();
    decoder->setAudioData(audioData);
    if (!m_player)
        m_player = Player::create();
    // The host is marked speaking before playback, which blocks new holds. Both a finished
    // playback and a failed start reach playbackCompletedWithCode, which clears the mark.
    m_host->setSpeaking(true);
    m_player->playAudio_notify(decoder, m_listener);
}

void PushToTalk::pushToTalkDialogCompletedWithCode_reply(DialogSession* sender, int code, const std::optional<std::string>& reply)
{
    endTurn();
    if (code == -1)
        return;
    if (code != 0) {
        m_host->showNotice(format("The dialog failed (code %d).", code));
        return;
    }
    // An empty or missing reply ends the turn without a notice.
    if (!reply || reply->empty())
        return;
    m_host->showNotice(*reply);
    m_host->speakDialogReply(sender, *reply);
}

// Status strings are accepted and dropped.
void PushToTalk::setStatusString_category(const std::string&, int)
{
}

void PushToTalk::vemiAlarmFired(const std::string& alarm)
{
    platform::log(format("Alarm Fired: %@", alarm));
}

void PushToTalk::vemiReplyPosted(const std::string& reply)
{
    platform::log(format("Vemi reply: %@", reply));
}

void PushToTalk::playbackCompletedWithCode(int code)
{
    if (code == 0) {
        platform::log("Playback Completed");
        setStatusString_category("Playback Completed", 0);
        if (auto* avatar = m_host->avatar())
            avatar->recenter(false);
    } else {
        platform::log("Playback Canceled");
        setStatusString_category("Playback Canceled", 0);
    }
    // Either way nothing is spoken any more.
    m_host->setSpeaking(false);
    // The flag is read and then cleared, so a queued recording waits only for the end of the
    // current playback.
    if (m_startRecordingAfterPlayerStops)
        startASR();
    m_startRecordingAfterPlayerStops = false;
}

void PushToTalk::stopReply()
{
    if (m_player)
        m_player->stop();
}

void PushToTalk::addBargraphToView(platform::View& view)
{
    auto meter = platform::Layer::create();
    // When the image is missing, the bar falls back to a plain colour fill.
    if (auto picture = platform::Image::named("soundbar_mono.png"))
        meter->setContents(picture);
    else
        meter->setBackgroundColor(platform::Color::rgb(0.2, 0.8, 0.3));
    // Anchored at its left edge's middle: it grows to the right from (105, 224).
    meter->setFrame(platform::Rect(kBargraphX, kBargraphY - 5, 0, 10));
    // A z position of 5 draws the bar above sibling layers that have a lower z position.
    meter->setZPosition(5);
    view.layer().addSublayer(meter);
    m_levelMeter = meter;
}

void PushToTalk::resetBargraph()
{
    if (m_levelMeter)
        m_levelMeter->setFrame(platform::Rect(kBargraphX, kBargraphY - kBargraphHeight / 2, 0, kBargraphHeight));
}

void PushToTalk::updateBargraph()
{
    if (!m_levelMeter || !m_recorder)
        return;
    const double level = m_recorder->getAudioLevel();
    platform::log(format("pico! %f", level));
    // The level is clamped to the range 0 to 1 and scaled to 238: a level of 0.5 gives 119, a
    // level above 1 gives the full width and a negative level gives 0.
    const double width = level > 1.0 ? kBargraphWidth : kBargraphWidth * std::max(level, 0.0);
    m_levelMeter->setFrame(platform::Rect(kBargraphX, kBargraphY - kBargraphHeight / 2, width, kBargraphHeight));
    if (auto root = m_host->screenView())
        root->setNeedsDisplay();
}

bool PushToTalk::isRecording() const
{
    // The result is false before the first hold, when no recorder exists yet.
    return m_recorder && m_recorder->isRecording();
}

long PushToTalk::recordedMilliseconds() const
{
    // The result is 0 before the first hold, when no recorder exists yet.
    return m_recorder ? m_recorder->durationInMilliseconds() : 0;
}
