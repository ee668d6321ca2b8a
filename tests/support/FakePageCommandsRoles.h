/*
 * Plays every page-command role. FakePanes supplies the pane array, the pane lookup and the
 * current pane, and ScreenNotices adds the notice calls. The constructor builds each pane's views
 * with basicPaneViews, adds a spinner and a stop button, and attaches them in one move. Commands
 * append lines to `asked`, while queries about the selection, the sketch, the document and the
 * avatar answer from public fields that a test sets beforehand. closeSketch changes that state as
 * well as logging, and clearSelectedWebText changes it without logging, so a test checks their
 * effect on the fields.
 */
#pragma once

// FakePageCommandsRoles: the screen around the page commands in every role it plays for
// them, as small as the feature needs it. Three panes, each a headless web view; every
// request the commands make of the screen is written down as one line ("readAloud 3"), so
// a test compares what a command did with a list. The queries answer from plain fields.

#include "browser/PageCommandsRoles.h"
#include "browser/PaneState.h"

#include "screen/ScreenNotices.h"

#include "support/FakePaneViews.h"
#include "support/FakePanes.h"

#include "platform/headless/WebViewDouble.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class FakePageCommandsRoles final : public FakePanes, public ScreenNotices, public PageCommandsAllRoles {
public:
    FakePageCommandsRoles() : world(platform::headless::WebViewWorld::create())
    {
        // Any address matching this pattern serves one small page titled "Page", so each test can
        // load whatever path it wants.
        world->pagesMatching("http://commands.test/*").html = "<html><head><title>Page</title></head><body></body></html>";
        for (int number = 1; number <= 3; ++number) {
            PaneState& state = panes[static_cast<std::size_t>(number - 1)];
            // The views are put together in a PaneViews first and then moved in as a whole, so a
            // pane never holds only some of its views.
            PaneViews views = basicPaneViews(world);
            // The spinner and the custom stop button are added to the basic views so that commands
            // which show or stop loading find them on every pane.
            views.activityInd = std::make_shared<platform::ActivityIndicator>();
            views.webStop = platform::Button::create(platform::ButtonType::Custom);
            state.attachViews(std::move(views));
        }
    }

    // Only stores the number and does not log it, so a test reads `current` to check it.
    void setCurrentPane(int number) override { current = number; }
    // Does nothing and records nothing.
    void stopQuietly(PaneState&) override { }
    // Logs the number that FakePanes::paneNumberOf finds for the view. A view that belongs to no
    // pane gives 0, which records "pageDOMLoaded 0".
    void pageDOMLoaded(platform::WebView& webView) override { say("pageDOMLoaded", paneNumberOf(webView)); }
    void insertTopSites(int number) override { say("insertTopSites", number); }

    void toggleBrowserView(int number) override { say("toggleBrowserView", number); }
    void showSelectedTab(int number) override { say("showSelectedTab", number); }
    void contextToolBarAnimation() override { asked.emplace_back("contextToolBarAnimation"); }
    // Each bar button is made once per fake and the same object is returned on every call, so a
    // test can inspect the button a command changed.
    std::shared_ptr<platform::Button> readAloudButton() override { return readAloudBarButton; }
    std::shared_ptr<platform::Button> feedButton() override { return feedBarButton; }

    // The flag becomes part of the line's words: setReaderActivated(1, false) records "reader off
    // 1".
    void setReaderActivated(int number, bool activated) override { say(activated ? "reader on" : "reader off", number); }
    void leaveFeedPage(int number) override { say("leaveFeedPage", number); }
    void addCurrentPageToLibrary() override { asked.emplace_back("addCurrentPageToLibrary"); }

    // The translated flag is dropped; only the pane number is recorded.
    void setPaneTranslated(int number, bool) override { say("translated", number); }
    void translateBatch(int number, const std::string&) override { say("translateBatch", number); }
    void translateAfterClean(int number) override { say("translateAfterClean", number); }
    void translatePagesThatMustTranslate() override { asked.emplace_back("translatePagesThatMustTranslate"); }
    void translationFinished(int number) override { say("translationFinished", number); }

    void readAloud(int number) override { say("readAloud", number); }
    void setSpeechLanguage(const std::string& language) override { asked.push_back("language " + language); }
    void speakRemotely(const std::string& text, const std::string& language) override
    {
        asked.push_back("speakRemotely " + text + " " + language);
    }
    void speakLocallyAfter(double, const std::string& text) override { asked.push_back("speakLocally " + text); }
    void pauseSpeech() override { asked.emplace_back("pauseSpeech"); }

    // showAvatar and hideAvatar only log and never change avatarShown, so this answer stays
    // whatever the test set.
    bool isAvatarShown() const override { return avatarShown; }
    void showAvatar() override { asked.emplace_back("showAvatar"); }
    void hideAvatar() override { asked.emplace_back("hideAvatar"); }

    // Notices and no-network alerts share the list with commands, so a test can check their order;
    // the duration is dropped.
    void notify(const std::string& title, const std::string& text, double) override { asked.push_back("notify " + title + ": " + text); }
    void noNetworkAlert() override { asked.emplace_back("noNetworkAlert"); }
    void startMemoryMonitor() override { asked.emplace_back("startMemoryMonitor"); }

    // The link text is dropped; only the pane number is recorded.
    void shortenLink(int number, const std::string&) override { say("shortenLink", number); }
    // clearSelectedWebText empties `selection` without a log line, so a test checks the field
    // itself.
    std::string selectedWebText() const override { return selection; }
    void clearSelectedWebText() override { selection.clear(); }

    bool isSketching() const override { return sketching; }
    // The link is returned without being cleared, so a second call gives the same text.
    std::string takeSketchLink() override { return sketchLink; }
    // Ends the sketch, so later isSketching calls answer false, and then logs it.
    void closeSketch() override
    {
        sketching = false;
        asked.emplace_back("closeSketch");
    }

    bool isEditingDocument() const override { return editingDocument; }
    // Only logs; editingDocument keeps the value the test set.
    void endDocumentTyping() override { asked.emplace_back("endDocumentTyping"); }

    // Reads the web view through views(), which the constructor filled. The number must be 1 to 3,
    // because the index is not checked.
    platform::headless::WebViewDouble& web(int number)
    {
        return static_cast<platform::headless::WebViewDouble&>(*panes[static_cast<std::size_t>(number - 1)].views().webView);
    }

    std::shared_ptr<platform::headless::WebViewWorld> world;
    std::shared_ptr<platform::Button> readAloudBarButton { platform::Button::create(platform::ButtonType::Custom) };
    std::shared_ptr<platform::Button> feedBarButton { platform::Button::create(platform::ButtonType::Custom) };
    // Fields the queries answer from. By default the avatar is hidden, nothing is selected, no
    // sketch is open and no document is being edited.
    bool avatarShown { false };
    std::string selection;
    bool sketching { false };
    std::string sketchLink;
    bool editingDocument { false };
    // One line for each request, in the order the commands made them.
    std::vector<std::string> asked;

private:
    // Joins the request word and the pane number with one space, for example "readAloud 3".
    void say(const std::string& what, int number) { asked.push_back(what + " " + std::to_string(number)); }
};

}
