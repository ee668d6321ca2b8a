#pragma once

// PushToTalk: the main screen's talk button. While the button is held the microphone
// records (the level bar shows what it hears); 0.3 seconds after it is let go the
// recording stops, is encoded as Speex and goes to the speech platform's recognition,
// whose text shows as a pop-up. In dialog mode (the mode the screen starts in) that text
// is then the question to the platform's dialog bot, whose reply shows as a pop-up and is
// spoken like a read-aloud part; with no dialog bot set (SpeechPlatform::hasDialogBot) the
// text alone shows, and the first such turn says what the bot needs. Hands-free dialog
// with a bot takes the spoken dialog instead: one exchange answers the recording with a
// reply text and a sound, which the player plays.
// The microphone is closed again as soon as a recording has ended.
//
// It owns the recorder, its encoder, the reply's player, the recognition and spoken-dialog
// sessions, the button, the level bar and its timer. Reading aloud, the avatar, the text
// dialog session and the pop-ups belong to the rest of the screen, which it reaches
// through PushToTalkHost. Main thread only.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ASRSession;
class DialogSession;
class FastDialogSession;
class MVMorphProject;
class Player;
class Recorder;
class SpeexEncoder;

namespace platform {
class ActionRegistry;
class Button;
class Layer;
class Timer;
class View;
}

// What push-to-talk needs of the rest of the main screen.
class PushToTalkHost {
public:
    virtual ~PushToTalkHost() = default;
    // The screen's own view, which the level bar is drawn over; null before it is loaded.
    virtual std::shared_ptr<platform::View> screenView() = 0;
    // The talking avatar; null when there is none.
    virtual MVMorphProject* avatar() = 0;
    // Whether something is spoken now: a reading, or a reply this feature plays.
    virtual bool isSpeaking() const = 0;
    // Marks the reply's playback as speech, so reading aloud waits for it; the avatar's
    // mouth follows.
    virtual void setSpeaking(bool speaking) = 0;
    // Whether the text-to-speech conversion of a reading is under way.
    virtual bool isConvertingTextToSpeech() const = 0;
    // The sound format the speech sessions were set up with.
    virtual int audioFormat() const = 0;
    // Speaks the bot's reply as a read-aloud part is spoken.
    virtual void speakDialogReply(DialogSession* sender, const std::string& reply) = 0;
    // A pop-up notification under the screen's alert title.
    virtual void showNotice(const std::string& text) = 0;
    // The application's audio session takes `category` (a four-character code); false
    // when it refused.
    virtual bool setAudioSessionCategory(std::uint32_t category) = 0;
};

class PushToTalk : public std::enable_shared_from_this<PushToTalk> {
public:
    // The views the interface definition fills in by outlet.
    struct Views {
        std::shared_ptr<platform::Button> ASRbutton;
    };

    explicit PushToTalk(std::unique_ptr<PushToTalkHost> host);
    ~PushToTalk();
    PushToTalk(const PushToTalk&) = delete;
    PushToTalk& operator=(const PushToTalk&) = delete;

    Views& outletsForBinding() { return m_views; }
    // Puts the button's actions in the screen's registry under the names its control gives.
    void registerActions(platform::ActionRegistry& registry);

    // The button's actions: held, it records; let go, the recording goes on for 0.3
    // seconds and then to recognition.
    void startASRButtonPressed();
    void startButtonLifted();
    void startButtonLiftedDelayed();
    void startASR();
    void startListening();
    // The hands-free auto-stop: `timer` fires this; only the current timer stops the
    // recording, and only when the turn may stop by itself (canAutoStop).
    void autoStopTimer(const platform::Timer* timer);
    // Arms the auto-stop timer `seconds` from now, replacing one that runs. Nothing in the
    // screen arms it yet; a recording that starts drops it.
    void setAutoStopTimer(double seconds);
    const platform::Timer* currentAutoStopTimer() const { return m_autoStopTimer.get(); }

    // What the recorder, the player and the sessions report.
    void recordingCompletedWithCode(int code);
    void listeningStoppedWithCode(int code);
    void playbackCompletedWithCode(int code);
    void asrSession_recognitionCompletedWithStatus_andText(int status, const std::string& text);
    void fastDialogSession_completedWithCode_text_audioData(
        int code, const std::optional<std::string>& text, const platform::Data& audioData);
    void pushToTalkDialogCompletedWithCode_reply(DialogSession* sender, int code, const std::optional<std::string>& reply);
    // The recognition screen's status line; this screen shows none.
    void setStatusString_category(const std::string& status, int category);
    // The dialog bot's own notices; the platform sends them to no client of ours.
    void vemiAlarmFired(const std::string& alarm);
    void vemiReplyPosted(const std::string& reply);

    // The level bar.
    void addBargraphToView(platform::View& view);
    void resetBargraph();
    void updateBargraph();

    // A reading that stops takes a reply still playing with it.
    void stopReply();

    // What the screen shows and is set to.
    const std::shared_ptr<platform::Button>& button() const { return m_views.ASRbutton; }
    // The level bar, once the button has been held.
    const std::shared_ptr<platform::Layer>& levelMeter() const { return m_levelMeter; }
    bool isRecording() const;
    // How long the current (or last) recording has run.
    long recordedMilliseconds() const;
    // From the button's release until the recognition or the dialog has answered.
    bool ASRinProgress() const { return m_ASRinProgress; }
    // The sessions: recognition (made when the button is first held), the spoken dialog
    // and the text dialog that puts recognised words to the bot.
    const std::shared_ptr<ASRSession>& asrSession() const { return m_asrSession; }
    const std::shared_ptr<FastDialogSession>& fastDialogSession() const { return m_fastDialogSession; }
    const std::shared_ptr<DialogSession>& dialogSession() const { return m_dialogSession; }
    // Repeats while the button is held, moving the level bar.
    const platform::Timer* bargraphTimer() const { return m_bargraphTimer.get(); }
    // The spoken dialog's reply text, kept while its sound is fetched.
    const std::string& lastDialogResult() const { return m_lastDialogResult; }
    // A recording starts once the reply that plays has ended.
    bool startRecordingAfterPlayerStops() const { return m_startRecordingAfterPlayerStops; }
    bool dialogMode() const { return m_dialogMode; }
    void setDialogMode(bool on) { m_dialogMode = on; }
    bool handsfreeMode() const { return m_handsfreeMode; }
    // Off from the start; nothing in the screen turns it on (no control or message of the
    // system sends it), so a turn is always the button held.
    void setHandsfreeMode(bool on) { m_handsfreeMode = on; }
    // Hands-free flags: whether a turn may start and stop by itself, and whether the
    // microphone may be opened while a reading plays. All start off.
    bool canAutoStart() const { return m_canAutoStart; }
    bool canAutoStop() const { return m_canAutoStop; }
    bool allowASRWhenPlayingTTS() const { return m_allowASRWhenPlayingTTS; }
    // The words the last recognition heard.
    const std::string& lastASRResult() const { return m_lastASRResult; }

private:
    class Listener;

    void makeParts();
    void setButtonTitle(const std::string& title);
    void endTurn();

    std::unique_ptr<PushToTalkHost> m_host;
    Views m_views;
    std::shared_ptr<Listener> m_listener;
    std::shared_ptr<SpeexEncoder> m_speexEncoder;
    std::shared_ptr<Recorder> m_recorder;
    std::shared_ptr<Player> m_player;
    std::shared_ptr<ASRSession> m_asrSession;
    std::shared_ptr<FastDialogSession> m_fastDialogSession;
    // The text dialog session that puts the recognised words to the bot.
    std::shared_ptr<DialogSession> m_dialogSession;
    std::unique_ptr<platform::Timer> m_bargraphTimer;
    std::shared_ptr<platform::Layer> m_levelMeter;
    bool m_ASRinProgress { false };
    bool m_startRecordingAfterPlayerStops { false };
    bool m_handsfreeMode { false };
    bool m_dialogMode { true };
    bool m_canAutoStart { false };
    bool m_canAutoStop { false };
    bool m_allowASRWhenPlayingTTS { false };
    std::shared_ptr<platform::Timer> m_autoStopTimer;
    std::string m_lastASRResult;
    // Dialog mode with no dialog bot has been explained.
    bool m_saidNoDialogBot { false };
    // The spoken dialog's reply text, kept while its sound is fetched.
    std::string m_lastDialogResult;
};
