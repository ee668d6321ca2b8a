#pragma once

// FakeLibraryRecordingRoles: the screen around the library recording, in every role it asks
// of it. A tablet's screen view holds the panes' container with the three panes, each a
// headless web view in one scripted world, and the open document's window. The library is
// the test's own (a real file); the fake answers the rest from plain fields and writes what
// it is asked to do to one log, as "operation argument", in order. When the panes are laid
// out for the picture it also notes whether any pane's page could still report to the screen.

#include "mainscreen/LibraryRecordingRoles.h"

#include "browser/PaneState.h"
#include "utilities/FileHelper.h"

#include "support/FakeDevice.h"
#include "support/FakePaneViews.h"
#include "support/FakePanes.h"

#include "platform/headless/WebViewDouble.h"
#include "platform/ui/View.h"
#include "platform/ui/WebViewDelegate.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class DbManager;

namespace testsupport {

class FakeLibraryRecordingRoles final : public FakePanes, public FakeDevice, public LibraryRecordingAllRoles {
public:
    FakeLibraryRecordingRoles()
        : world(platform::headless::WebViewWorld::create()),
          screen(std::make_shared<platform::View>(platform::Rect(0, 0, 768, 1024))),
          panesArea(std::make_shared<platform::View>(platform::Rect(0, 0, 768, 1024))),
          document(std::make_shared<platform::View>(platform::Rect(40, 120, 600, 700)))
    {
        screen->addSubview(panesArea);
        screen->addSubview(document);
        for (int number = 1; number <= 3; ++number) {
            PaneState& state = panes[static_cast<std::size_t>(number - 1)];
            state.attachViews(basicPaneViews(world));
            state.views().browserView->setFrame(platform::Rect(0, 44 + (number - 1) * 300, 768, 300));
            panesArea->addSubview(state.views().browserView);
            state.views().browserView->addSubview(state.views().webView);
            state.views().webView->setDelegate(delegate);
        }
    }

    DbManager* libraryStore() override { return store; }
    FileHelper* fileHelper() override { return &files; }

    std::shared_ptr<platform::View> screenView() override { return screen; }
    std::shared_ptr<platform::View> panesView() override { return panesArea; }
    bool isSavingSession() const override { return savingSession; }
    void hideCurtain() override { heard("hideCurtain"); }

    void reattachPageDelegates() override
    {
        heard("reattachPageDelegates");
        for (auto& state : panes)
            state.views().webView->setDelegate(delegate);
    }

    bool isRSSActivated(int number) const override { return number >= 1 && number <= 3 && !feeds[index(number)].empty(); }
    std::string RSSfeeds(int number) const override { return number >= 1 && number <= 3 ? feeds[index(number)] : ""; }
    bool isReaderActivated(int number) const override { return number >= 1 && number <= 3 && reader[index(number)]; }
    void saveReadLaterOffline(int number) override { heard("saveReadLaterOffline", number); }

    bool isTriViewActivated() const override { return triView; }
    std::array<double, 3> paneOrigins() override { return origins; }
    void setPaneOrigins(const std::array<double, 3>& to) override
    {
        origins = to;
        heard("setPaneOrigins");
    }
    void layOutPanesForCapture(int number) override
    {
        heard("layOutPanesForCapture", number);
        origins = { 0, 0, 0 };
        for (auto& state : panes)
            pagesHeardDuringPicture = pagesHeardDuringPicture || state.views().webView->delegate();
    }
    void resizeWebViews() override { heard("resizeWebViews"); }

    std::shared_ptr<platform::View> documentWindow() override { return document; }
    long openDocumentTag() const override { return documentTag; }
    std::string documentTitle() const override { return title; }
    std::string documentText() const override { return text; }
    bool isDocumentMaximized() const override { return maximized; }
    void endDocumentTyping() override { heard("endDocumentTyping"); }

    std::string readAloudLanguage() const override { return language; }
    void setReadAloudLanguage(const std::string& to) override { language = to; }

    std::shared_ptr<platform::headless::WebViewWorld> world;
    std::shared_ptr<platform::WebViewDelegate> delegate { std::make_shared<platform::WebViewDelegate>() };
    std::shared_ptr<platform::View> screen;
    std::shared_ptr<platform::View> panesArea;
    std::shared_ptr<platform::View> document;
    FileHelper files;

    DbManager* store { nullptr };
    bool savingSession { false };
    // Each pane's feed address while it shows its feed, and whether it is in reader mode.
    std::array<std::string, 3> feeds;
    std::array<bool, 3> reader {};
    bool triView { false };
    std::array<double, 3> origins { 44, 344, 644 };
    long documentTag { 0 };
    std::string title { "A document" };
    std::string text { "What the document says." };
    bool maximized { false };
    std::string language { "en" };

    // How often the log holds exactly this entry.
    int timesHeard(const std::string& entry) const
    {
        int times = 0;
        for (const auto& each : log)
            times += each == entry ? 1 : 0;
        return times;
    }

    std::vector<std::string> log;
    bool pagesHeardDuringPicture { false };

private:
    static std::size_t index(int number) { return static_cast<std::size_t>(number - 1); }
    void heard(const std::string& operation, int number = 0)
    {
        log.push_back(number ? operation + " " + std::to_string(number) : operation);
    }
};

}
