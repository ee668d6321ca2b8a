/*
 * Plays every role the web panes ask of the screen for tests. Each action goes through heard into
 * `log` as the operation name, or the name, a space and its argument, with pane numbers written as
 * decimal text. Setters of plain fields and pane flags write no entry. Feed, reader and
 * translation marks live in three arrays indexed by pane minus one, where flag and setFlag treat
 * panes outside 1 to 3 as unset and unwritable. timesHeard lets a test count one exact entry.
 */
#pragma once

// FakeWebPanesRoles: the screen around the web panes, in every role they ask of it. It
// answers from plain fields (connected, landscape, fixed panes, each pane's feed, reader and
// translation marks) and writes what it is asked to do to one log, as "operation argument",
// in order. The panes' web views report to a delegate that hears nothing; the panes' area
// and the URL bar's field are real views.

#include "browser/WebPanesRoles.h"

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/WebViewDelegate.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class FakeWebPanesRoles final : public WebPanesAllRoles {
public:
    bool isDeviceConnected() const override { return connected; }
    void noNetworkAlert() override { heard("noNetworkAlert"); }
    // Title and text join as one argument, and the duration is dropped: notify("Saved", "Done", 2)
    // logs "notify Saved: Done".
    void notify(const std::string& title, const std::string& text, double) override { heard("notify", title + ": " + text); }
    bool isPad() const override { return true; }
    bool isLandscape() const override { return landscape; }
    void hideCortain() override { heard("hideCortain"); }

    // The weak pointer stays valid as long as the `delegate` field holds the object.
    std::weak_ptr<platform::WebViewDelegate> webViewDelegate() override { return delegate; }
    std::shared_ptr<platform::View> panesArea() override { return area; }
    bool isFixedPaneMode() const override { return fixedPanes; }
    // The int overload of heard writes the pane number, so pane 2 logs "toggleBrowserView 2".
    void toggleBrowserView(int pane) override { heard("toggleBrowserView", pane); }

    std::shared_ptr<platform::TextField> URLBarField() override { return URLBar; }
    void updateURLTextField() override { heard("updateURLTextField"); }
    void showNewURLBar() override { heard("showNewURLBar"); }

    bool isTypingInLauncherField() const override { return typingInLauncher; }
    // Only the field changes; nothing is logged.
    void setTypingInLauncherField(bool typing) override { typingInLauncher = typing; }
    void toggleLauncher() override { heard("toggleLauncher"); }
    void addNewIcon() override { heard("addNewIcon"); }
    void insertHTMLTopVisits(int pane) override { heard("insertHTMLTopVisits", pane); }

    // For example, isRSSActivated(0) answers false and setRSSActivated(4, true) changes nothing.
    bool isRSSActivated(int pane) const override { return flag(feedMode, pane); }
    void setRSSActivated(int pane, bool activated) override { setFlag(feedMode, pane, activated); }
    bool isReaderActivated(int pane) const override { return flag(readerMode, pane); }
    void setReaderActivated(int pane, bool activated) override { setFlag(readerMode, pane, activated); }
    bool isPaneTranslated(int pane) const override { return flag(translated, pane); }
    void setPaneTranslated(int pane, bool value) override { setFlag(translated, pane, value); }

    void expectBlankPage() override { heard("expectBlankPage"); }
    void historyChanged() override { heard("historyChanged"); }
    void detectRSSReader(int pane) override { heard("detectRSSReader", pane); }
    void detectArticle(int pane) override { heard("detectArticle", pane); }

    // How often the log holds exactly this entry.
    int timesHeard(const std::string& entry) const
    {
        // Entries compare as whole strings, so "notify" does not count "notify A: B".
        int times = 0;
        for (const auto& each : log)
            times += each == entry ? 1 : 0;
        return times;
    }

    bool connected { true };
    bool landscape { false };
    bool fixedPanes { false };
    bool typingInLauncher { false };
    std::array<bool, 3> feedMode {};
    std::array<bool, 3> readerMode {};
    std::array<bool, 3> translated {};

    // A default-constructed delegate, a 768 by 1024 panes' area and an empty field.
    std::shared_ptr<platform::WebViewDelegate> delegate { std::make_shared<platform::WebViewDelegate>() };
    std::shared_ptr<platform::View> area { std::make_shared<platform::View>(platform::Rect(0, 0, 768, 1024)) };
    std::shared_ptr<platform::TextField> URLBar { std::make_shared<platform::TextField>() };

    std::vector<std::string> log;

private:
    void heard(const std::string& operation, const std::string& argument = {})
    {
        // An empty argument logs the bare name, so heard("x", "") and heard("x") write the same
        // entry.
        log.push_back(argument.empty() ? operation : operation + " " + argument);
    }
    void heard(const std::string& operation, int pane) { heard(operation, std::to_string(pane)); }
    static bool flag(const std::array<bool, 3>& flags, int pane)
    {
        // The range check comes first, so the array is never indexed out of bounds.
        return pane >= 1 && pane <= 3 && flags[static_cast<std::size_t>(pane - 1)];
    }
    static void setFlag(std::array<bool, 3>& flags, int pane, bool value)
    {
        if (pane >= 1 && pane <= 3)
            flags[static_cast<std::size_t>(pane - 1)] = value;
    }
};

}
