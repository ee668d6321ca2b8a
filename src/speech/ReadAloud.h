#pragma once

// ReadAloud: the main screen's read-aloud and its talking avatar. A text is split once,
// each part goes to the speech platform, and the sound of each part plays through an
// AudioStreamer while the avatar's mouth follows its level. It owns the speech toolbar
// and its buttons, the reading language, speed and voice (with the voice list), the
// avatar project and its switches, and the MP3 export of the document. What it needs of
// the rest of the screen comes through its roles (ReadAloudRoles.h). Main thread only.

#include "http/NetHTTPRequestDelegate.h"
#include "speech/PVPopoverContentViewController.h"
#include "speech/ReadAloudRoles.h"
#include "speech/ReadAloudState.h"
#include "speech/SpeechPlayback.h"
#include "speech/VoiceTable.h"
#include "speech/avatar/MVMorphProject.h"

#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"
#include "platform/net/URL.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class AudioStreamer;
class NetHTTPRequest;
class TTSSession;
class TTSSessionListener;

namespace platform {
class ActionRegistry;
class ActivityIndicator;
class Button;
class Label;
class MailComposeViewController;
class ProgressView;
class TextView;
class Timer;
class View;
}

class ReadAloud : public std::enable_shared_from_this<ReadAloud>,
                  public MVMorphProjectDelegate,
                  public PopoverTableDelegate,
                  public NetHTTPRequestDelegate {
public:
    // The views the interface definition fills (the outlets of the same names).
    struct Views {
        std::shared_ptr<platform::View> speechToolbar;
        std::shared_ptr<platform::ActivityIndicator> generatingTTSAudio;
        std::shared_ptr<platform::Button> replaySpeech;
        std::shared_ptr<platform::Button> pauseSpeech;
        std::shared_ptr<platform::Button> playSpeech;
        std::shared_ptr<platform::Button> saySpeech;
        std::shared_ptr<platform::Button> toggleAvatar;
        // What the reading is doing: being made, read, paused, or ended (the bar stays
        // until its close button is pressed).
        std::shared_ptr<platform::Label> speechState;
        // The reading voice: "language:voice:speed label".
        std::shared_ptr<platform::Label> currentVoice;
        // The export bar (shown in place of the browser buttons) with its progress bar
        // and cancel button.
        std::shared_ptr<platform::View> downloadingToolbar;
        std::shared_ptr<platform::Button> stopDownloadingMP3;
        std::shared_ptr<platform::ProgressView> downloadingProgressIndicator;
    };

    static std::shared_ptr<ReadAloud> create(const ReadAloudRoles& roles);
    explicit ReadAloud(const ReadAloudRoles& roles);
    ~ReadAloud() override;
    ReadAloud(const ReadAloud&) = delete;
    ReadAloud& operator=(const ReadAloud&) = delete;

    Views& outletsForBinding() { return m_views; }
    const Views& views() const { return m_views; }
    // The actions the interface's controls name: the speech bar's and the export bar's.
    void registerActions(platform::ActionRegistry& registry);

    // ---- Settings ----
    const std::string& TTSLang() const { return m_TTSLang; }
    void setTTSLang(std::string language) { m_TTSLang = std::move(language); }
    const std::string& TTSSpeed() const { return m_TTSSpeed; }
    void setTTSSpeed(std::string speed) { m_TTSSpeed = std::move(speed); }
    std::string currentTTSSpeed() const;
    void setTTSSpeedFromHaloKey(const std::string& haloKey);
    // The language and voice that read a translated page in pane 3.
    const std::string& TTSLang_TRANS() const { return m_TTSLang_TRANS; }
    const std::string& AVATAR_VOICE1_TRANS() const { return m_AVATAR_VOICE1_TRANS; }
    void setTranslationVoice(std::string language, std::string voice);
    // The voice pages and documents are read in, and its gender (a male voice has no
    // avatar to show).
    const std::string& voiceName() const { return m_voiceName; }
    void setVoiceName(std::string voice) { m_voiceName = std::move(voice); }
    const std::string& voiceGender() const { return m_voiceGender; }
    void setVoiceGender(std::string gender) { m_voiceGender = std::move(gender); }
    // The voice label's text: "language:voice:speed label".
    const std::string& currentVoice() const { return m_currentVoice; }
    void refreshCurrentVoice();
    int currentVoiceIndex() const { return m_currentVoiceIndex; }
    void setCurrentVoiceIndex(int index) { m_currentVoiceIndex = index; }

    // ---- Sessions and the road to a sound ----
    void initSpeex();
    bool sessionsCreated() const { return m_ttsSession != nullptr; }
    const std::shared_ptr<TTSSession>& ttsSession() const { return m_ttsSession; }
    // Cleared when speech stops; nothing sets it on this desktop, where the session is
    // made once at start-up.
    bool initializingTTSSession() const { return m_state.initializingSession(); }
    // Reset to 0 by every split; the platform queues no pages here.
    int pagesInTTSQueue() const { return m_pagesInTTSQueue; }
    int audioFormat() const { return m_audioFormat; }
    bool isConvertingText() const;
    void makeRemoteTTS_lang(const std::string& text, const std::optional<std::string>& language);
    void splitTTSText_lang(const std::string& text, const std::optional<std::string>& language);
    void makeRemoteTTSSplitted_lang(const std::string& part, const std::optional<std::string>& language);
    // The older one-part entry: the whole text goes to the speak dispatcher as it stands,
    // unsplit and without the voice header. Nothing in the screen sends it.
    void makeRemoteTTS(const std::string& text);
    // A text read in the reading language (the target of a delayed call).
    void makeLocalTTSDelayed(const std::string& text) { makeRemoteTTS_lang(text, std::nullopt); }
    const std::string& lastTTStext() const { return m_lastTTStext; }
    // Speech switched off: makeRemoteTTS only keeps its text. Nothing switches it on.
    bool isTTSoff() const { return m_state.speechOff(); }
    // A text to speak: a part of a read, or the dialog bot's reply.
    void dialogSession_completedWithCode_reply(int code, const std::optional<std::string>& text);
    void ttsSession_conversionCompletedWithStatus_andText(TTSSession& session, int status, const std::string& text);

    // ---- Playback ----
    bool isSpeaking() const { return m_state.speaking(); }
    bool isTTSPaused() const { return m_state.paused(); }
    // The current playback replays the last read.
    bool isReplayingTTS() const { return m_state.replaying(); }
    // What is left after the first part; empty when the read has one part.
    const std::string& secondPartTTSText() const { return m_secondPartTTSText; }
    // Another feature speaks through the avatar (push-to-talk's spoken reply).
    void markSpeaking(bool speaking);
    // The counter of parts played and arrived, the second part's state and the parts'
    // sound addresses.
    int nTTSpart() const { return m_nTTSpart; }
    bool existSecondTTSPart() const { return m_state.secondPartAwaited(); }
    const std::optional<platform::net::URL>& urlFirstTTSPart() const { return m_urlFirstTTSPart; }
    const std::optional<platform::net::URL>& urlSecondTTSPart() const { return m_urlSecondTTSPart; }
    // The streamer of the part that plays, if any.
    AudioStreamer* currentStreamer() const { return m_playback.streamer.get(); }
    bool isVisemeTimerRunning() const { return m_playback.visemeTimer.isActive(); }
    void finishReadAloud();
    void startPlaying();
    // The end of a part's streamer, reported on the main thread.
    void streamerDidStopPlaying(const AudioStreamer* streamer);
    void visemeTimerStop();
    void startPlaying2Part();
    // Starts the current part's streamer (the target of a delayed start nothing schedules).
    void streamerStartDelayed();
    // The speech has ended without a part's end being reported: the audio session is let
    // go and the avatar stops talking.
    void delayedStopSpeakingAvatar2();

    // ---- Controls and entries ----
    void replayTTS() override;
    void stopTTS();
    void pauseTTS() override;
    void showSpeechToolbar();
    void hideSpeechToolbar();
    void readAloud(int paneNumber);
    void readAloud1() { readAloud(1); }
    void readAloud2() { readAloud(2); }
    void readAloud3() { readAloud(3); }
    // The pane's page text, once the page gave it.
    void readAloudPageText(int paneNumber, const std::string& body);
    void readAloudScribel();
    void talkContextMenu();
    // Whether the speech service can be reached now: the application's own service needs
    // no network.
    bool reachesSpeechService() const;
    void readFirstLanguageContextMenu();
    void readSecondLanguageContextMenu();
    void showActionSheetVoice();
    void viewWithPopoverController_didSelectValue(PVPopoverContentViewController& list, long section) override;

    // ---- The avatar ----
    const std::shared_ptr<MVMorphProject>& prj() const { return m_prj; }
    // The expression the next touch on the avatar plays (0..3).
    int nexpression() const { return m_nexpression; }
    // Takes the loaded avatar, becomes its delegate and starts its loop.
    void startAvatar(std::shared_ptr<MVMorphProject> project);
    void showAvatar();
    void hideAvatar();
    void hideAvatar2();
    void hideAvatarAndStopTTS() override;
    void toggleAvatar();
    // A touch on the avatar at `touch` plays the next of its expressions.
    void playAvatarRandomEmotion(platform::Point touch);
    void updateViseme();
    // The avatar's face as speech begins, and its mouth switched off and on over silences.
    void beginSpeak_FaceAnim();
    void silenceON();
    void silenceOFF();
    // A bookmark met in the spoken text moves the avatar by its name (a turn of the head,
    // an expression, its gaze or its blinking); unknown names do nothing.
    void processBookmark(std::string_view bookmark);
    // Speaks a short welcome through the read-aloud road (nothing sends it).
    void welcomeTTS();
    // Hooks of the speech engine's life that have nothing to do here: the silences'
    // timers are set up, playback starts, the engine's voices change.
    void initfireSilences() { }
    void startPlayback() { }
    void voicePresentsChanged() { }
    bool avatarDelegateImplements(MVMorphProjectDelegate::Message message) const override;

    // ---- MP3 export ----
    void exportMP3file(bool emailAfterwards);
    // The conversion runs for an export.
    bool isGeneratingMP3() const { return m_state.converting(); }
    // An export runs, from the conversion to the file being written.
    bool isExportingMP3() const { return m_state.exporting(); }
    bool isDownloadingMP3() const { return m_downloadMP3Request != nullptr; }
    const std::shared_ptr<NetHTTPRequest>& downloadMP3Request() const { return m_downloadMP3Request; }
    // Creeps the export's progress on while the sound is made.
    const std::shared_ptr<platform::Timer>& generatingProgressTimer() const { return m_generatingProgressTimer; }
    bool sendMP3ViaEmail() const { return m_state.mailAfterExport(); }
    // Where the running export's download lands before it is checked.
    const std::string& mp3DownloadPath() const { return m_mp3DownloadPath; }
    void downloadMP3FiletoDocuments(const platform::net::URL& url);
    void cancelDownloadingMP3();
    void increaseDownloadingProgress();
    void emailMP3();
    // The export's progress bar follows a running download again (after the views were
    // made anew).
    void reattachDownloadProgress();
    bool respondsToSelector(std::string_view selector) const override;
    void requestFinished(NetHTTPRequest& request) override;
    void requestFailed(NetHTTPRequest& request) override;

private:
    static constexpr const char* kNoTextNotice = "There's no text to convert. Please write some text before converting to speech";
    static constexpr const char* kLimitNotice = "Text to Speech limit exceeded: Your text has been cut to the first 30000 characters";
    static constexpr const char* kExportCancelledNotice = "Speech Audio Export processs cancelled";
    static constexpr const char* kNoMailNotice = "Mail cannot be sent on this system.";
    static constexpr const char* kExportUnderWayNotice = "An audio export is being made: stop it to read aloud now.";
    static constexpr const char* kSecondExportNotice = "An audio export is being made: stop it to start another.";
    static constexpr const char* kReadStoppedForExportNotice = "Reading aloud stopped for the audio export.";

    // A notice under the application's alert title.
    void tellUser(const std::string& text);

    // A conversion that ended without a sound (`reason` empty: it was cancelled).
    void conversionFailed(const std::optional<std::string>& reason);
    // The read under way gives way, at whatever step it is.
    void stopReadUnderWay();
    void endReadAloudWithoutSound();
    void playFirstPart(const platform::net::URL& url);
    void secondPartArrived();
    void showExportBar(bool shown);
    void makeStreamer(const platform::net::URL& url);
    void dropStreamer();
    void syncVisemeTimer();
    // The shown face moves clear of the open document's first lines.
    void placeAvatarClearOfDocumentStart();
    // `sound` is what was kept, handed on when it is to be mailed.
    void exportEnded(bool kept, const std::string& destination, bool emailAfterwards, std::shared_ptr<const platform::Data> sound);
    // Before a mail of the sound: the document is saved; false when no mail can be sent.
    bool prepareMP3Mail();
    // The mail with the sound read from `path` attached (none when it could not be read).
    void composeMP3Mail(const std::string& path, std::shared_ptr<const platform::Data> sound);

    ReadAloudRoles m_roles;
    Views m_views;

    std::string m_TTSLang;
    std::string m_TTSSpeed;
    std::string m_voiceName;
    std::string m_voiceGender;
    std::string m_currentVoice;
    int m_currentVoiceIndex { 0 };
    std::string m_TTSLang_TRANS;
    std::string m_AVATAR_VOICE1_TRANS;

    std::shared_ptr<TTSSession> m_ttsSession;
    std::shared_ptr<TTSSessionListener> m_ttsListener;
    int m_audioFormat { -1 };

    ReadAloudState m_state;
    // The read: its second part's text, the parts' sounds and the two-part counter.
    int m_pagesInTTSQueue { 0 };
    std::string m_lastTTStext;
    std::string m_secondPartTTSText;
    std::optional<platform::net::URL> m_urlFirstTTSPart;
    std::optional<platform::net::URL> m_urlSecondTTSPart;
    int m_nTTSpart { 0 };
    SpeechPlayback m_playback;

    std::shared_ptr<MVMorphProject> m_prj;
    int m_nexpression { 0 };

    // The export: the timer that creeps the progress on while the sound is made, the
    // download and its progress display, and where the download lands before an MP3
    // answer replaces the titled file in the documents folder.
    std::shared_ptr<platform::Timer> m_generatingProgressTimer;
    std::shared_ptr<NetHTTPRequest> m_downloadMP3Request;
    std::shared_ptr<NetProgressDelegate> m_downloadMP3Progress;
    std::string m_mp3DownloadPath;
    std::string m_mp3DestinationPath;
};
