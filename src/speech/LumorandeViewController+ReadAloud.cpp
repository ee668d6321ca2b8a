// Read-aloud playback: one AudioStreamer per spoken part, observed under "isPlaying".
// When a part stops, the observer hands the end to the main thread (visemeTimerStop),
// which either plays the second part or finishes the read. The controls (replay, pause,
// stop, the speech toolbar), the entries that hand a text to makeRemoteTTS_lang, the
// avatar switches and the viseme driver live here too. Everything runs on the main thread
// except the streamer's report, which only posts to it.

#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"

#include "speech/AudioStreamer.h"
#include "speech/PushToTalk.h"
#include "speech/SpeechPlatform.h"
#include "speech/SpeechPlayback.h"
#include "speech/TTSSession.h"

#include "utilities/FlattenHTML.h"

#include "platform/audio/AudioSession.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"

using platform::format;

namespace {

// Display time in seconds for read-aloud toasts.
constexpr double kNotificationTime = 5.0;
constexpr const char* kNoTextNotice = "There's no text to convert. Please write some text before converting to speech";
// Seconds the speech toolbar takes to slide in or out.
constexpr double kToolbarAnimation = 0.3;
// Delay in seconds before hideAvatar2 runs.
constexpr double kHideAvatarDelay = 0.5;

// Errors are logged only when activating. A failed deactivation is ignored.
void setAudioSessionActive(bool active)
{
    auto status = platform::audio::AudioSession::shared().setActive(active);
    if (active && status != 0)
        platform::log(format("audio session error: %d", static_cast<long long>(status)));
}

// A missing button is skipped, so any speech or reader control may be absent.
void enable(const std::shared_ptr<platform::Button>& button, bool enabled)
{
    if (button)
        button->setEnabled(enabled);
}

void hide(const std::shared_ptr<platform::Button>& button, bool hidden)
{
    if (button)
        button->setHidden(hidden);
}

}

// Maps an audio level to a mouth shape and strength. For example, 0.03 gives none, 0.3 gives
// viseme 5 at 0.36, 0.4 gives viseme 7 at 0.46, and 0.6 gives viseme 8 at 0.66. Strength is not
// clamped, so level 1.0 gives 1.1.
std::optional<VisemeStep> visemeForLevel(double level)
{
    if (level < 0.05)
        return std::nullopt;
    if (level <= 0.35)
        return VisemeStep { 5, static_cast<float>(level * 1.2) };
    if (level <= 0.45)
        return VisemeStep { 7, static_cast<float>(level * 1.15) };
    return VisemeStep { 8, static_cast<float>(level * 1.1) };
}

// ---- Playback ----

namespace {

// Observes a streamer's "isPlaying": its end is handed to the main thread, where the
// controller checks that it still observes that streamer.
platform::PropertyObservation observeStreamer(AudioStreamer& streamer, std::weak_ptr<LumorandeViewController> controller)
{
    // The address is only compared with current streamers and never dereferenced, so it can
    // outlive the streamer.
    const AudioStreamer* identity = &streamer;
    return streamer.isPlayingProperty().observe([controller, identity](const platform::PropertyChange<bool>& change) {
        // Only the change to not playing matters; starts are ignored.
        if (change.newValue)
            return;
        // The change may come from the streamer's own thread. The end is posted to the main
        // thread, and it is dropped if the controller has gone by then.
        platform::RunLoop::performOnMain([controller, identity] {
            if (auto self = controller.lock())
                self->streamerDidStopPlaying(identity);
        });
    });
}

}

static SpeechPlayback& playbackOf(LumorandeViewController::SpeechState& speech)
{
    // Playback state is created on first use by any caller below.
    if (!speech.playback)
        speech.playback = std::make_shared<SpeechPlayback>();
    return *speech.playback;
}

// Replaces the current streamer with a new one for `url`; a streamer still observed is
// kept until its end has been reported.
static void makeStreamer(LumorandeViewController& controller, const platform::net::URL& url)
{
    auto& playback = playbackOf(controller.speech);
    // The old streamer moves to stopping together with its observation and is not stopped here, so
    // its later end still reaches streamerDidStopPlaying and is matched there.
    if (playback.streamer)
        playback.stopping.push_back({ std::move(playback.streamer), std::move(playback.observation) });
    playback.streamer = AudioStreamer::initWithURL(url);
    // The controller is held weakly, so a pending report cannot keep it alive.
    playback.observation = observeStreamer(*playback.streamer, controller.sharedAs<LumorandeViewController>());
}

// Stops observing the current streamer, stops and drops it: no end is reported.
static void dropStreamer(LumorandeViewController::SpeechState& speech)
{
    auto& playback = playbackOf(speech);
    // The observation is dropped before stop(), so this stop never reports an end and never drives
    // visemeTimerStop.
    playback.observation.reset();
    if (auto streamer = std::move(playback.streamer))
        streamer->stop();
}

// Runs the viseme timer exactly while notDone and speaking are both true. It is idempotent, so
// every state change just calls it again.
static void syncVisemeTimer(LumorandeViewController& controller)
{
    auto& playback = playbackOf(controller.speech);
    const bool wanted = controller.shell.notDone && controller.speech.speaking;
    if (wanted && !playback.visemeTimer.isActive()) {
        std::weak_ptr<LumorandeViewController> weak = controller.sharedAs<LumorandeViewController>();
        playback.visemeTimer.start(
            SpeechPlayback::kVisemeInterval, platform::RunLoop::Repeats::Yes,
            [weak] {
                if (auto self = weak.lock())
                    self->updateViseme();
            },
            platform::RunLoop::main());
    } else if (!wanted && playback.visemeTimer.isActive()) {
        playback.visemeTimer.stop();
    }
}

void LumorandeViewController::playFirstPart(const platform::net::URL& url)
{
    makeStreamer(*this, url);
    if (speech.prj)
        speech.prj->stopExpressions();
    startPlaying();
}

void LumorandeViewController::startPlaying()
{
    auto& playback = playbackOf(speech);
    // While paused, a new streamer is left unstarted. pauseTTS later starts it rather than
    // resuming it.
    if (!speech.isTTSPaused && playback.streamer) {
        playback.streamer->start();
        setAudioSessionActive(true);
    }
    if (speech.prj)
        speech.prj->enableAvatarIndicator(false);
    if (speech.generatingTTSAudio)
        speech.generatingTTSAudio->stopAnimating();
    enable(speech.replaySpeech, true);
    hide(speech.pauseSpeech, false);
    hide(speech.playSpeech, true);
    hide(speech.saySpeech, false);
    enable(speech.pauseSpeech, true);
    if (speech.prj && !speech.prj->isAvatarHidden())
        speech.prj->stopExpressions();
    syncVisemeTimer(*this);
    // The second part is requested once, when the first part starts. A replay skips the request
    // and reuses the second part's stored URL.
    if (!speech.secondPartTTSText.empty() && !speech.isReplayingTTS) {
        speech.existSecondTTSPart = true;
        makeRemoteTTSSplitted_lang(speech.secondPartTTSText, speech.TTSLang);
    }
}

void LumorandeViewController::streamerDidStopPlaying(const AudioStreamer* streamer)
{
    auto& playback = playbackOf(speech);
    // The end of the current streamer clears it. The end of an older one only removes it from
    // stopping, and the current playback is untouched.
    if (playback.streamer.get() == streamer) {
        playback.observation.reset();
        playback.streamer.reset();
    } else {
        auto it = std::find_if(playback.stopping.begin(), playback.stopping.end(),
            [streamer](const SpeechPlayback::Observed& observed) { return observed.streamer.get() == streamer; });
        // Not observed any more (stopped on purpose, or already reported): nothing to do.
        if (it == playback.stopping.end())
            return;
        playback.stopping.erase(it);
    }
    // Only a matched end reaches the part logic, so stray or repeated reports never advance
    // nTTSpart.
    visemeTimerStop();
}

void LumorandeViewController::enableReadAloudButtons()
{
    enable(editor.scribelReadAloudButton, true);
    enable(browser.readAloudButton, true);
}

void LumorandeViewController::finishReadAloud()
{
    // Ends replay mode, so the next ends of parts follow the normal path again.
    speech.isReplayingTTS = false;
    enableReadAloudButtons();
    enable(speech.replaySpeech, true);
    enable(speech.pauseSpeech, false);
    if (speech.prj) {
        speech.prj->stopExpressions();
        if (!speech.prj->isAvatarHidden())
            speech.prj->playAU("happiness_1");
    }
    setAudioSessionActive(false);
    if (speech.prj)
        speech.prj->setSpeaking(false);
    speech.speaking = false;
    // The screen may sleep again now that nothing is being read.
    platform::Application::shared().setIdleTimerDisabled(false);
    syncVisemeTimer(*this);
}

void LumorandeViewController::endReadAloudWithoutSound()
{
    // Nothing came to play: the busy state ends, and nothing of this read is left to
    // replay or to send as a second part.
    if (speech.generatingTTSAudio)
        speech.generatingTTSAudio->stopAnimating();
    speech.secondPartTTSText.clear();
    speech.existSecondTTSPart = false;
    speech.isTTSPaused = false;
    speech.isSpeaking = false;
    enable(speech.pauseSpeech, false);
    hide(speech.pauseSpeech, false);
    hide(speech.playSpeech, true);
    hide(speech.saySpeech, false);
    enableReadAloudButtons();
    if (speech.prj) {
        speech.prj->enableAvatarIndicator(false);
        speech.prj->setSpeaking(false);
        speech.prj->setPaused(false);
    }
    setAudioSessionActive(false);
    speech.speaking = false;
    platform::Application::shared().setIdleTimerDisabled(false);
    syncVisemeTimer(*this);
}

void LumorandeViewController::visemeTimerStop()
{
    // Counts ended parts. With a second part pending and speaking still on, the second part plays
    // once the count reaches 2; otherwise the read finishes.
    speech.nTTSpart += 1;
    auto finish = [this] { finishReadAloud(); };
    // A replay ignores the count and the cancel flag: it plays the second part if one exists, else
    // it finishes.
    if (speech.isReplayingTTS) {
        if (speech.existSecondTTSPart)
            startPlaying2Part();
        else
            finish();
        return;
    }
    // The cancel flag is consumed by one end. With a second part pending, everything is left as
    // is; otherwise only speaking stops and the controls are not reset.
    if (speech.isCancelled) {
        speech.isCancelled = false;
        if (speech.existSecondTTSPart)
            return;
        if (speech.prj)
            speech.prj->setSpeaking(false);
        speech.speaking = false;
        syncVisemeTimer(*this);
        return;
    }
    if (speech.existSecondTTSPart && speech.speaking && speech.nTTSpart >= 2) {
        startPlaying2Part();
        return;
    }
    finish();
}

void LumorandeViewController::startPlaying2Part()
{
    // The current streamer is stopped without a report, so no extra end is counted.
    dropStreamer(speech);
    // The second part's sound has not come back yet: it plays when it arrives.
    if (!speech.urlSecondTTSPart)
        return;
    makeStreamer(*this, *speech.urlSecondTTSPart);
    // While paused, the new streamer is created but not started, and existSecondTTSPart stays set.
    if (!speech.isTTSPaused) {
        playbackOf(speech).streamer->start();
        setAudioSessionActive(true);
        speech.existSecondTTSPart = false;
    }
}

void LumorandeViewController::secondPartArrived()
{
    // The first part already ended while this sound was being made.
    if (speech.nTTSpart >= 2 && speech.speaking && !playbackOf(speech).streamer)
        startPlaying2Part();
}

// ---- Controls ----

void LumorandeViewController::replayTTS()
{
    // Set before stopTTS, so any later end of a part takes the replay path in visemeTimerStop.
    speech.isReplayingTTS = true;
    // Stops without reporting an end, so the part count is not advanced by the replay itself.
    stopTTS();
    if (speech.prj) {
        speech.prj->recenter(true);
        speech.prj->setSpeaking(true);
    }
    speech.speaking = true;
    // The second part is replayed from urlSecondTTSPart once the first part ends.
    if (!speech.secondPartTTSText.empty())
        speech.existSecondTTSPart = true;
    // A replay needs the first part's URL from an earlier read.
    if (!speech.urlFirstTTSPart)
        return;
    makeStreamer(*this, *speech.urlFirstTTSPart);
    if (speech.prj)
        speech.prj->stopExpressions();
    startPlaying();
}

void LumorandeViewController::stopTTS()
{
    // The current streamer is dropped silently, so no end is reported and the read's flags stay as
    // this method leaves them.
    enableReadAloudButtons();
    dropStreamer(speech);
    // A spoken reply of push-to-talk stops with the reading.
    pushToTalk().stopReply();
    speech.isTTSPaused = false;
    speech.initializingTTSSession = false;
    speech.speaking = false;
    if (speech.prj)
        speech.prj->setSpeaking(false);
    setAudioSessionActive(false);
    syncVisemeTimer(*this);
}

void LumorandeViewController::pauseTTS()
{
    enableReadAloudButtons();
    auto& playback = playbackOf(speech);
    // Acts as a toggle: the first call pauses, the next resumes.
    if (!speech.isTTSPaused) {
        if (playback.streamer) {
            // Records whether the pause came before a streamer existed. On resume, such a streamer
            // is started, because it was never playing.
            playback.pausedBeforeStreamer = false;
            playback.streamer->pause();
        } else {
            playback.pausedBeforeStreamer = true;
        }
        speech.isTTSPaused = true;
        if (speech.prj) {
            speech.prj->setSpeaking(false);
            speech.prj->setPaused(true);
        }
        speech.speaking = false;
        platform::log("PAUSED!!!!");
        if (speech.prj && !speech.prj->isAvatarHidden()) {
            speech.prj->stopExpressions();
            speech.prj->playAU("happiness_1");
        }
        enable(speech.replaySpeech, true);
        hide(speech.pauseSpeech, true);
        hide(speech.playSpeech, false);
        setAudioSessionActive(false);
    } else {
        if (speech.prj) {
            speech.prj->setSpeaking(true);
            speech.prj->stopExpressions();
            speech.prj->recenter(true);
            speech.prj->setPaused(false);
        }
        // With no streamer yet, resuming only restores the flags; the sound starts when
        // startPlaying or startPlaying2Part creates one.
        if (playback.streamer) {
            if (playback.pausedBeforeStreamer)
                playback.streamer->start();
            else
                playback.streamer->resume();
        }
        setAudioSessionActive(true);
        speech.isTTSPaused = false;
        platform::log("RESUMED!!!!");
        speech.speaking = true;
        playback.pausedBeforeStreamer = false;
        enable(speech.replaySpeech, true);
        hide(speech.pauseSpeech, false);
        hide(speech.playSpeech, true);
    }
    syncVisemeTimer(*this);
}

void LumorandeViewController::showSpeechToolbar()
{
    // The avatar switch is hidden when the voice gender is "Male".
    hide(speech.toggleAvatar, lumorandeGlobals().voiceGender == "Male");
    if (auto toolbar = speech.speechToolbar) {
        platform::Animation::animate(kToolbarAnimation, [toolbar] {
            auto frame = toolbar->frame();
            // Slides the toolbar in to y 0; hideSpeechToolbar slides it back to -60.
            frame.origin.y = 0;
            toolbar->setFrame(frame);
        });
    }
    if (speech.generatingTTSAudio)
        speech.generatingTTSAudio->startAnimating();
    hide(speech.saySpeech, true);
    enable(speech.pauseSpeech, false);
    enable(speech.replaySpeech, false);
    hide(speech.playSpeech, true);
    hide(speech.pauseSpeech, false);
}

void LumorandeViewController::hideSpeechToolbar()
{
    // Cleared before the stop, so the reported end finishes the read instead of starting a second
    // part.
    speech.existSecondTTSPart = false;
    // Still observed: its end goes through the end-of-part handler.
    if (auto& streamer = playbackOf(speech).streamer)
        streamer->stop();
    if (speech.prj)
        speech.prj->enableAvatarIndicator(false);
    if (speech.ttsSession)
        speech.ttsSession->cancelTTS();
    speech.isTTSPaused = false;
    speech.speaking = false;
    if (speech.prj)
        speech.prj->setSpeaking(false);
    // While the application is finishing, the avatar is left alone and notDone keeps its value.
    if (!shell.isAppFinishing && speech.prj && !speech.prj->isAvatarHidden()) {
        speech.prj->stopExpressions();
        speech.prj->hideAvatar(true);
        shell.notDone = false;
    }
    syncVisemeTimer(*this);
    if (auto toolbar = speech.speechToolbar) {
        platform::Animation::animate(kToolbarAnimation, [toolbar] {
            auto frame = toolbar->frame();
            frame.origin.y = -60;
            toolbar->setFrame(frame);
        });
    }
}

// ---- Entries ----

void LumorandeViewController::readAloud(int paneNumber)
{
    PaneState* state = pane(paneNumber);
    // An unknown pane number does nothing.
    if (!state)
        return;
    // Pane 3 is marked translated, shows the toolbar, has its text flattened, and is read with
    // AVATAR_VOICE1_TRANS. Other panes pass no language.
    if (paneNumber == 3) {
        state->isTranslated = true;
        showSpeechToolbar();
    }
    // The text comes from the page's innerText; without a web view it is empty and only the notice
    // appears.
    std::string text = state->webView ? state->webView->stringByEvaluatingJavaScriptFromString("document.body.innerText") : std::string();
    if (paneNumber == 3)
        text = flattenHTML(text);
    // Four newlines, as well as an empty string, count as no text.
    if (text.empty() || text == "\n\n\n\n") {
        popupToastNotification_desc_displaytime(kTellAlertTitle, kNoTextNotice, kNotificationTime);
        return;
    }
    makeRemoteTTS_lang(text, paneNumber == 3 ? std::optional<std::string>(speech.AVATAR_VOICE1_TRANS) : std::nullopt);
}

void LumorandeViewController::readAloudScribel()
{
    // The application's own speech service answers without a network.
    if (!shell.isDeviceConnected && !SpeechPlatform::isLocal("speech.host")) {
        noNetworkAlert();
        return;
    }
    if (PaneState* pane3 = pane(3))
        pane3->isTranslated = false;
    showSpeechToolbar();
    auto textView = editor.scribelContentTextView;
    std::string text = textView ? textView->text() : std::string();
    // Reads from the cursor onward, measured in UTF-16 units. For example, "Hello world" with the
    // cursor at 6 reads "world". A cursor at or past the end leaves the whole text.
    if (textView && textView->isFirstResponder()) {
        const auto start = textView->selectedRange().location;
        const auto length = platform::text::utf16Length(text);
        if (start < length)
            text = platform::text::substring(text, { start, length - start });
        // The keyboard is dismissed everywhere except on a pad.
        if (!isPad())
            textView->resignFirstResponder();
    }
    makeRemoteTTS_lang(text, speech.TTSLang);
}

void LumorandeViewController::readAloudWebPage()
{
    // Pane 3 is cleaned first; the cleaned page is then read through readAloud3.
    readerWebsite(3, ReaderFollowUp::TranslateOrReadAloud);
}

void LumorandeViewController::talkContextMenu()
{
    showSpeechToolbar();
    makeRemoteTTS_lang(halo().selectedWebText(), speech.TTSLang);
}

void LumorandeViewController::readFirstLanguageContextMenu()
{
    if (halo().selectedWebText().empty())
        return;
    // These language names are passed as they stand; readSecondLanguageContextMenu differs only in
    // its language.
    makeRemoteTTS_lang(halo().selectedWebText(), std::string("EnglishUs"));
}

void LumorandeViewController::readSecondLanguageContextMenu()
{
    if (halo().selectedWebText().empty())
        return;
    makeRemoteTTS_lang(halo().selectedWebText(), std::string("EnglishGb"));
}

void LumorandeViewController::makeLocalTTSDelayed(const std::string& text)
{
    // Despite its name, this uses the remote path with no language.
    makeRemoteTTS_lang(text, std::nullopt);
}

// ---- Avatar switches and the viseme driver ----

void LumorandeViewController::showAvatar()
{
    if (!speech.prj)
        return;
    speech.prj->eyesLookAt_with_and("center", 0, 0);
    // The timer is stopped here and started again below, so a repeated show restarts the timer
    // instead of adding one.
    shell.notDone = false;
    syncVisemeTimer(*this);
    // The face moves its mouth only for a read under way: showing it while nothing plays
    // must not mark the next read as one to cancel.
    auto& playback = playbackOf(speech);
    const bool playing = playback.streamer && playback.streamer->isPlaying();
    // Speaking is set only when something plays or was already speaking, and never while paused.
    if (!speech.isTTSPaused && (playing || speech.speaking)) {
        speech.speaking = true;
        speech.prj->setSpeaking(true);
    }
    speech.prj->stopExpressions();
    // One timer serves the loop: a second show restarts it instead of adding another.
    shell.notDone = true;
    syncVisemeTimer(*this);
    speech.prj->showAvatar();
}

void LumorandeViewController::hideAvatar()
{
    enableReadAloudButtons();
    if (speech.prj)
        speech.prj->stopExpressions();
    // hideAvatar2 runs after kHideAvatarDelay on this controller.
    afterDelay(*this, kHideAvatarDelay, "hideAvatar2", [](LumorandeViewController& self) { self.hideAvatar2(); });
}

void LumorandeViewController::hideAvatar2()
{
    if (speech.prj)
        speech.prj->hideAvatar(true);
    shell.notDone = false;
    syncVisemeTimer(*this);
    enableReadAloudButtons();
}

void LumorandeViewController::hideAvatarAndStopTTS()
{
    enableReadAloudButtons();
    // While the application is finishing, only the read-aloud buttons are re-enabled.
    if (shell.isAppFinishing)
        return;
    if (speech.prj)
        speech.prj->stopExpressions();
    afterDelay(*this, kHideAvatarDelay, "hideAvatar2", [](LumorandeViewController& self) { self.hideAvatar2(); });
}

void LumorandeViewController::toggleAvatar()
{
    if (speech.prj && speech.prj->isAvatarHidden())
        showAvatar();
    else
        hideAvatar();
}

void LumorandeViewController::playAvatarRandomEmotion()
{
    // Emotions play only while isAvatarDragging reports true for browser.locationTap.
    if (!speech.prj || !speech.prj->isAvatarDragging(browser.locationTap))
        return;
    // The expression index cycles through 0 to 3 even while speaking; in that case it is just not
    // shown.
    speech.nexpression = (speech.nexpression + 1) % 4;
    if (speech.speaking)
        return;
    speech.prj->stopExpressions();
    speech.prj->eyesLookAt_with_and("center", 0, 0);
    switch (speech.nexpression) {
    case 0:
        speech.prj->playAU("happiness_1");
        break;
    case 1:
        speech.prj->playAU("happiness_2");
        break;
    default: {
        // Cases 2 and 3 use a random strength and duration from getRandomWith_and with these
        // bounds.
        const int strength = getRandomWith_and(50, 90);
        const int duration = getRandomWith_and(500, 1000);
        speech.prj->playAU2_with_and(speech.nexpression == 2 ? "smile_big_2" : "smile_big", strength, duration);
        break;
    }
    }
}

void LumorandeViewController::updateViseme()
{
    if (!speech.speaking || !speech.prj)
        return;
    auto& streamer = playbackOf(speech).streamer;
    // Polled on every viseme tick. With no streamer the level is 0, so no viseme is played.
    const double level = streamer ? streamer->getAudioLevel() : 0.0;
    if (auto step = visemeForLevel(level))
        speech.prj->PlayVisemes_with(step->viseme, step->strength);
}

bool LumorandeViewController::avatarDelegateImplements(MVMorphProjectDelegate::Message message) const
{
    using Message = MVMorphProjectDelegate::Message;
    // Only these three avatar messages are reported as handled by this controller.
    return message == Message::replayTTS || message == Message::pauseTTS || message == Message::hideAvatarAndStopTTS;
}
