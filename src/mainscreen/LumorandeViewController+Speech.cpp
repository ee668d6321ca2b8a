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
// The controller's side of read-aloud: what ReadAloud asks of the rest of the screen
// (ReadAloudRoles.h). Its operations are its own; callers ask readAloudFeature().
// ======================================================================================

void LumorandeViewController::audioSessionInterruptionListener(bool beginning)
{
    platform::log(beginning ? "Interrumpido" : "Fin Interrupcion");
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

// The screen as read-aloud sees it (the device and the notices are the screen's own;
// read-aloud is made before the web panes). The controller owns the feature and this
// host, so the reference never outlives the controller.
class ReadAloudScreen final : public ReadAloudAllRoles {
public:
    explicit ReadAloudScreen(LumorandeViewController& controller) : m_c(controller) { }

    // Pressing either read-aloud button disabled the page's until a reading ends.
    void enableReadAloudButtons() override
    {
        enableDocumentReadAloudButton();
        if (m_c.webPanes().views().readAloudButton)
            m_c.webPanes().views().readAloudButton->setEnabled(true);
    }
    void enableDocumentReadAloudButton() override
    {
        if (m_c.documentEditor().readAloudButton())
            m_c.documentEditor().readAloudButton()->setEnabled(true);
    }
    bool isPane3Translated() const override { return m_c.pageTranslator().isTranslated(3); }
    void setPane3Translated(bool translated) override { m_c.pageTranslator().setTranslated(3, translated); }
    void askPaneBodyText(int number, std::function<void(const std::string&)> then) override
    {
        PaneState* state = m_c.webPanes().pane(number);
        if (!state)
            return;
        if (!state->views().webView) {
            then({});
            return;
        }
        browser::evaluateLater(*state, std::weak_ptr<LumorandeViewController>(m_c.sharedAs<LumorandeViewController>()),
            "document.body.innerText", std::move(then));
    }
    std::shared_ptr<platform::TextView> documentTextView() override { return m_c.documentEditor().textView(); }
    std::string scribelTitleText() const override { return m_c.documentEditor().title(); }
    void saveDocumentNow() override
    {
        platform::RunLoop::main()->cancelPrevious(&m_c, "saveScribel", platform::Value());
        m_c.documentEditor().saveScribel();
        platform::MenuController::shared().setMenuVisible(false, false);
    }
    void presentMailComposer(const std::shared_ptr<platform::MailComposeViewController>& composer) override
    {
        m_c.sharing().presentMail(composer);
    }
    std::string selectedWebText() const override { return m_c.halo().selectedWebText(); }
    void showBrowserToolbar(bool shown) override
    {
        if (auto& buttons = m_c.webPanes().views().browsersMainToolbar)
            buttons->setHidden(!shown || m_c.sketch().isPaintingMode());
    }
    bool notDone() const override { return m_c.sessionLifeCycle().notDone(); }
    void setNotDone(bool notDone) override { m_c.sessionLifeCycle().setNotDone(notDone); }
    bool isAppFinishing() const override { return m_c.sessionLifeCycle().isAppFinishing(); }
    void takeVoice(const VoiceTable::VoiceRow& voice) override
    {
        m_c.pageTranslator().setFirstTranslationLanguage(std::string(voice.translationCode));
        m_c.lookUps().setDictionarySiteURL(std::string(voice.sites.dictionary));
        m_c.lookUps().setEncyclopediaSiteURL(std::string(voice.sites.encyclopedia));
        m_c.lookUps().setSearchEngineSiteURL(std::string(voice.sites.search));
    }
    std::string translationLanguage() const override { return m_c.pageTranslator().firstTranslationLanguage(); }
    bool presentVoiceList(const std::shared_ptr<PVPopoverContentViewController>& list, platform::Rect anchor) override
    {
        m_c.curtains().showCortain();
        dismissShownPopover(m_c.popovers().takeShown());
        auto popover = PVPopoverController::initWithContentViewController(list);
        popover->setDelegate(std::static_pointer_cast<PVPopoverControllerDelegate>(m_c.sharedAs<LumorandeViewController>()));
        popover->setContainerViewProperties(m_c.improvedContainerViewProperties());
        m_c.popovers().setPopoverController(popover);
        popover->presentPopoverFromRect_inView_permittedArrowDirections_animated(anchor, m_c.view(), PVPopoverArrowDirectionUp, true);
        if (!popover->view()) {
            // Nothing to choose from (no window to show it in): the curtain must not stay.
            m_c.popovers().takeShown();
            m_c.curtains().hideCortain();
            return false;
        }
        return true;
    }
    void dismissVoiceList() override
    {
        dismissShownPopover(m_c.popovers().takeShown());
        m_c.curtains().hideCortain();
    }
    void stopSpokenReply() override { m_c.pushToTalk().stopReply(); }

private:
    LumorandeViewController& m_c;
};

}

std::shared_ptr<ReadAloud> LumorandeViewController::makeReadAloud()
{
    auto screen = std::make_unique<ReadAloudScreen>(*this);
    auto feature = ReadAloud::create(screen->roles(device(), notices()));
    m_readAloudHost = std::move(screen);
    return feature;
}

// ======================================================================================
// Push-to-talk (speech/PushToTalk): the feature takes its own events and button actions;
// the screen answers what it asks of reading aloud, the avatar and pop-ups.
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
    void speakDialogReply(DialogSession*, const std::string& reply) override
    {
        // Never into a running MP3 export, which speaks through the same session.
        if (!m_controller.readAloudFeature().isGeneratingMP3())
            m_controller.readAloudFeature().dialogSession_completedWithCode_reply(0, reply);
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
