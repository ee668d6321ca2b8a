/*
 * Implements PageCommandsHost for tests by keeping three PaneState records in an array indexed by
 * pane number minus one, with pane 1 current at the start. The constructor gives every pane its
 * views, a spinner and a stop button before any command runs. Queries answer from fields. Each
 * request that would change the screen appends a line to `asked`: through say when it names a
 * pane, or as a bare word when it does not. stopQuietly does nothing and logs nothing, so no test
 * can see it in `asked`.
 */
#pragma once

// FakePageCommandsHost: the screen around the page commands, as small as the feature needs
// it. Three panes, each a headless web view; every request the commands make of the screen
// is written down as one line ("readAloud 3"), so a test compares what a command did with
// a list.

#include "browser/PageCommands.h"
#include "browser/PaneState.h"

#include "support/FakePaneViews.h"

#include "platform/headless/WebViewDouble.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class FakePageCommandsHost final : public PageCommandsHost {
public:
    FakePageCommandsHost() : world(platform::headless::WebViewWorld::create())
    {
        // Every address matching this pattern serves the same small page titled "Page", so a test
        // can load any path under it into any pane.
        world->pagesMatching("http://commands.test/*").html = "<html><head><title>Page</title></head><body></body></html>";
        // Pane numbers run from 1 to 3 while the array starts at 0, so pane 1 fills panes[0].
        for (int number = 1; number <= 3; ++number) {
            PaneState& state = panes[static_cast<std::size_t>(number - 1)];
            testsupport::givePaneItsViews(state, world);
            // Each pane gets its own activity indicator and a custom stop button, which commands
            // that show or stop loading reach through the PaneState.
            state.activityInd = std::make_shared<platform::ActivityIndicator>();
            state.webStop = platform::Button::create(platform::ButtonType::Custom);
        }
    }

    // pane and paneNumberOf both answer from the same array that web(number) reads, so they agree
    // on which view belongs to which pane.
    PaneState* pane(int number) override { return paneNumbered(panes, number); }
    int paneNumberOf(const platform::WebView& webView) const override { return numberOfPaneShowing(panes, webView); }
    int currentPane() const override { return current; }
    // The number is only stored, never logged, so a test reads `current` to check it.
    void setCurrentPane(int number) override { current = number; }
    void stopQuietly(PaneState&) override { }
    void toggleBrowserView(int number) override { say("toggleBrowserView", number); }
    // The flag becomes part of the line's words, so setReaderActivated(2, true) records "reader on
    // 2".
    void setReaderActivated(int number, bool activated) override { say(activated ? "reader on" : "reader off", number); }
    void leaveFeedPage(int number) override { say("leaveFeedPage", number); }
    // The flag and the batch text are dropped; only the pane number is recorded.
    void setPaneTranslated(int number, bool) override { say("translated", number); }
    void translateBatch(int number, const std::string&) override { say("translateBatch", number); }
    // The line names the pane that paneNumberOf finds for the view, not the view itself.
    void pageDOMLoaded(platform::WebView& webView) override { say("pageDOMLoaded", paneNumberOf(webView)); }
    void shortenLink(int number, const std::string&) override { say("shortenLink", number); }
    void insertTopSites(int number) override { say("insertTopSites", number); }
    void translateAfterClean(int number) override { say("translateAfterClean", number); }
    void translatePagesThatMustTranslate() override { asked.emplace_back("translatePagesThatMustTranslate"); }
    // Notices share the list with commands, so notify("Saved", "ok", 2) records "notify Saved: ok"
    // and the duration is dropped.
    void notify(const std::string& title, const std::string& text, double) override { asked.push_back("notify " + title + ": " + text); }
    void addCurrentPageToLibrary() override { asked.emplace_back("addCurrentPageToLibrary"); }
    void readAloud(int number) override { say("readAloud", number); }
    void startMemoryMonitor() override { asked.emplace_back("startMemoryMonitor"); }
    void setSpeechLanguage(const std::string& language) override { asked.push_back("language " + language); }
    void speakRemotely(const std::string& text, const std::string& language) override
    {
        asked.push_back("speakRemotely " + text + " " + language);
    }
    // The delay is dropped; only the text is recorded.
    void speakLocallyAfter(double, const std::string& text) override { asked.push_back("speakLocally " + text); }
    // The avatar always reads as hidden, so commands take their hidden-avatar path.
    bool isAvatarShown() const override { return false; }
    void showAvatar() override { asked.emplace_back("showAvatar"); }
    void hideAvatar() override { asked.emplace_back("hideAvatar"); }
    void pauseSpeech() override { asked.emplace_back("pauseSpeech"); }

    // Gives a test the headless double behind a pane, to drive or inspect its page. The number
    // must be 1 to 3, because the array is indexed without a check.
    platform::headless::WebViewDouble& web(int number)
    {
        return static_cast<platform::headless::WebViewDouble&>(*panes[static_cast<std::size_t>(number - 1)].webView);
    }

    std::shared_ptr<platform::headless::WebViewWorld> world;
    // Each record is built with its own pane number.
    std::array<PaneState, 3> panes { PaneState(1), PaneState(2), PaneState(3) };
    int current { 1 };
    std::vector<std::string> asked;

private:
    // Joins the request word and the pane number with one space, giving lines such as
    // "toggleBrowserView 2".
    void say(const std::string& what, int number) { asked.push_back(what + " " + std::to_string(number)); }
};

}
