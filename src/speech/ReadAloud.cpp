// Read-aloud: a text is split once, each part is cleaned, given the voice header and cut,
// and sent to the speech platform; the sound URL of each part comes back to
// ttsSession_conversionCompletedWithStatus_andText. One AudioStreamer per spoken part is
// observed under "isPlaying": when a part stops, the observer hands the end to the main
// thread (visemeTimerStop), which either plays the second part or finishes the read. The
// controls, the entries that hand a text to makeRemoteTTS_lang and the voice list are
// here too; the avatar is in ReadAloud+Avatar.cpp, the MP3 export in ReadAloud+Export.cpp.
// Everything runs on the main thread except the streamer's report, which only posts to it.

#include "speech/ReadAloud.h"

#include "speech/AudioStreamer.h"
#include "speech/ReadAloudText.h"
#include "speech/SpeechPlatform.h"
#include "speech/TTSSession.h"

#include "analytics/AnalyticsSession.h"
#include "http/NetHTTPRequest.h"
#include "utilities/FlattenHTML.h"

#include "platform/audio/AudioSession.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

#include <algorithm>
#include <utility>

using platform::format;

namespace {

constexpr double kToolbarAnimation = 0.3;
constexpr const char* kSpeechNoticeTitle = "Tellora Alert";
constexpr double kSpeechNoticeTime = 5.0;
// Where the voice list's arrow points, under the speech toolbar's voice button.
const platform::Rect kTabletVoiceListAnchor(735, 36, 1, 1);
const platform::Rect kPhoneVoiceListAnchor(296, 36, 1, 1);

bool isTablet()
{
    return platform::Device::current().userInterfaceIdiom() == platform::UserInterfaceIdiom::Pad;
}

void setAudioSessionActive(bool active)
{
    auto status = platform::audio::AudioSession::shared().setActive(active);
    if (active && status != 0)
        platform::log(format("audio session error: %d", static_cast<long long>(status)));
}

void enable(const std::shared_ptr<platform::Button>& button, bool enabled)
{
    if (button)
        button->setEnabled(enabled);
}

void showState(const std::shared_ptr<platform::Label>& label, const char* text)
{
    if (!label)
        return;
    // The speech bar's state is said as it changes, not only shown.
    if (label->text() != text)
        platform::announceForAccessibility(std::string("Reading aloud: ") + text);
    label->setText(text);
}

void hide(const std::shared_ptr<platform::Button>& button, bool hidden)
{
    if (button)
        button->setHidden(hidden);
}

// The text-to-speech session's listener role; it holds read-aloud weakly, so a reply
// after it is gone does nothing.
class ReadAloudTTSListener : public TTSSessionListener {
public:
    explicit ReadAloudTTSListener(std::weak_ptr<ReadAloud> readAloud) : m_readAloud(std::move(readAloud)) { }
    void ttsSession_conversionCompletedWithStatus_andText(TTSSession& session, int status, const std::string& text) override
    {
        if (auto readAloud = m_readAloud.lock())
            readAloud->ttsSession_conversionCompletedWithStatus_andText(session, status, text);
    }

private:
    std::weak_ptr<ReadAloud> m_readAloud;
};

// Observes a streamer's "isPlaying": its end is handed to the main thread, where
// read-aloud checks that it still observes that streamer.
platform::PropertyObservation observeStreamer(AudioStreamer& streamer, std::weak_ptr<ReadAloud> readAloud)
{
    const AudioStreamer* identity = &streamer;
    return streamer.isPlayingProperty().observe([readAloud, identity](const platform::PropertyChange<bool>& change) {
        if (change.newValue)
            return;
        platform::RunLoop::performOnMain([readAloud, identity] {
            if (auto self = readAloud.lock())
                self->streamerDidStopPlaying(identity);
        });
    });
}

}

std::shared_ptr<ReadAloud> ReadAloud::create(const ReadAloudRoles& roles)
{
    return std::make_shared<ReadAloud>(roles);
}

ReadAloud::ReadAloud(const ReadAloudRoles& roles) : m_roles(roles)
{
}

void ReadAloud::tellUser(const std::string& text)
{
    m_roles.notices.notify(kSpeechNoticeTitle, text, kSpeechNoticeTime);
}

ReadAloud::~ReadAloud()
{
    platform::RunLoop::main()->cancelPrevious(this);
    if (m_downloadMP3Request)
        m_downloadMP3Request->clearDelegatesAndCancel();
}

// ---- Settings ----

std::string ReadAloud::currentTTSSpeed() const
{
    return VoiceTable::speedLabel(m_TTSSpeed);
}

void ReadAloud::setTTSSpeedFromHaloKey(const std::string& haloKey)
{
    const auto* speed = VoiceTable::speedForHaloKey(haloKey);
    if (!speed)
        return;
    m_TTSSpeed = std::string(speed->value);
    tellUser(format("Voice speed changed to %@", std::string(speed->label)));
}

void ReadAloud::setTranslationVoice(std::string language, std::string voice)
{
    m_TTSLang_TRANS = std::move(language);
    m_AVATAR_VOICE1_TRANS = std::move(voice);
}

void ReadAloud::refreshCurrentVoice()
{
    m_currentVoice = format("%@:%@:%@", m_TTSLang, m_voiceName, currentTTSSpeed());
    if (m_views.currentVoice)
        m_views.currentVoice->setText(m_currentVoice);
}

// ---- Sessions and the road to a sound ----

void ReadAloud::initSpeex()
{
    m_ttsSession = TTSSession::create();
    m_ttsListener = std::make_shared<ReadAloudTTSListener>(weak_from_this());
    m_audioFormat = 0;
}

bool ReadAloud::isConvertingText() const
{
    return m_ttsSession && m_ttsSession->isInProgress();
}

void ReadAloud::makeRemoteTTS_lang(const std::string& text, const std::optional<std::string>& language)
{
    if (m_state.converting()) {
        // The export waits for its sound on the same session: a read now would replace its
        // request and be exported instead of spoken. The export goes on; its bar can stop it.
        m_roles.buttons.enableReadAloudButtons();
        tellUser(kExportUnderWayNotice);
        return;
    }
    platform::Application::shared().setIdleTimerDisabled(true);
    if (text.empty()) {
        m_roles.buttons.enableReadAloudButtons();
        tellUser(kNoTextNotice);
        return;
    }

    if (m_state.paused() || m_state.speaking())
        stopReadUnderWay();
    m_nTTSpart = 0;
    m_state.beginRead();
    m_secondPartTTSText.clear();
    // A second part's sound left from an earlier read must not play after this one.
    m_urlSecondTTSPart.reset();
    splitTTSText_lang(text, language);
    // Recorded once the request is on its way: the record waits on the disk, and the
    // first sound should not.
    AnalyticsSession::sharedAnalyticsSession().tagEvent_attributes("MAKE_NEW_TTS_EVENT",
        platform::Dictionary { { "TTSLang", platform::Value(m_TTSLang) }, { "Voice", platform::Value(m_voiceName) },
            { "Speed", platform::Value(m_TTSSpeed) }, { "Gender", platform::Value(m_voiceGender) } });
}

void ReadAloud::stopReadUnderWay()
{
    // Whatever step the read is at (converting, playing a part, between its parts), nothing
    // of it reaches what comes next: its streamers are no longer observed, so their ends
    // are never reported, and its conversion is cancelled, whose report (a cancel, at once)
    // finds no part awaited.
    if (m_prj)
        m_prj->stopExpressions();
    m_state.interrupt();
    dropStreamer();
    for (auto& observed : std::exchange(m_playback.stopping, {})) {
        observed.observation.reset();
        observed.streamer->stop();
    }
    m_playback.pausedBeforeStreamer = false;
    if (m_ttsSession)
        m_ttsSession->cancelTTS();
    if (m_prj) {
        m_prj->setSpeaking(false);
        m_prj->setPaused(false);
    }
}

void ReadAloud::splitTTSText_lang(const std::string& text, const std::optional<std::string>& language)
{
    // Only the length: the text itself is the user's and is not logged.
    platform::log(format("Text to read: %d characters", static_cast<long long>(platform::text::utf16Length(text))));
    ReadAloudText::Split split = ReadAloudText::split(text);
    m_pagesInTTSQueue = 0;
    m_secondPartTTSText = std::move(split.secondPart);
    makeRemoteTTSSplitted_lang(split.firstPart, language);
}

void ReadAloud::makeRemoteTTSSplitted_lang(const std::string& part, const std::optional<std::string>&)
{
    if (part.empty()) {
        m_roles.buttons.enableReadAloudButtons();
        tellUser(kNoTextNotice);
        return;
    }
    if (m_nTTSpart == 0) {
        if (m_prj)
            m_prj->recenter(true);
        if (m_prj) {
            m_prj->enableAvatarIndicator(false);
            m_prj->recenter(true);
        }
        m_state.startSpeaking();
    }
    // Pane 3's translated page is read in the translation's language; before any
    // translation language has been chosen it is read in the reading language, not in none.
    const bool translated = m_roles.pages.isPane3Translated() && !m_TTSLang_TRANS.empty();
    ReadAloudText::Message message = ReadAloudText::message(
        part, m_TTSLang, translated ? m_TTSLang_TRANS : m_TTSLang, translated ? m_AVATAR_VOICE1_TRANS : m_voiceName, m_TTSSpeed);
    if (message.wasCut)
        tellUser(kLimitNotice);
    dialogSession_completedWithCode_reply(0, message.text);
    if (auto status = platform::audio::AudioSession::shared().setActive(true); status != 0)
        platform::log(format("audio session error: %d", static_cast<long long>(status)));
}

void ReadAloud::makeRemoteTTS(const std::string& text)
{
    m_lastTTStext = text;
    if (m_state.speechOff())
        return;
    // Whatever was paused speaks now.
    m_state.startSpeaking();
    markSpeaking(true);
    dialogSession_completedWithCode_reply(0, text);
}

void ReadAloud::dialogSession_completedWithCode_reply(int code, const std::optional<std::string>& text)
{
    if (!m_ttsSession)
        return;
    if (m_state.converting() && code == 0) {
        m_ttsSession->startConvertingText_format_delegate(text.value_or(std::string()), m_audioFormat, m_ttsListener);
        return;
    }
    if (code != 0 || !text || text->empty())
        return;
    if (m_prj) {
        m_prj->recenter(true);
        if (!m_state.secondPartAwaited())
            m_prj->enableAvatarIndicator(true);
    }
    m_ttsSession->startConvertingText_format_delegate(*text, m_audioFormat, m_ttsListener);
}

void ReadAloud::ttsSession_conversionCompletedWithStatus_andText(TTSSession&, int status, const std::string& text)
{
    if (status != 0) {
        if (m_prj)
            m_prj->enableAvatarIndicator(false);
        conversionFailed(status == -1 ? std::nullopt : std::optional<std::string>(text));
        return;
    }
    // The reply is outside input: only a sound on the platform's own host is used.
    auto url = SpeechPlatform::acceptedSoundURL(text);
    if (!url) {
        platform::log("The speech platform named a sound that is not on its own host; it is not used.");
        if (m_prj)
            m_prj->enableAvatarIndicator(false);
        conversionFailed(std::string("the speech platform named a sound elsewhere"));
        return;
    }
    if (m_state.converting()) {
        m_state.downloadSound();
        downloadMP3FiletoDocuments(*url);
        return;
    }
    if (m_state.secondPartAwaited() && m_nTTSpart >= 1) {
        if (m_prj)
            m_prj->enableAvatarIndicator(false);
        m_urlSecondTTSPart = url;
        secondPartArrived();
        return;
    }
    m_nTTSpart += 1;
    if (m_prj) {
        m_prj->enableAvatarIndicator(false);
        m_prj->recenter(true);
        m_prj->setSpeaking(true);
    }
    m_state.avatarSpeaks();
    m_state.dropSecondPart();
    m_urlFirstTTSPart = url;
    playFirstPart(*url);
}

void ReadAloud::conversionFailed(const std::optional<std::string>& reason)
{
    // Whatever the conversion was for ends here, so nothing is left spinning, marked as
    // speaking or waiting to be downloaded. A cancel says nothing more: whoever cancelled
    // has set the state already.
    if (m_state.converting()) {
        m_state.exportEnded();
        showExportBar(false);
        tellUser(kExportCancelledNotice);
        return;
    }
    if (m_state.secondPartAwaited() && m_nTTSpart >= 1) {
        // The second part: the first one plays on, and the read ends with it (or now, when
        // it already ended while waiting for this part).
        m_state.dropSecondPart();
        const bool firstPartOver = m_nTTSpart >= 2 && !m_playback.streamer;
        if (firstPartOver && m_state.speaking())
            finishReadAloud();
    } else if (reason) {
        endReadAloudWithoutSound();
    }
    if (reason)
        tellUser(format("Text to Speech failed: %@", *reason));
}

// ---- Playback ----

void ReadAloud::makeStreamer(const platform::net::URL& url)
{
    // A streamer still observed is kept until its end has been reported.
    if (m_playback.streamer)
        m_playback.stopping.push_back({ std::move(m_playback.streamer), std::move(m_playback.observation) });
    m_playback.streamer = AudioStreamer::initWithURL(url);
    m_playback.observation = observeStreamer(*m_playback.streamer, weak_from_this());
}

void ReadAloud::dropStreamer()
{
    // Not observed any more: no end is reported.
    m_playback.observation.reset();
    if (auto streamer = std::move(m_playback.streamer))
        streamer->stop();
}

void ReadAloud::syncVisemeTimer()
{
    const bool wanted = m_roles.lifeCycle.notDone() && m_state.speaking();
    if (wanted && !m_playback.visemeTimer.isActive()) {
        std::weak_ptr<ReadAloud> weak = weak_from_this();
        m_playback.visemeTimer.start(
            SpeechPlayback::kVisemeInterval, platform::RunLoop::Repeats::Yes,
            [weak] {
                if (auto self = weak.lock())
                    self->updateViseme();
            },
            platform::RunLoop::main());
    } else if (!wanted && m_playback.visemeTimer.isActive()) {
        m_playback.visemeTimer.stop();
    }
}

void ReadAloud::markSpeaking(bool speaking)
{
    if (speaking)
        m_state.avatarSpeaks();
    else
        m_state.avatarFallsSilent();
    if (m_prj)
        m_prj->setSpeaking(speaking);
}

void ReadAloud::playFirstPart(const platform::net::URL& url)
{
    makeStreamer(url);
    if (m_prj)
        m_prj->stopExpressions();
    startPlaying();
}

void ReadAloud::startPlaying()
{
    showState(m_views.speechState, "Reading");
    if (!m_state.paused() && m_playback.streamer) {
        m_playback.streamer->start();
        setAudioSessionActive(true);
    }
    if (m_prj)
        m_prj->enableAvatarIndicator(false);
    if (m_views.generatingTTSAudio)
        m_views.generatingTTSAudio->stopAnimating();
    enable(m_views.replaySpeech, true);
    hide(m_views.pauseSpeech, false);
    hide(m_views.playSpeech, true);
    hide(m_views.saySpeech, false);
    enable(m_views.pauseSpeech, true);
    if (m_prj && !m_prj->isAvatarHidden())
        m_prj->stopExpressions();
    syncVisemeTimer();
    if (!m_secondPartTTSText.empty() && !m_state.replaying()) {
        m_state.awaitSecondPart();
        makeRemoteTTSSplitted_lang(m_secondPartTTSText, m_TTSLang);
    }
}

void ReadAloud::streamerStartDelayed()
{
    if (m_playback.streamer)
        m_playback.streamer->start();
}

void ReadAloud::delayedStopSpeakingAvatar2()
{
    setAudioSessionActive(false);
    if (m_prj) {
        m_prj->recenter(false);
        m_prj->setSpeaking(false);
    }
    m_state.avatarFallsSilent();
    platform::log("paso");
}

void ReadAloud::streamerDidStopPlaying(const AudioStreamer* streamer)
{
    if (m_playback.streamer.get() == streamer) {
        m_playback.observation.reset();
        m_playback.streamer.reset();
    } else {
        auto& stopping = m_playback.stopping;
        auto it = std::find_if(stopping.begin(), stopping.end(),
            [streamer](const SpeechPlayback::Observed& observed) { return observed.streamer.get() == streamer; });
        // Not observed any more (stopped on purpose, or already reported): nothing to do.
        if (it == stopping.end())
            return;
        stopping.erase(it);
    }
    visemeTimerStop();
}

void ReadAloud::finishReadAloud()
{
    showState(m_views.speechState, "Reading ended");
    m_state.endReplay();
    m_roles.buttons.enableReadAloudButtons();
    enable(m_views.replaySpeech, true);
    enable(m_views.pauseSpeech, false);
    if (m_prj) {
        m_prj->stopExpressions();
        if (!m_prj->isAvatarHidden())
            m_prj->playAU("happiness_1");
    }
    setAudioSessionActive(false);
    if (m_prj)
        m_prj->setSpeaking(false);
    m_state.avatarFallsSilent();
    platform::Application::shared().setIdleTimerDisabled(false);
    syncVisemeTimer();
}

void ReadAloud::endReadAloudWithoutSound()
{
    showState(m_views.speechState, "Nothing was read");
    // Nothing came to play: the busy state ends, and nothing of this read is left to
    // replay or to send as a second part.
    if (m_views.generatingTTSAudio)
        m_views.generatingTTSAudio->stopAnimating();
    m_secondPartTTSText.clear();
    m_state.dropSecondPart();
    enable(m_views.pauseSpeech, false);
    hide(m_views.pauseSpeech, false);
    hide(m_views.playSpeech, true);
    hide(m_views.saySpeech, false);
    m_roles.buttons.enableReadAloudButtons();
    if (m_prj) {
        m_prj->enableAvatarIndicator(false);
        m_prj->setSpeaking(false);
        m_prj->setPaused(false);
    }
    setAudioSessionActive(false);
    m_state.silence();
    platform::Application::shared().setIdleTimerDisabled(false);
    syncVisemeTimer();
}

void ReadAloud::visemeTimerStop()
{
    m_nTTSpart += 1;
    if (m_state.replaying()) {
        if (m_state.secondPartAwaited())
            startPlaying2Part();
        else
            finishReadAloud();
        return;
    }
    if (m_state.secondPartAwaited() && m_state.speaking() && m_nTTSpart >= 2) {
        startPlaying2Part();
        return;
    }
    finishReadAloud();
}

void ReadAloud::startPlaying2Part()
{
    dropStreamer();
    // The second part's sound has not come back yet: it plays when it arrives.
    if (!m_urlSecondTTSPart)
        return;
    makeStreamer(*m_urlSecondTTSPart);
    if (!m_state.paused()) {
        m_playback.streamer->start();
        setAudioSessionActive(true);
        m_state.dropSecondPart();
    }
}

void ReadAloud::secondPartArrived()
{
    // The first part already ended while this sound was being made.
    if (m_nTTSpart >= 2 && m_state.speaking() && !m_playback.streamer)
        startPlaying2Part();
}

// ---- Controls ----

void ReadAloud::replayTTS()
{
    m_state.beginReplay();
    stopTTS();
    if (m_prj) {
        m_prj->recenter(true);
        m_prj->setSpeaking(true);
    }
    m_state.startSpeaking();
    if (!m_secondPartTTSText.empty())
        m_state.awaitSecondPart();
    if (!m_urlFirstTTSPart)
        return;
    makeStreamer(*m_urlFirstTTSPart);
    if (m_prj)
        m_prj->stopExpressions();
    startPlaying();
}

void ReadAloud::stopTTS()
{
    m_roles.buttons.enableReadAloudButtons();
    dropStreamer();
    m_roles.lifeCycle.stopSpokenReply();
    m_state.silence();
    m_state.sessionSettled();
    if (m_prj)
        m_prj->setSpeaking(false);
    setAudioSessionActive(false);
    syncVisemeTimer();
}

void ReadAloud::pauseTTS()
{
    m_roles.buttons.enableReadAloudButtons();
    auto& playback = m_playback;
    if (!m_state.paused()) {
        if (playback.streamer) {
            playback.pausedBeforeStreamer = false;
            playback.streamer->pause();
        } else {
            playback.pausedBeforeStreamer = true;
        }
        m_state.pause();
        if (m_prj) {
            m_prj->setSpeaking(false);
            m_prj->setPaused(true);
        }
        platform::log("PAUSED!!!!");
        showState(m_views.speechState, "Paused");
        if (m_prj && !m_prj->isAvatarHidden()) {
            m_prj->stopExpressions();
            m_prj->playAU("happiness_1");
        }
        enable(m_views.replaySpeech, true);
        hide(m_views.pauseSpeech, true);
        hide(m_views.playSpeech, false);
        setAudioSessionActive(false);
    } else {
        if (m_prj) {
            m_prj->setSpeaking(true);
            m_prj->stopExpressions();
            m_prj->recenter(true);
            m_prj->setPaused(false);
        }
        if (playback.streamer) {
            if (playback.pausedBeforeStreamer)
                playback.streamer->start();
            else
                playback.streamer->resume();
        }
        setAudioSessionActive(true);
        m_state.startSpeaking();
        platform::log("RESUMED!!!!");
        showState(m_views.speechState, "Reading");
        playback.pausedBeforeStreamer = false;
        enable(m_views.replaySpeech, true);
        hide(m_views.pauseSpeech, false);
        hide(m_views.playSpeech, true);
    }
    syncVisemeTimer();
}

void ReadAloud::showSpeechToolbar()
{
    showState(m_views.speechState, "Preparing");
    hide(m_views.toggleAvatar, m_voiceGender == "Male");
    if (auto toolbar = m_views.speechToolbar) {
        platform::Animation::animate(kToolbarAnimation, [toolbar] {
            auto frame = toolbar->frame();
            frame.origin.y = 0;
            toolbar->setFrame(frame);
        });
    }
    if (m_views.generatingTTSAudio)
        m_views.generatingTTSAudio->startAnimating();
    hide(m_views.saySpeech, true);
    enable(m_views.pauseSpeech, false);
    enable(m_views.replaySpeech, false);
    hide(m_views.playSpeech, true);
    hide(m_views.pauseSpeech, false);
}

void ReadAloud::hideSpeechToolbar()
{
    m_state.dropSecondPart();
    // Still observed: its end goes through the end-of-part handler.
    if (m_playback.streamer)
        m_playback.streamer->stop();
    if (m_prj)
        m_prj->enableAvatarIndicator(false);
    if (m_ttsSession)
        m_ttsSession->cancelTTS();
    m_state.silence();
    if (m_prj)
        m_prj->setSpeaking(false);
    if (!m_roles.lifeCycle.isAppFinishing() && m_prj && !m_prj->isAvatarHidden()) {
        m_prj->stopExpressions();
        m_prj->hideAvatar(true);
        m_roles.lifeCycle.setNotDone(false);
    }
    syncVisemeTimer();
    if (auto toolbar = m_views.speechToolbar) {
        platform::Animation::animate(kToolbarAnimation, [toolbar] {
            auto frame = toolbar->frame();
            frame.origin.y = -60;
            toolbar->setFrame(frame);
        });
    }
}

// ---- Entries ----

void ReadAloud::readAloud(int paneNumber)
{
    std::weak_ptr<ReadAloud> weak = weak_from_this();
    m_roles.pages.askPaneBodyText(paneNumber, [weak, paneNumber](const std::string& body) {
        if (auto self = weak.lock())
            self->readAloudPageText(paneNumber, body);
    });
}

void ReadAloud::readAloudPageText(int paneNumber, const std::string& body)
{
    if (paneNumber == 3) {
        m_roles.pages.setPane3Translated(true);
        showSpeechToolbar();
    }
    std::string text = paneNumber == 3 ? flattenHTML(body) : body;
    if (text.empty() || text == "\n\n\n\n") {
        tellUser(kNoTextNotice);
        return;
    }
    makeRemoteTTS_lang(text, paneNumber == 3 ? std::optional<std::string>(m_AVATAR_VOICE1_TRANS) : std::nullopt);
}

bool ReadAloud::reachesSpeechService() const
{
    // The application's own speech service answers without a network.
    return m_roles.device.isDeviceConnected() || SpeechPlatform::isLocal("speech.host");
}

void ReadAloud::readAloudScribel()
{
    if (!reachesSpeechService()) {
        m_roles.notices.noNetworkAlert();
        return;
    }
    m_roles.pages.setPane3Translated(false);
    showSpeechToolbar();
    auto textView = m_roles.document.documentTextView();
    std::string text = textView ? textView->text() : std::string();
    if (textView && textView->isFirstResponder()) {
        const auto start = textView->selectedRange().location;
        const auto length = platform::text::utf16Length(text);
        if (start < length)
            text = platform::text::substring(text, { start, length - start });
        if (!isTablet())
            textView->resignFirstResponder();
    }
    makeRemoteTTS_lang(text, m_TTSLang);
}

void ReadAloud::talkContextMenu()
{
    showSpeechToolbar();
    makeRemoteTTS_lang(m_roles.pages.selectedWebText(), m_TTSLang);
}

void ReadAloud::readFirstLanguageContextMenu()
{
    const std::string selected = m_roles.pages.selectedWebText();
    if (!selected.empty())
        makeRemoteTTS_lang(selected, std::string("EnglishUs"));
}

void ReadAloud::readSecondLanguageContextMenu()
{
    const std::string selected = m_roles.pages.selectedWebText();
    if (!selected.empty())
        makeRemoteTTS_lang(selected, std::string("EnglishGb"));
}

// ---- The voice list: the fourteen read-aloud voices under the speech toolbar. Choosing
// one sets the reading language, voice, gender, translation language and look-up sites,
// saves them and lifts the curtain; a touch outside the list dismisses it (the popover's
// delegate lifts the curtain then). ----

void ReadAloud::showActionSheetVoice()
{
    auto list = PVPopoverContentViewController::initWithStyle(platform::TableViewStyle::Plain);
    list->setDelegate(std::weak_ptr<PopoverTableDelegate>(shared_from_this()));
    if (!m_roles.voices.presentVoiceList(list, isTablet() ? kTabletVoiceListAnchor : kPhoneVoiceListAnchor))
        return;
    list->showSelectedRow_inSection(0, m_currentVoiceIndex);
}

void ReadAloud::viewWithPopoverController_didSelectValue(PVPopoverContentViewController&, long section)
{
    platform::log(format("Selected section: %d", static_cast<long long>(section)));
    m_roles.voices.dismissVoiceList();

    auto voices = VoiceTable::voices();
    if (section >= 0 && static_cast<std::size_t>(section) < voices.size()) {
        const auto& voice = voices[static_cast<std::size_t>(section)];
        m_TTSLang = std::string(voice.language);
        m_voiceName = std::string(voice.voice);
        m_voiceGender = std::string(voice.gender);
        m_roles.voices.takeVoice(voice);
    }
    auto& defaults = platform::UserDefaults::standard();
    defaults.set("TTSLang", m_TTSLang);
    defaults.set("TTSSpeed", m_TTSSpeed);
    defaults.set("AVATAR_VOICE1", m_voiceName);
    defaults.set("FIRST_LANGUAGE_TRANS", m_roles.voices.translationLanguage());
    defaults.set("TTSVoiceGender", m_voiceGender);
    m_TTSSpeed = defaults.string("TTSSpeed").value_or(m_TTSSpeed);

    refreshCurrentVoice();
    m_currentVoiceIndex = static_cast<int>(section);
}
