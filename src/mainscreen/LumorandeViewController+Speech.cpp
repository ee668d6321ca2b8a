// The controller's side of speech: read-aloud and the avatar (ReadAloud) and push-to-talk
// (PushToTalk). The main screen's operations forward to them, and the screen answers what
// they ask of it.

#include "mainscreen/LumorandeViewController.h"

#include "browser/PageTranslator.h"
#include "browser/PaneControls.h"
#include "mainscreen/LumorandeAppDelegate.h"
#include "speech/DialogSession.h"
#include "speech/PushToTalk.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"

// ======================================================================================
// The controller's side of read-aloud: the operations of the main screen that ReadAloud
// carries out, and what ReadAloud asks of the rest of the screen (ReadAloudHost).
// ======================================================================================

namespace {

constexpr double kReadAloudNoticeTime = 5.0;

}

// ---- Operations ----

void LumorandeViewController::initSpeex()
{
    m_readAloud->initSpeex();
}

std::string LumorandeViewController::currentTTSSpeed() const
{
    return m_readAloud->currentTTSSpeed();
}

void LumorandeViewController::audioSessionInterruptionListener(bool beginning)
{
    platform::log(beginning ? "Interrumpido" : "Fin Interrupcion");
}

void LumorandeViewController::makeRemoteTTS_lang(const std::string& text, const std::optional<std::string>& language)
{
    m_readAloud->makeRemoteTTS_lang(text, language);
}

void LumorandeViewController::splitTTSText_lang(const std::string& text, const std::optional<std::string>& language)
{
    m_readAloud->splitTTSText_lang(text, language);
}

void LumorandeViewController::makeRemoteTTSSplitted_lang(const std::string& part, const std::optional<std::string>& language)
{
    m_readAloud->makeRemoteTTSSplitted_lang(part, language);
}

void LumorandeViewController::dialogSession_completedWithCode_reply(DialogSession*, int code, const std::optional<std::string>& text)
{
    m_readAloud->dialogSession_completedWithCode_reply(code, text);
}

void LumorandeViewController::ttsSession_conversionCompletedWithStatus_andText(TTSSession& session, int status, const std::string& text)
{
    m_readAloud->ttsSession_conversionCompletedWithStatus_andText(session, status, text);
}

void LumorandeViewController::setTTSSpeedFromHaloKey(const std::string& haloKey)
{
    m_readAloud->setTTSSpeedFromHaloKey(haloKey);
}
void LumorandeViewController::showActionSheetVoice()
{
    m_readAloud->showActionSheetVoice();
}
void LumorandeViewController::exportMP3file(bool emailAfterwards)
{
    m_readAloud->exportMP3file(emailAfterwards);
}
void LumorandeViewController::downloadMP3FiletoDocuments(const platform::net::URL& url)
{
    m_readAloud->downloadMP3FiletoDocuments(url);
}
void LumorandeViewController::cancelDownloadingMP3()
{
    m_readAloud->cancelDownloadingMP3();
}
void LumorandeViewController::increaseDownloadingProgress()
{
    m_readAloud->increaseDownloadingProgress();
}
void LumorandeViewController::emailMP3()
{
    m_readAloud->emailMP3();
}
void LumorandeViewController::finishReadAloud()
{
    m_readAloud->finishReadAloud();
}
void LumorandeViewController::startPlaying()
{
    m_readAloud->startPlaying();
}
void LumorandeViewController::visemeTimerStop()
{
    m_readAloud->visemeTimerStop();
}
void LumorandeViewController::startPlaying2Part()
{
    m_readAloud->startPlaying2Part();
}
void LumorandeViewController::replayTTS()
{
    m_readAloud->replayTTS();
}
void LumorandeViewController::stopTTS()
{
    m_readAloud->stopTTS();
}
void LumorandeViewController::pauseTTS()
{
    m_readAloud->pauseTTS();
}
void LumorandeViewController::showSpeechToolbar()
{
    m_readAloud->showSpeechToolbar();
}
void LumorandeViewController::hideSpeechToolbar()
{
    m_readAloud->hideSpeechToolbar();
}
void LumorandeViewController::readAloud(int paneNumber)
{
    m_readAloud->readAloud(paneNumber);
}
void LumorandeViewController::readAloudScribel()
{
    m_readAloud->readAloudScribel();
}
void LumorandeViewController::talkContextMenu()
{
    m_readAloud->talkContextMenu();
}
void LumorandeViewController::readFirstLanguageContextMenu()
{
    m_readAloud->readFirstLanguageContextMenu();
}
void LumorandeViewController::readSecondLanguageContextMenu()
{
    m_readAloud->readSecondLanguageContextMenu();
}
void LumorandeViewController::makeLocalTTSDelayed(const std::string& text)
{
    m_readAloud->makeRemoteTTS_lang(text, std::nullopt);
}
void LumorandeViewController::showAvatar()
{
    m_readAloud->showAvatar();
}
void LumorandeViewController::hideAvatar()
{
    m_readAloud->hideAvatar();
}
void LumorandeViewController::hideAvatar2()
{
    m_readAloud->hideAvatar2();
}
void LumorandeViewController::hideAvatarAndStopTTS()
{
    m_readAloud->hideAvatarAndStopTTS();
}
void LumorandeViewController::toggleAvatar()
{
    m_readAloud->toggleAvatar();
}
void LumorandeViewController::playAvatarRandomEmotion()
{
    m_readAloud->playAvatarRandomEmotion(pageGestures().locationTap());
}
void LumorandeViewController::updateViseme()
{
    m_readAloud->updateViseme();
}

void LumorandeViewController::readAloudWebPage()
{
    // Pane 3 is cleaned first; the cleaned page is then read through readAloud3.
    readingList().readerWebsite(3, ReadingList::ReaderFollowUp::TranslateOrReadAloud);
}

// ---- ReadAloudHost ----

void LumorandeViewController::tellUser(const std::string& text)
{
    popupToastNotification_desc_displaytime(kTellAlertTitle, text, kReadAloudNoticeTime);
}

void LumorandeViewController::enableReadAloudButtons()
{
    if (documentEditor().readAloudButton())
        documentEditor().readAloudButton()->setEnabled(true);
    if (webPanes().views().readAloudButton)
        webPanes().views().readAloudButton->setEnabled(true);
}

void LumorandeViewController::enableDocumentReadAloudButton()
{
    if (documentEditor().readAloudButton())
        documentEditor().readAloudButton()->setEnabled(true);
}

bool LumorandeViewController::isPane3Translated() const
{
    return m_pageTranslator && m_pageTranslator->isTranslated(3);
}

void LumorandeViewController::setPane3Translated(bool translated)
{
    pageTranslator().setTranslated(3, translated);
}

void LumorandeViewController::askPaneBodyText(int number, std::function<void(const std::string&)> then)
{
    PaneState* state = pane(number);
    if (!state)
        return;
    if (!state->webView) {
        then({});
        return;
    }
    browser::evaluateLater(
        *state, std::weak_ptr<LumorandeViewController>(sharedAs<LumorandeViewController>()), "document.body.innerText", std::move(then));
}

std::shared_ptr<platform::TextView> LumorandeViewController::documentTextView()
{
    return documentEditor().textView();
}

std::string LumorandeViewController::scribelTitleText() const
{
    return documentEditor().title();
}

void LumorandeViewController::saveDocumentNow()
{
    platform::RunLoop::main()->cancelPrevious(this, "saveScribel", platform::Value());
    documentEditor().saveScribel();
    platform::MenuController::shared().setMenuVisible(false, false);
}

void LumorandeViewController::presentMailComposer(const std::shared_ptr<platform::MailComposeViewController>& composer)
{
    composer->setMailComposeDelegate(std::weak_ptr<platform::MailComposeDelegate>(sharedAs<LumorandeViewController>()));
    sharing().presentMail(composer);
}

bool LumorandeViewController::isDeviceConnected() const
{
    return networkMonitor().isConnected();
}

void LumorandeViewController::tellNotConnected()
{
    noNetworkAlert();
}

std::string LumorandeViewController::selectedWebText() const
{
    return halo().selectedWebText();
}

void LumorandeViewController::showBrowserToolbar(bool shown)
{
    if (auto& buttons = webPanes().views().browsersMainToolbar)
        buttons->setHidden(!shown || sketch().isPaintingMode());
}

bool LumorandeViewController::notDone() const
{
    return sessionLifeCycle().notDone();
}

void LumorandeViewController::setNotDone(bool notDone)
{
    sessionLifeCycle().setNotDone(notDone);
}

bool LumorandeViewController::isAppFinishing() const
{
    return sessionLifeCycle().isAppFinishing();
}

ReadAloudHost::VoiceSettings LumorandeViewController::voiceSettings() const
{
    const auto& globals = lumorandeGlobals();
    return { globals.voiceName, globals.voiceGender, globals.firstTranslationLanguage };
}

void LumorandeViewController::takeVoice(const VoiceTable::VoiceRow& voice)
{
    auto& globals = lumorandeGlobals();
    globals.voiceName = std::string(voice.voice);
    globals.firstTranslationLanguage = std::string(voice.translationCode);
    globals.voiceGender = std::string(voice.gender);
    globals.dictionarySiteURL = std::string(voice.sites.dictionary);
    globals.encyclopediaSiteURL = std::string(voice.sites.encyclopedia);
    globals.searchEngineSiteURL = std::string(voice.sites.search);
}

namespace {

// Dismisses the shown popover; it is kept until its fade has ended.
void dismissShownPopover(std::shared_ptr<PVPopoverController> shown)
{
    if (!shown)
        return;
    shown->dismissPopoverAnimated(true);
    platform::Animation::afterDuration(PVPopoverController::kFadeDuration, [shown] {});
}

}

bool LumorandeViewController::presentVoiceList(const std::shared_ptr<PVPopoverContentViewController>& list, platform::Rect anchor)
{
    showCortain();
    dismissShownPopover(popovers().takeShown());
    auto popover = PVPopoverController::initWithContentViewController(list);
    popover->setDelegate(std::static_pointer_cast<PVPopoverControllerDelegate>(sharedAs<LumorandeViewController>()));
    popover->setContainerViewProperties(improvedContainerViewProperties());
    popovers().setPopoverController(popover);
    popover->presentPopoverFromRect_inView_permittedArrowDirections_animated(anchor, view(), PVPopoverArrowDirectionUp, true);
    if (!popover->view()) {
        // Nothing to choose from (no window to show it in): the curtain must not stay.
        popovers().takeShown();
        hideCortain();
        return false;
    }
    return true;
}

void LumorandeViewController::dismissVoiceList()
{
    dismissShownPopover(popovers().takeShown());
    hideCortain();
}

void LumorandeViewController::stopSpokenReply()
{
    pushToTalk().stopReply();
}

// ======================================================================================
// Push-to-talk (speech/PushToTalk): the controller's operations forward to the feature,
// and the screen answers what the feature asks of reading aloud, the avatar and pop-ups.
// ======================================================================================

namespace {

constexpr double kPushToTalkNoticeTime = 5.0;

// The screen as push-to-talk sees it. The controller owns the feature that owns this, so
// the reference never outlives the controller.
class PushToTalkScreen final : public PushToTalkHost {
public:
    explicit PushToTalkScreen(LumorandeViewController& controller) : m_controller(controller) { }

    std::shared_ptr<platform::View> screenView() override { return m_controller.view(); }
    MVMorphProject* avatar() override { return m_controller.readAloudFeature().prj().get(); }
    bool isSpeaking() const override { return m_controller.readAloudFeature().isSpeaking(); }
    void setSpeaking(bool speaking) override { m_controller.readAloudFeature().markSpeaking(speaking); }
    bool isConvertingTextToSpeech() const override { return m_controller.readAloudFeature().isConvertingText(); }
    int audioFormat() const override { return m_controller.readAloudFeature().audioFormat(); }
    void speakDialogReply(DialogSession* sender, const std::string& reply) override
    {
        // Never into a running MP3 export, which speaks through the same session.
        if (!m_controller.readAloudFeature().isGeneratingMP3())
            m_controller.dialogSession_completedWithCode_reply(sender, 0, reply);
    }
    void showNotice(const std::string& text) override
    {
        m_controller.popupToastNotification_desc_displaytime(LumorandeViewController::kTellAlertTitle, text, kPushToTalkNoticeTime);
    }
    bool setAudioSessionCategory(std::uint32_t category) override { return LumorandeAppDelegate::setAudioSessionCategory(category); }

private:
    LumorandeViewController& m_controller;
};

}

PushToTalk& LumorandeViewController::pushToTalk()
{
    if (!m_pushToTalk)
        m_pushToTalk = std::make_shared<PushToTalk>(std::make_unique<PushToTalkScreen>(*this));
    return *m_pushToTalk;
}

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

void LumorandeViewController::fastDialogSession_completedWithCode_text_audioData(
    int code, const std::optional<std::string>& text, const platform::Data& audioData)
{
    pushToTalk().fastDialogSession_completedWithCode_text_audioData(code, text, audioData);
}

void LumorandeViewController::pushToTalkDialogCompletedWithCode_reply(
    DialogSession* sender, int code, const std::optional<std::string>& reply)
{
    pushToTalk().pushToTalkDialogCompletedWithCode_reply(sender, code, reply);
}

void LumorandeViewController::addBargraphToView(platform::View& view)
{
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
    pushToTalk().vemiAlarmFired(alarm);
}

void LumorandeViewController::vemiReplyPosted(const std::string& reply)
{
    pushToTalk().vemiReplyPosted(reply);
}
