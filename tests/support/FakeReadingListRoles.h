#pragma once

// FakeReadingListRoles: the screen around the reading list in every role it asks of it, the
// window included, as small as the feature needs. Three panes, each a headless web view on a
// page of its own; it records what the feature asks of the screen (reader completions
// awaited, read-aloud of pane 3, the no-network notice, notices). It keeps no library: a test of read-later copies builds the screen.

#include "browser/PaneState.h"
#include "browser/ReadingList.h"

#include "support/FakePaneViews.h"
#include "support/FakePanes.h"

#include "platform/headless/WebViewDouble.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class FakeReadingListRoles final : public FakePanes, public ReadingListAllRoles, public WebPanesWindow {
public:
    FakeReadingListRoles() : world(platform::headless::WebViewWorld::create())
    {
        auto& page = world->pagesMatching("http://reading.test/*");
        page.html = "<html><head><title>Harbour news</title></head><body><p>The tide is high.</p></body></html>";
        for (int number = 1; number <= 3; ++number) {
            PaneState& state = panes[static_cast<std::size_t>(number - 1)];
            PaneViews views = basicPaneViews(world);
            views.activityInd = std::make_shared<platform::ActivityIndicator>();
            views.webStop = platform::Button::create(platform::ButtonType::Custom);
            views.haloBrowserMenuButton = platform::Button::create(platform::ButtonType::Custom);
            state.attachViews(std::move(views));
            state.views().webView->loadRequest(
                platform::net::URLRequest(*platform::net::URL::parse("http://reading.test/page" + std::to_string(number))));
        }
    }

    ReadingListRoles roles() { return ReadingListRoles::playedBy(*this); }

    bool isDeviceConnected() const override { return connected; }
    void noNetworkAlert() override { ++noNetworkAlerts; }
    void notify(const std::string& title, const std::string& text, double) override { notices.push_back(title + ": " + text); }
    bool isPad() const override { return true; }
    bool isLandscape() const override { return false; }
    std::string readAloudLanguage() const override { return "en"; }
    std::shared_ptr<platform::Button> readerButton() override { return reader; }
    std::shared_ptr<platform::Button> feedButton() override { return feed; }
    void readAloudPaneThree() override { ++paneThreeReadAloud; }
    void awaitReaderCompletion(int number, int report) override { awaited.emplace_back(number, report); }
    void addCurrentURLToHistory(int number) override { history.push_back(pane(number)->currentURL()); }
    void reloadPane(int) override { }
    double availableHeight() const override { return 1000; }
    std::array<double, 3> paneOrigins() override { return origins; }
    void setPaneOrigins(const std::array<double, 3>& given) override { origins = given; }
    DbManager* dbManager() override { return nullptr; }
    FileHelper* fileHelper() override { return nullptr; }
    bool saveImageBackup_name(const platform::Image&, const std::string&) override { return false; }
    void openLibraryRecordInPane(const LumoItem&, int) override { }

    platform::headless::WebViewDouble& web(int number)
    {
        return static_cast<platform::headless::WebViewDouble&>(*panes[static_cast<std::size_t>(number - 1)].views().webView);
    }

    std::shared_ptr<platform::headless::WebViewWorld> world;
    std::shared_ptr<platform::Button> reader { platform::Button::create(platform::ButtonType::Custom) };
    std::shared_ptr<platform::Button> feed { platform::Button::create(platform::ButtonType::Custom) };
    std::array<double, 3> origins {};
    bool connected { true };
    int noNetworkAlerts { 0 };
    int paneThreeReadAloud { 0 };
    // (pane, the report number the reader script was asked for)
    std::vector<std::pair<int, int>> awaited;
    std::vector<std::string> history;
    std::vector<std::string> notices;
};

}
