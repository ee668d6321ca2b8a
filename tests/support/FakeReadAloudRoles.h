#pragma once

// FakeReadAloudRoles: the screen around read-aloud, as small as the feature needs it, playing
// every role and the window. The panes are texts by number, answered on a later turn as a
// page would; the document is a text view with a title. It records the notices, the buttons
// given back, the export bar's turns, the voices taken and the lists shown, and keeps the
// flags the feature sets.

#include "speech/ReadAloud.h"

#include "platform/foundation/RunLoop.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/ui/TextView.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class FakeReadAloudRoles final : public ReadAloudAllRoles, public ScreenDevice, public ScreenNotices {
public:
    FakeReadAloudRoles() { document->setText(""); }

    ReadAloudRoles roles() { return ReadAloudRoles::playedBy(*this); }

    void notify(const std::string&, const std::string& text, double) override { notices.push_back(text); }
    bool isPad() const override { return true; }
    bool isLandscape() const override { return false; }
    void enableReadAloudButtons() override { ++buttonsGivenBack; }
    void enableDocumentReadAloudButton() override { ++documentButtonGivenBack; }
    bool isPane3Translated() const override { return pane3Translated; }
    void setPane3Translated(bool translated) override { pane3Translated = translated; }
    void askPaneBodyText(int pane, std::function<void(const std::string&)> then) override
    {
        auto page = pageTexts.find(pane);
        if (page == pageTexts.end())
            return;
        platform::RunLoop::main()->post([then = std::move(then), text = page->second] { then(text); });
    }
    std::shared_ptr<platform::TextView> documentTextView() override { return document; }
    std::string scribelTitleText() const override { return title; }
    void saveDocumentNow() override { ++saves; }
    void presentMailComposer(const std::shared_ptr<platform::MailComposeViewController>& composer) override { mails.push_back(composer); }
    bool isDeviceConnected() const override { return connected; }
    void noNetworkAlert() override { notices.emplace_back("not connected"); }
    std::string selectedWebText() const override { return selection; }
    void showBrowserToolbar(bool shown) override { browserToolbarTurns.push_back(shown); }
    bool notDone() const override { return avatarLoop; }
    void setNotDone(bool notDone) override { avatarLoop = notDone; }
    bool isAppFinishing() const override { return finishing; }
    void takeVoice(const VoiceTable::VoiceRow& row) override
    {
        translation = std::string(row.translationCode);
        takenVoices.emplace_back(row.voice);
    }
    std::string translationLanguage() const override { return translation; }
    bool presentVoiceList(const std::shared_ptr<PVPopoverContentViewController>& list, platform::Rect) override
    {
        lists.push_back(list);
        return canShowList;
    }
    void dismissVoiceList() override { ++listsDismissed; }
    void stopSpokenReply() override { ++spokenRepliesStopped; }

    // Pane number to the text its page answers; a pane not here has no page.
    std::map<int, std::string> pageTexts;
    std::shared_ptr<platform::TextView> document { std::make_shared<platform::TextView>() };
    std::string title { "Notes" };
    std::string selection;
    bool connected { true };
    bool pane3Translated { false };
    bool avatarLoop { false };
    bool finishing { false };
    bool canShowList { true };
    std::string translation { "en" };

    std::vector<std::string> notices;
    int buttonsGivenBack { 0 };
    int documentButtonGivenBack { 0 };
    int saves { 0 };
    std::vector<std::shared_ptr<platform::MailComposeViewController>> mails;
    std::vector<bool> browserToolbarTurns;
    std::vector<std::string> takenVoices;
    std::vector<std::shared_ptr<PVPopoverContentViewController>> lists;
    int listsDismissed { 0 };
    int spokenRepliesStopped { 0 };
};

}
