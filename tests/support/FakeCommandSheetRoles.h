/*
 * Stands in for every role the command sheets use. Each request is appended to `asked` as a
 * string, and each query is answered from a public field the test sets beforehand. The constructor
 * gives each of the three panes fresh views from one shared headless web world. A test then checks
 * `asked` in call order.
 */
#pragma once

// FakeCommandSheetRoles: the screen around the sheets' commands in every role it plays for
// them. Three panes, each a headless web view; every request the commands make of the
// screen is written down as one line ("openURLInNewWindow http://a.test/"), so a test
// compares what a choice did with a list. The queries answer from plain fields.

#include "browser/CommandSheetRoles.h"
#include "browser/InPageScripts.h"
#include "browser/PaneState.h"

#include "screen/ScreenNotices.h"

#include "support/FakeDevice.h"
#include "support/FakePaneViews.h"
#include "support/FakePanes.h"

#include "platform/graphics/Image.h"
#include "platform/headless/WebViewDouble.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class FakeCommandSheetRoles final : public FakePanes, public FakeDevice, public ScreenNotices, public CommandSheetAllRoles {
public:
    // `world` is built in the initializer list, so it exists before the loop hands it to
    // basicPaneViews. Each pane gets basic views plus an activity indicator and a custom halo menu
    // button.
    FakeCommandSheetRoles() : world(platform::headless::WebViewWorld::create())
    {
        for (auto& state : panes) {
            PaneViews views = basicPaneViews(world);
            views.activityInd = std::make_shared<platform::ActivityIndicator>();
            views.haloBrowserMenuButton = platform::Button::create(platform::ButtonType::Custom);
            state.attachViews(std::move(views));
        }
    }

    // Returns a copy, so later changes to `pressed` do not reach a sheet that already asked.
    SheetPressedElements pressedElements() const override { return pressed; }
    void sheetClosed() override { asked.emplace_back("sheetClosed"); }
    bool isPaintingSketch() const override { return paintingSketch; }

    void noNetworkAlert() override { asked.emplace_back("noNetworkAlert"); }
    // The title and duration are dropped; only the text is recorded, after "tell ".
    void notify(const std::string&, const std::string& text, double) override { asked.push_back("tell " + text); }
    void hideCortain() override { asked.emplace_back("hideCortain"); }

    void deletePendingDocument() override { asked.emplace_back("deletePendingDocument"); }
    void setLauncherBackground(const std::shared_ptr<platform::Image>& picture) override
    {
        // Width and height are rounded to the nearest integer: a 1023.6 x 767.4 picture is
        // recorded as "setLauncherBackground 1024x767". The picture must not be null.
        const auto size = picture->size();
        asked.push_back(
            "setLauncherBackground " + std::to_string(std::lround(size.width)) + "x" + std::to_string(std::lround(size.height)));
    }

    const InPageScripts& inPageScripts() const override { return scripts; }
    void awaitShortenedLink(int number) override { asked.push_back("awaitShortenedLink " + std::to_string(number)); }
    void saveReadLaterOfflineSoon(int number) override { asked.push_back("saveReadLaterOfflineSoon " + std::to_string(number)); }

    void openURLInNewWindow(const std::string& url) override { asked.push_back("openURLInNewWindow " + url); }
    void facebookPostLink_textLink(const std::string& link, const std::string& text) override
    {
        asked.push_back("facebookPostLink_textLink " + link + " " + text);
    }
    void emailLinkContextMenu_textLink(const std::string& link, const std::string& text) override
    {
        asked.push_back("emailLinkContextMenu_textLink " + link + " " + text);
    }

    bool hasDocumentTextView() const override { return hasTextView; }
    std::string documentText() const override { return text; }
    bool isDocumentMaximized() const override { return maximized; }
    // Flipping `maximized` lets the next isDocumentMaximized() call see the change, as a real
    // toggle would.
    void maximizeMinimizeScribel() override
    {
        maximized = !maximized;
        asked.emplace_back("maximizeMinimizeScribel");
    }
    void minimizeScribelToolbar() override { asked.emplace_back("minimizeScribelToolbar"); }

    void emailScribel() override { asked.emplace_back("emailScribel"); }
    void previewHTMLScribel() override { asked.emplace_back("previewHTMLScribel"); }
    void makeRemoteTTS_lang(const std::string& spoken, const std::string& language) override
    {
        asked.push_back("makeRemoteTTS_lang " + spoken + " " + language);
    }

    // Shared by all three panes' web views.
    std::shared_ptr<platform::headless::WebViewWorld> world;
    InPageScripts scripts;
    SheetPressedElements pressed;
    bool paintingSketch { false };
    bool hasTextView { true };
    std::string text;
    bool maximized { false };
    // One line per request, in the order the commands made them.
    std::vector<std::string> asked;
};

}
