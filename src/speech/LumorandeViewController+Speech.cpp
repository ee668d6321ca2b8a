// Read-aloud: the main screen's road from a text to speech. A text is split once, each
// part is cleaned, given the voice header and cut, and sent to the speech platform; the
// sound URL of each part comes back to ttsSession_conversionCompletedWithStatus_andText.
// An MP3 export takes the same road but downloads the first reply's sound into the
// documents folder, showing the export bar in place of the browser buttons until the
// download has ended. Everything here runs on the main thread.

#include "mainscreen/LumorandeViewController.h"

#include "speech/AudioStreamer.h"
#include "speech/DialogSession.h"
#include "speech/FastDialogSession.h"
#include "speech/LocalSpeechService.h"
#include "speech/MP3Frames.h"
#include "speech/ReadAloudText.h"
#include "speech/SpeechPlatform.h"
#include "speech/SpeechPlayback.h"
#include "speech/TTSSession.h"
#include "speech/VoiceTable.h"

#include "analytics/AnalyticsSession.h"
#include "http/NetHTTPRequest.h"
#include "httpui/NetProgressViewDelegate.h"

#include "platform/audio/AudioSession.h"
#include "platform/foundation/Assertions.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UUID.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

using platform::format;

namespace {

constexpr double kNotificationTime = 5.0;
constexpr const char* kNoTextNotice = "There's no text to convert. Please write some text before converting to speech";
constexpr const char* kLimitNotice = "Text to Speech limit exceeded: Your text has been cut to the first 30000 characters";

// The controller's side of the text-to-speech session's listener role; it holds the
// controller weakly, so a reply after the controller is gone does nothing.
class TTSListener : public TTSSessionListener {
public:
    explicit TTSListener(std::weak_ptr<LumorandeViewController> controller) : m_controller(std::move(controller)) { }
    void ttsSession_conversionCompletedWithStatus_andText(TTSSession& session, int status, const std::string& text) override
    {
        if (auto controller = m_controller.lock())
            controller->ttsSession_conversionCompletedWithStatus_andText(session, status, text);
    }

private:
    std::weak_ptr<LumorandeViewController> m_controller;
};

// The export bar takes the place of the browser buttons while an export runs; when it
// goes the creeping progress stops too.
void showExportBar(LumorandeViewController& controller, bool shown)
{
    auto& speech = controller.speech;
    if (!shown && speech.generatingProgressTimer)
        speech.generatingProgressTimer->stop();
    if (auto& buttons = controller.browser.browsersMainToolbar)
        buttons->setHidden(shown || controller.sketch().isPaintingMode());
    if (speech.downloadingToolbar)
        speech.downloadingToolbar->setHidden(!shown);
}

}

void LumorandeViewController::initSpeex()
{
    speech.ttsSession = TTSSession::create();
    speech.dialogSession = DialogSession::create();
    speech.ttsListener = std::make_shared<TTSListener>(sharedAs<LumorandeViewController>());
    speech.sessionsCreated = true;
    speech.audioFormat = 0;
}

std::string LumorandeViewController::currentTTSSpeed() const
{
    return VoiceTable::speedLabel(speech.TTSSpeed);
}

void LumorandeViewController::setTTSSpeedFromHaloKey(const std::string& haloKey)
{
    const auto* speed = VoiceTable::speedForHaloKey(haloKey);
    if (!speed)
        return;
    speech.TTSSpeed = std::string(speed->value);
    popupToastNotification_desc_displaytime(
        kTellAlertTitle, format("Voice speed changed to %@", std::string(speed->label)), kNotificationTime);
}

void LumorandeViewController::audioSessionInterruptionListener(bool beginning)
{
    platform::log(beginning ? "Interrumpido" : "Fin Interrupcion");
}

void LumorandeViewController::makeRemoteTTS_lang(const std::string& text, const std::optional<std::string>& language)
{
    platform::Application::shared().setIdleTimerDisabled(true);
    if (text.empty()) {
        enableReadAloudButtons();
        popupToastNotification_desc_displaytime(kTellAlertTitle, kNoTextNotice, kNotificationTime);
        return;
    }
    auto& globals = lumorandeGlobals();
    AnalyticsSession::sharedAnalyticsSession().tagEvent_attributes("MAKE_NEW_TTS_EVENT",
        platform::Dictionary { { "TTSLang", platform::Value(speech.TTSLang) }, { "Voice", platform::Value(globals.voiceName) },
            { "Speed", platform::Value(speech.TTSSpeed) }, { "Gender", platform::Value(globals.voiceGender) } });

    if (speech.isTTSPaused || speech.speaking) {
        // A read is under way: it stops and its request is cancelled; its reply then
        // arrives as a cancel.
        if (speech.prj)
            speech.prj->stopExpressions();
        speech.isCancelled = true;
        speech.existSecondTTSPart = false;
        // Still observed: its end reaches visemeTimerStop, which sees isCancelled.
        if (speech.playback && speech.playback->streamer)
            speech.playback->streamer->stop();
        if (speech.ttsSession)
            speech.ttsSession->cancelTTS();
        if (speech.prj) {
            speech.prj->setSpeaking(false);
            speech.prj->setPaused(false);
        }
        speech.speaking = false;
        speech.isSpeaking = false;
        speech.isTTSPaused = false;
    }
    speech.nTTSpart = 0;
    speech.existSecondTTSPart = false;
    speech.isReplayingTTS = false;
    speech.speaking = true;
    speech.secondPartTTSText.clear();
    // A second part's sound left from an earlier read must not play after this one.
    speech.urlSecondTTSPart.reset();
    splitTTSText_lang(text, language);
}

void LumorandeViewController::splitTTSText_lang(const std::string& text, const std::optional<std::string>& language)
{
    // Only the length: the text itself is the user's and is not logged.
    platform::log(format("Text to read: %d characters", static_cast<long long>(platform::text::utf16Length(text))));
    speech.pagesInTTSQueue = 0;
    ReadAloudText::Split split = ReadAloudText::split(text);
    speech.secondPartTTSText = std::move(split.secondPart);
    makeRemoteTTSSplitted_lang(split.firstPart, language);
}

void LumorandeViewController::makeRemoteTTSSplitted_lang(const std::string& part, const std::optional<std::string>&)
{
    if (part.empty()) {
        enableReadAloudButtons();
        popupToastNotification_desc_displaytime(kTellAlertTitle, kNoTextNotice, kNotificationTime);
        return;
    }
    if (speech.nTTSpart == 0) {
        if (speech.prj)
            speech.prj->recenter(true);
        if (speech.prj) {
            speech.prj->enableAvatarIndicator(false);
            speech.prj->recenter(true);
        }
        speech.speaking = true;
        speech.isTTSPaused = false;
    }
    // Pane 3's translated page is read in the translation's language; before any
    // translation language has been chosen it is read in the reading language, not in none.
    const PaneState* pane3 = pane(3);
    const bool translated = pane3 && pane3->isTranslated && !speech.TTSLang_TRANS.empty();
    const auto& globals = lumorandeGlobals();
    ReadAloudText::Message message = ReadAloudText::message(part, speech.TTSLang, translated ? speech.TTSLang_TRANS : speech.TTSLang,
        translated ? speech.AVATAR_VOICE1_TRANS : globals.voiceName, speech.TTSSpeed);
    if (message.wasCut)
        popupToastNotification_desc_displaytime(kTellAlertTitle, kLimitNotice, kNotificationTime);
    dialogSession_completedWithCode_reply(speech.dialogSession.get(), 0, message.text);
    if (auto status = platform::audio::AudioSession::shared().setActive(true); status != 0)
        platform::log(format("audio session error: %d", static_cast<long long>(status)));
}

void LumorandeViewController::dialogSession_completedWithCode_reply(DialogSession*, int code, const std::optional<std::string>& text)
{
    if (!speech.ttsSession)
        return;
    if (speech.isGeneratingMP3 && code == 0) {
        speech.ttsSession->startConvertingText_format_delegate(text.value_or(std::string()), speech.audioFormat, speech.ttsListener);
        return;
    }
    if (code != 0 || !text || text->empty())
        return;
    if (speech.prj) {
        speech.prj->recenter(true);
        if (!speech.existSecondTTSPart)
            speech.prj->enableAvatarIndicator(true);
    }
    speech.ttsSession->startConvertingText_format_delegate(*text, speech.audioFormat, speech.ttsListener);
}

void LumorandeViewController::ttsSession_conversionCompletedWithStatus_andText(TTSSession&, int status, const std::string& text)
{
    if (status != 0) {
        if (speech.prj)
            speech.prj->enableAvatarIndicator(false);
        conversionFailed(status == -1 ? std::nullopt : std::optional<std::string>(text));
        return;
    }
    // The reply is outside input: only a sound on the platform's own host is used.
    auto url = SpeechPlatform::acceptedSoundURL(text);
    if (!url) {
        platform::log("The speech platform named a sound that is not on its own host; it is not used.");
        if (speech.prj)
            speech.prj->enableAvatarIndicator(false);
        conversionFailed(std::string("the speech platform named a sound elsewhere"));
        return;
    }
    if (speech.isGeneratingMP3) {
        speech.isGeneratingMP3 = false;
        downloadMP3FiletoDocuments(*url);
        return;
    }
    if (speech.existSecondTTSPart && speech.nTTSpart >= 1) {
        if (speech.prj)
            speech.prj->enableAvatarIndicator(false);
        speech.urlSecondTTSPart = url;
        secondPartArrived();
        return;
    }
    speech.nTTSpart += 1;
    if (speech.prj) {
        speech.prj->enableAvatarIndicator(false);
        speech.prj->recenter(true);
        speech.prj->setSpeaking(true);
    }
    speech.speaking = true;
    speech.existSecondTTSPart = false;
    speech.urlFirstTTSPart = url;
    playFirstPart(*url);
}

void LumorandeViewController::conversionFailed(const std::optional<std::string>& reason)
{
    // Whatever the conversion was for ends here, so nothing is left spinning, marked as
    // speaking or waiting to be downloaded. A cancel says nothing more: whoever cancelled
    // has set the state already.
    if (speech.isGeneratingMP3) {
        speech.isGeneratingMP3 = false;
        showExportBar(*this, false);
        popupToastNotification_desc_displaytime(kTellAlertTitle, "Speech Audio Export processs cancelled", kNotificationTime);
        return;
    }
    if (speech.existSecondTTSPart && speech.nTTSpart >= 1) {
        // The second part: the first one plays on, and the read ends with it (or now, when
        // it already ended while waiting for this part).
        speech.existSecondTTSPart = false;
        const bool firstPartOver = speech.nTTSpart >= 2 && !(speech.playback && speech.playback->streamer);
        if (firstPartOver && speech.speaking)
            finishReadAloud();
    } else if (reason) {
        endReadAloudWithoutSound();
    }
    if (reason)
        popupToastNotification_desc_displaytime(kTellAlertTitle, format("Text to Speech failed: %@", *reason), kNotificationTime);
}

// ---- MP3 export ----

void LumorandeViewController::exportMP3file(bool emailAfterwards)
{
    if (speech.stopDownloadingMP3)
        speech.stopDownloadingMP3->setHidden(true);
    const std::string documentText = editor.scribelContentTextView ? editor.scribelContentTextView->text() : std::string();
    if (documentText.empty()) {
        enableReadAloudButtons();
        popupToastNotification_desc_displaytime(kTellAlertTitle, kNoTextNotice, kNotificationTime);
        return;
    }
    if (speech.prj && !speech.prj->isAvatarHidden())
        speech.prj->hideAvatar(true);
    if (speech.downloadingProgressIndicator)
        speech.downloadingProgressIndicator->setProgress(0.0f);
    if (!speech.generatingProgressTimer)
        speech.generatingProgressTimer = std::make_shared<platform::Timer>();
    std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
    speech.generatingProgressTimer->start(0.5, platform::RunLoop::Repeats::Yes, [weak] {
        if (auto self = weak.lock())
            self->increaseDownloadingProgress();
    });
    showExportBar(*this, true);
    speech.isGeneratingMP3 = true;
    speech.sendMP3ViaEmail = emailAfterwards;
    ReadAloudText::Message message
        = ReadAloudText::message(documentText, speech.TTSLang, speech.TTSLang, lumorandeGlobals().voiceName, speech.TTSSpeed);
    if (message.wasCut)
        popupToastNotification_desc_displaytime(kTellAlertTitle, kLimitNotice, kNotificationTime);
    dialogSession_completedWithCode_reply(speech.dialogSession.get(), 0, message.text);
}

void LumorandeViewController::increaseDownloadingProgress()
{
    if (auto& bar = speech.downloadingProgressIndicator)
        bar->setProgress(bar->progress() + 0.005f);
}

void LumorandeViewController::downloadMP3FiletoDocuments(const platform::net::URL& url)
{
    if (speech.generatingProgressTimer)
        speech.generatingProgressTimer->stop();
    if (speech.stopDownloadingMP3)
        speech.stopDownloadingMP3->setHidden(false);
    // The title names the file: a separator in it must not make a path into another
    // folder, and the result is kept inside the documents folder.
    std::string title = editor.scribelTitle ? editor.scribelTitle->text() : std::string();
    for (char& c : title) {
        if (c == '/' || c == '\\')
            c = '-';
    }
    auto destination = platform::Folders::guardedPath(platform::Folders::documents(), title + ".mp3");
    if (!destination || title.empty()) {
        showExportBar(*this, false);
        popupToastNotification_desc_displaytime(kTellAlertTitle, "Speech Audio Export processs cancelled", kNotificationTime);
        return;
    }
    speech.mp3DestinationPath = *destination;
    speech.mp3DownloadPath = platform::Folders::temporary() + "/" + platform::makeUUIDString() + ".mp3";
    auto request = NetHTTPRequest::requestWithURL(url);
    if (auto secret = LocalSpeechService::secretFieldFor(url))
        request->addRequestHeader_value(secret->first, secret->second);
    request->setDelegate(std::weak_ptr<NetHTTPRequestDelegate>(sharedAs<LumorandeViewController>()));
    request->setShowAccurateProgress(true);
    if (speech.downloadingProgressIndicator) {
        speech.downloadMP3Progress = std::make_shared<NetProgressViewDelegate>(speech.downloadingProgressIndicator);
        request->setDownloadProgressDelegate(speech.downloadMP3Progress);
    }
    request->setDownloadDestinationPath(speech.mp3DownloadPath);
    speech.downloadMP3Request = request;
    request->startAsynchronous();
    if (editor.scribelReadAloudButton)
        editor.scribelReadAloudButton->setEnabled(true);
}

bool LumorandeViewController::respondsToSelector(std::string_view selector) const
{
    return selector == NetSelector::requestFinished || selector == NetSelector::requestFailed;
}

namespace {

// Moves a downloaded export over the titled file, when it is a sound: an error page, an
// empty answer or anything else that is not MP3 leaves the old file as it was.
bool keepExportedSound(const NetHTTPRequest& request, const std::string& downloaded, const std::string& destination)
{
    const int status = request.responseStatusCode();
    if (status < 200 || status > 299) {
        platform::log(format("The speech platform answered the sound with HTTP %d; nothing was exported.", static_cast<long long>(status)));
        return false;
    }
    auto bytes = platform::FileManager::readData(downloaded);
    if (!bytes.ok()
        || !holdsMP3Frames(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.value().data()), bytes.value().size()))) {
        platform::log("The speech platform's sound is not MP3; nothing was exported.");
        return false;
    }
    if (auto written = platform::FileManager::writeData(destination, bytes.value()); !written.ok()) {
        platform::log(format("Unable to write the exported sound: %@", written.error().localizedDescription()));
        return false;
    }
    return true;
}

}

void LumorandeViewController::requestFinished(NetHTTPRequest& request)
{
    VERIFY_MAIN_THREAD();
    speech.downloadMP3Request.reset();
    speech.isGeneratingMP3 = false;
    showExportBar(*this, false);
    const bool kept = keepExportedSound(request, speech.mp3DownloadPath, speech.mp3DestinationPath);
    (void)platform::FileManager::removeItem(speech.mp3DownloadPath);
    if (!kept) {
        popupToastNotification_desc_displaytime(kTellAlertTitle, "Speech Audio Export processs cancelled", kNotificationTime);
        return;
    }
    if (speech.sendMP3ViaEmail) {
        emailMP3();
        return;
    }
    // Names the file that was written: there is no device folder here to point at.
    popupToastNotification_desc_displaytime(
        kTellAlertTitle, format("Audio file exported succesfully to %@", speech.mp3DestinationPath), kNotificationTime);
}

void LumorandeViewController::requestFailed(NetHTTPRequest&)
{
    VERIFY_MAIN_THREAD();
    speech.downloadMP3Request.reset();
    (void)platform::FileManager::removeItem(speech.mp3DownloadPath);
    popupToastNotification_desc_displaytime(kTellAlertTitle, "Speech Audio Export processs cancelled", kNotificationTime);
    speech.isGeneratingMP3 = false;
    showExportBar(*this, false);
}

void LumorandeViewController::cancelDownloadingMP3()
{
    showExportBar(*this, false);
    if (auto request = speech.downloadMP3Request) {
        speech.isGeneratingMP3 = false;
        // Its failure callback reports the cancel.
        request->cancel();
        return;
    }
    // Still being converted: the conversion stops, so its sound is neither downloaded
    // nor played as a read.
    if (speech.isGeneratingMP3 && speech.ttsSession && speech.ttsSession->isInProgress())
        speech.ttsSession->cancelTTS();
    speech.isGeneratingMP3 = false;
}

void LumorandeViewController::emailMP3()
{
    auto& textView = editor.scribelContentTextView;
    if (textView) {
        textView->resignFirstResponder();
        if (!textView->text().empty()) {
            platform::RunLoop::main()->cancelPrevious(this, "saveScribel", platform::Value());
            saveScribel();
            platform::MenuController::shared().setMenuVisible(false, false);
        }
    }
    if (!platform::MailComposeViewController::canSendMail())
        return;
    // The file that the export wrote: the title with its separators made safe.
    const std::string title = editor.scribelTitle ? editor.scribelTitle->text() : std::string();
    const std::string fileName = speech.mp3DestinationPath.substr(speech.mp3DestinationPath.find_last_of('/') + 1);
    auto composer = std::make_shared<platform::MailComposeViewController>();
    composer->setMailComposeDelegate(std::weak_ptr<platform::MailComposeDelegate>(sharedAs<LumorandeViewController>()));
    composer->setSubject(format("Tellora Audio File: %@", title));
    composer->setMessageBody(format(" <br/><br/> %@", "Sent from Tellora App"), true);
    if (auto bytes = platform::FileManager::readData(speech.mp3DestinationPath); bytes.ok())
        composer->addAttachmentData(bytes.value(), "application/mp3", fileName);
    else
        platform::log("Could not attach the exported sound: " + bytes.error().localizedDescription());
    // Set only while a composer is really up: its finish clears it again.
    sharing().presentMail(composer);
}
