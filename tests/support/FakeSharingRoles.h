/*
 * Plays every role sharing asks of the main screen for tests. Queries answer from public fields,
 * and each request only changes a flag, bumps a counter or appends to a vector that a test reads
 * afterwards. Pane numbers 1 to 3 map to array index number minus one. Composers form a stack in
 * `shown`: presenting pushes, dismissing removes only the top one, and composer() reads the top,
 * so a test sees the most recent composer still up.
 */
#pragma once

// FakeSharingRoles: the main screen around sharing, in every role it asks of it. Three
// panes given by their titles and addresses; the fake records the composers shown and put
// away, the notices, the curtain, the selected web text and, in order, what was asked of
// the panes share pages load into ("show 2", "prepare 2 <address>", "load 2 <address>",
// "fresh 2 <address>", "command <url>").

#include "mainscreen/SharingRoles.h"

#include "screen/ScreenNotices.h"

#include "support/FakeDevice.h"
#include "support/FakePanes.h"

#include "platform/services/MailComposeViewController.h"
#include "platform/ui/View.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class FakeSharingRoles final : public FakePanes, public FakeDevice, public ScreenNotices, public SharingAllRoles {
public:
    // The pane's page: its title and loaded address, which is its link too.
    void showPage(int number, std::string title, std::string address)
    {
        // at() checks the index, so a number outside 1 to 3 throws std::out_of_range; pane 0, for
        // one, casts -1 to the largest size_t.
        titles.at(static_cast<std::size_t>(number - 1)) = std::move(title);
        addresses.at(static_cast<std::size_t>(number - 1)) = std::move(address);
    }
    // The composer on screen, if any.
    std::shared_ptr<platform::MailComposeViewController> composer() const { return shown.empty() ? nullptr : shown.back(); }

    std::shared_ptr<platform::View> mainView() override { return screen; }
    // The weak pointer tracks `lifetime`, so resetting that field makes every pointer already
    // handed out expire.
    std::weak_ptr<const void> screenLifetime() override { return lifetime; }
    void presentMailComposer(const std::shared_ptr<platform::MailComposeViewController>& composer) override { shown.push_back(composer); }
    void dismissMailComposer(platform::MailComposeViewController& composer) override
    {
        // Only the top composer is removed; dismissing one lower in the stack, or one never
        // presented, leaves `shown` unchanged.
        if (!shown.empty() && shown.back().get() == &composer)
            shown.pop_back();
    }
    // Each relayout only bumps the counter; the panes themselves are untouched.
    void relayOutPanes() override { ++relayOuts; }

    // The title and duration are dropped, and only the text is kept, one entry per call.
    void notify(const std::string&, const std::string& text, double) override { notices.push_back(text); }
    void noNetworkAlert() override { ++noNetworkAlerts; }
    void showCurtain() override { curtain = true; }
    void hideCurtain() override { curtain = false; }

    bool isEditingDocument() const override { return editingDocument; }
    bool isDocumentMaximized() const override { return documentMaximized; }
    // Toggles flip the stored flag, so two calls bring back the first value.
    void toggleDocumentMaximized() override { documentMaximized = !documentMaximized; }
    std::string documentTitle() const override { return docTitle; }
    std::string documentText() const override { return docText; }
    std::string documentSelection() const override { return docSelection; }
    void endDocumentEditing() override { ++documentEditingEnded; }
    bool isSketching() const override { return sketching; }
    void toggleSketch() override { sketching = !sketching; }

    std::string selectedWebText() const override { return selected; }
    void setSelectedWebText(const std::string& text) override { selected = text; }

    void setCurrentPane(int number) override { current = number; }
    std::string paneTitle(int number) const override
    {
        // A number outside the panes answers an empty title rather than throwing as showPage does.
        return isPane(number) ? titles[static_cast<std::size_t>(number - 1)] : std::string();
    }
    // readerShown is all false until a test sets an entry, and an out-of-range pane answers false.
    bool isReaderShown(int number) const override { return isPane(number) && readerShown[static_cast<std::size_t>(number - 1)]; }

    void updateAddressBar() override { ++addressBarUpdates; }
    std::optional<std::string> addressBarText() const override { return addressBar; }
    // The flag is ignored: the link, like the article link below, is just the loaded address that
    // showPage stored.
    std::string paneLink(int number, bool) const override { return paneLoadedAddress(number); }
    std::string paneLoadedAddress(int number) const override
    {
        return isPane(number) ? addresses[static_cast<std::size_t>(number - 1)] : std::string();
    }
    std::string paneArticleLink(int number) override { return paneLoadedAddress(number); }

    // These append to `loads` in call order, with the pane number and the address exactly as
    // given.
    void showPaneIfHidden(int number) override { loads.push_back("show " + std::to_string(number)); }
    void prepareSharePagePane(int number, const std::string& address) override
    {
        loads.push_back("prepare " + std::to_string(number) + " " + address);
    }
    void loadInPane(int number, const std::string& address) override { loads.push_back("load " + std::to_string(number) + " " + address); }
    void loadInFreshView(int number, const std::string& address) override
    {
        loads.push_back("fresh " + std::to_string(number) + " " + address);
    }
    void processCommandURL(const std::string& url) override { loads.push_back("command " + url); }

    // A 768 by 1024 view stands for the main screen's view.
    std::shared_ptr<platform::View> screen { std::make_shared<platform::View>(platform::Rect(0, 0, 768, 1024)) };
    std::shared_ptr<int> lifetime { std::make_shared<int>(0) };
    std::array<std::string, 3> titles;
    std::array<std::string, 3> addresses;
    std::array<bool, 3> readerShown {};
    // Left empty, the address bar answers std::nullopt, not an empty string.
    std::optional<std::string> addressBar;
    bool editingDocument { false };
    bool documentMaximized { false };
    std::string docTitle;
    std::string docText;
    std::string docSelection;
    bool sketching { false };
    std::string selected;

    std::vector<std::shared_ptr<platform::MailComposeViewController>> shown;
    int relayOuts { 0 };
    std::vector<std::string> notices;
    int noNetworkAlerts { 0 };
    bool curtain { false };
    int documentEditingEnded { 0 };
    int addressBarUpdates { 0 };
    std::vector<std::string> loads;
};

}
