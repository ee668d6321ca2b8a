/*
 * Builds a portrait 768 by 1024 view tree. The screen holds the panes' area, the area holds each
 * pane's browser view, and each browser view holds its web view, so converting a point from a web
 * view to the window passes through real parent views. FakePanes gives the pane lookup and
 * FakeDevice the device role; this class adds the gesture roles. Queries answer from public flags.
 * Actions count, append to a list or flip a flag; for example, openLinkMenu makes the halo menu
 * visible. Tests put pages in with load and aim gestures with middleOf.
 */
#pragma once

// FakePageGesturesRoles: the screen around the page gestures, in every role they ask of it.
// A tablet's main view holds the panes' area, which holds the three panes, each a headless
// web view in one scripted world (pane 3 on top, as the panes are stacked). The fake records
// what the gestures ask of the halo, the panes, the bars, the document and the voice; the
// test sets what holds the screen's attention.

#include "mainscreen/PageGesturesRoles.h"

#include "browser/PaneState.h"

#include "support/FakeDevice.h"
#include "support/FakePaneViews.h"
#include "support/FakePanes.h"

#include "platform/headless/WebViewDouble.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class FakePageGesturesRoles final : public FakePanes, public FakeDevice, public PageGesturesAllRoles {
public:
    // The link and picture menu as the halo was asked to open it.
    struct LinkMenu {
        // The point that openLinkMenu was given.
        platform::Point at;
        // The menu items exactly as they were passed.
        LinkMenuItems items;
    };

    // The screen and the panes' area share one frame at the origin, so a point in the area has the
    // same coordinates on the screen.
    FakePageGesturesRoles()
        : world(platform::headless::WebViewWorld::create()),
          screen(std::make_shared<platform::View>(platform::Rect(0, 0, 768, 1024))),
          area(std::make_shared<platform::View>(platform::Rect(0, 0, 768, 1024)))
    {
        // Pane 3 is on top and the current one.
        current = 3;
        // The area joins the screen first. The panes then join the area in array order, so pane 3,
        // added last, is its topmost subview.
        screen->addSubview(area);
        for (PaneState& state : panes) {
            state.attachViews(basicPaneViews(world));
            // Both views get basicPaneViews' frame (0, 44, 768, 900), one nested in the other. If
            // frames are taken in parent coordinates, a web view's top sits 88 points down the
            // window.
            area->addSubview(state.views().browserView);
            state.views().browserView->addSubview(state.views().webView);
        }
    }

    // Loads the page into the pane; it is in once the run loop turns.
    void load(int number, const std::string& url)
    {
        // The address must be one that URL::parse accepts, because its result is dereferenced
        // without a check.
        pane(number)->views().webView->loadRequest(platform::net::URLRequest(*platform::net::URL::parse(url)));
    }
    platform::headless::WebViewDouble& web(int number) { return paneWebDouble(*pane(number)); }
    // The window point over the middle of the pane's web view.
    platform::Point middleOf(int number)
    {
        auto& view = web(number);
        const platform::Rect bounds = view.bounds();
        // Half the bounds, 384 by 450, converted to the window. With the nesting above,
        // middleOf(1) gives about (384, 538).
        return view.convertPointToView(platform::Point { bounds.size.width / 2, bounds.size.height / 2 }, nullptr);
    }

    std::shared_ptr<platform::View> mainView() override { return screen; }
    std::shared_ptr<platform::View> panesArea() override { return area; }
    bool isLandscapeLeft() const override { return landscapeLeft; }
    bool isUpsideDown() const override { return upsideDown; }

    void setCurrentPane(int number) override { current = number; }
    // Unlike setCurrentPane, this also records the pane in selectedTabs, so a test sees that a
    // gesture switched tabs.
    void showSelectedTab(int number) override
    {
        selectedTabs.push_back(number);
        current = number;
    }
    // Numbers outside 1 to 3 answer false instead of indexing the array.
    bool isFeedShown(int number) const override { return number >= 1 && number <= 3 && feedShown[static_cast<std::size_t>(number - 1)]; }
    const std::string& utilitiesScript() const override { return utilities; }

    double availableHeight() const override { return panesHeight; }
    void resizeWebViews() override { ++resizes; }
    void dragPanes(platform::Point point) override { drags.push_back(point); }
    void restartPane(int number, const std::optional<platform::net::URLRequest>& request) override
    {
        // A restart with no request is recorded with an empty address, e.g. (2, "").
        restarts.emplace_back(number, request ? request->url().absoluteString() : std::string());
    }
    // Defaults to 100000 KiB unless the test sets freeMemory.
    unsigned freeMemoryKiB() const override { return freeMemory; }

    bool isHaloMenuVisible() const override { return haloMenuVisible; }
    void openLinkMenu(platform::Point at, LinkMenuItems items) override
    {
        // Nothing in the fake clears this flag again, so once a menu opens, isHaloMenuVisible
        // stays true until the test resets it.
        haloMenuVisible = true;
        linkMenus.push_back(LinkMenu { at, items });
    }
    void setContextualSheetVisible(bool visible) override { contextualSheetVisible = visible; }
    std::function<void(const CommandSheet&, int)> sheetCommandHandler() override
    {
        // The handler captures this, so it must not be called after the fake is gone. Each choice
        // appends its index and ignores the sheet.
        return [this](const CommandSheet&, int index) { sheetChoices.push_back(index); };
    }
    bool isDocumentBarTapped() const override { return documentBarTapped; }
    bool isAboutPanelVisible() const override { return aboutPanelVisible; }
    // Clears the flag without recording anything.
    void closeAboutPanel() override { aboutPanelVisible = false; }

    void setSelectedWebText(std::string text) override { selectedWebText = std::move(text); }
    void clearSelectedWebText() override { selectedWebText.clear(); }
    // The count is stored exactly as given, with no check against the selected text.
    void setNSelectedWebWords(int parts) override { nSelectedWebWords = parts; }
    void setSelectedWebTagsString(std::string tags) override { selectedWebTags = std::move(tags); }

    bool isEditingMail() const override { return editingMail; }
    bool isLauncherVisible() const override { return launcherVisible; }
    bool isTypingInLauncher() const override { return typingInLauncher; }
    bool isTypingInScreenField() const override { return typingInScreenField; }
    bool isTapCurtainShown() const override { return tapCurtainShown; }
    // These count calls, so a test can assert how many times a gesture hid the bar or opened the
    // documents.
    void hideAddressBar() override { ++addressBarHidden; }
    void showSavedDocuments() override { ++savedDocumentsShown; }

    bool isEditingDocument() const override { return editingDocument; }
    std::shared_ptr<platform::View> documentView() override { return document; }
    void resizeTextEditor() override { ++textEditorResizes; }
    // Shares `counter` with documentSelectionForMenu, so the order of counts and selections shows
    // in one list.
    void showDocumentCounts() override { counter.emplace_back("document"); }
    std::string documentSelectionForMenu() override
    {
        // Reads the text view's real selection. Only a non-empty one is logged, e.g. "selection
        // word"; an empty selection returns "" and logs nothing.
        std::string selected = document->selectedText();
        if (!selected.empty())
            counter.push_back("selection " + selected);
        return selected;
    }

    // The point is ignored; the answer is the avatarDragged flag.
    bool isAvatarDraggedAt(platform::Point) const override { return avatarDragged; }
    bool isReading() const override { return reading; }
    // Counts the pause but leaves `reading` as it was, so isReading keeps the test's value.
    void pauseReadAloud() override { ++pauses; }
    bool isGeneratingMP3() const override { return generatingMP3; }

    std::shared_ptr<platform::headless::WebViewWorld> world;
    std::shared_ptr<platform::View> screen;
    std::shared_ptr<platform::View> area;
    // The document sits in the lower part of the screen, 768 by 400 from y 500, which is the area
    // under the document view.
    std::shared_ptr<platform::TextView> document { std::make_shared<platform::TextView>(platform::Rect(0, 500, 768, 400)) };

    bool landscapeLeft { false };
    bool upsideDown { false };
    std::array<bool, 3> feedShown {};
    // A placeholder script, returned by reference, so it lives as long as the fake.
    std::string utilities { "/* the probes */" };
    // Height reported as available to the panes.
    double panesHeight { 960 };
    unsigned freeMemory { 100000 };
    bool haloMenuVisible { false };
    bool documentBarTapped { false };
    bool aboutPanelVisible { false };
    bool editingMail { false };
    bool launcherVisible { false };
    bool typingInLauncher { false };
    bool typingInScreenField { false };
    bool tapCurtainShown { false };
    bool editingDocument { false };
    bool avatarDragged { false };
    bool reading { false };
    bool generatingMP3 { false };

    // From here on are what the gestures caused, each in call order; the test reads them after
    // acting.
    std::vector<int> selectedTabs;
    int resizes { 0 };
    std::vector<platform::Point> drags;
    std::vector<std::pair<int, std::string>> restarts;
    std::vector<LinkMenu> linkMenus;
    bool contextualSheetVisible { false };
    std::vector<int> sheetChoices;
    std::string selectedWebText;
    int nSelectedWebWords { 0 };
    std::string selectedWebTags;
    int addressBarHidden { 0 };
    int savedDocumentsShown { 0 };
    int textEditorResizes { 0 };
    std::vector<std::string> counter;
    int pauses { 0 };
};

}
