#pragma once

// FakeScreenWindowRoles: the screen around the screen window, in every role it asks of it.
// A window holds the main view under a 20-point status bar; the main view holds the
// document (its bar, title and text), the panes' area with the three panes' sheets (each
// with its bar's background and, on that, its toolbar; panes 1 and 2 folded into strips at
// the bottom, pane 3 at its resting place), the sketch (below the document's bar, so its
// points differ from the main view's), the tap curtain, the launcher's toolbar, and the
// URL and search bars parked below the screen. What the window asks the fake to do goes to
// one log, in order, as "operation argument"; the queries answer from plain fields.

#include "mainscreen/ScreenWindowRoles.h"

#include "browser/PaneLayout.h"

#include "platform/ui/TextView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

using ScreenWindowCallLog = std::vector<std::string>;

// "x,y", as points appear in the log.
inline std::string pointText(platform::Point point)
{
    auto number = [](double v) {
        std::string text = std::to_string(v);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
        return text;
    };
    return number(point.x) + "," + number(point.y);
}

class FakeScreenWindowRoles final : public ScreenWindowAllRoles {
public:
    static constexpr double kStatusBar = 20;
    static constexpr double kBar = 44;
    // Where the hidden URL and search bars wait.
    static constexpr double kParkedY = 1005;

    // A tablet's upright screen, or a phone's.
    explicit FakeScreenWindowRoles(bool tablet = true) : pad(tablet)
    {
        const double width = pad ? 768 : 320;
        const double height = (pad ? 1024 : 480) - kStatusBar;
        window = std::make_shared<platform::Window>(platform::Rect(0, 0, width, height + kStatusBar));
        main = platform::View::create(platform::Rect(0, kStatusBar, width, height));
        window->addSubview(main);

        document = platform::View::create(platform::Rect(0, 0, width, 400));
        documentBar = platform::View::create(platform::Rect(0, 0, width, kBar));
        documentTitle = platform::View::create(platform::Rect(0, kBar, width, 30));
        documentText = platform::TextView::create(platform::Rect(0, kBar + 30, width, 400 - kBar - 30));
        document->addSubview(documentBar);
        document->addSubview(documentTitle);
        document->addSubview(documentText);
        main->addSubview(document);

        panesArea = platform::View::create(platform::Rect(0, 0, width, height));
        main->addSubview(panesArea);
        for (std::size_t i = 0; i < 3; ++i) {
            sheets[i] = platform::View::create(platform::Rect(0, 0, width, height));
            barBackgrounds[i] = platform::View::create(platform::Rect(0, 0, width, kBar));
            paneToolbars[i] = platform::View::create(platform::Rect(0, 0, width / 2, kBar));
            barBackgrounds[i]->addSubview(paneToolbars[i]);
            sheets[i]->addSubview(barBackgrounds[i]);
            panesArea->addSubview(sheets[i]);
        }
        // Panes 1 and 2 folded at the bottom, pane 3 resting under the document.
        placeSheet(1, height - kBar);
        placeSheet(2, height - 2 * kBar);
        placeSheet(3, PaneLayout::restingTopOfPane3(pad, false, height));

        sketchView = platform::View::create(platform::Rect(0, kBar, width, height - kBar));
        main->addSubview(sketchView);
        curtain = platform::View::create(platform::Rect(0, 0, width, height));
        main->addSubview(curtain);
        launcherToolbar = platform::View::create(platform::Rect(0, 0, width, kBar));
        main->addSubview(launcherToolbar);
        URLToolbar = platform::View::create(platform::Rect(0, kParkedY, width, kBar));
        searchToolbar = platform::View::create(platform::Rect(0, kParkedY, width, kBar));
        main->addSubview(URLToolbar);
        main->addSubview(searchToolbar);
    }

    // Pane `number`'s sheet from `top` down to the bottom of the panes' area.
    void placeSheet(int number, double top)
    {
        auto& sheet = sheetOf(number);
        sheet->setFrame(platform::Rect(0, top, sheet->frame().width(), panesArea->bounds().height() - top));
    }
    std::shared_ptr<platform::View>& sheetOf(int number) { return sheets.at(static_cast<std::size_t>(number - 1)); }

    // The window has turned: the main view and the panes' area take its new size and keep
    // what lies in them where it was.
    void turnMainView(double width, double height)
    {
        main->setFrame(platform::Rect(0, kStatusBar, width, height));
        panesArea->setFrame(platform::Rect(0, 0, width, height));
    }

    // A finger on `view` at a point of the main view, continuing `taps` taps.
    std::shared_ptr<platform::Touch> touchOn(const std::shared_ptr<platform::View>& view, platform::Point inMainView, int taps = 1)
    {
        auto touch = std::make_shared<platform::Touch>(window, main->convertPointToView(inMainView, nullptr), taps, 0);
        touch->setView(view);
        return touch;
    }

    std::shared_ptr<platform::View> windowMainView() override { return main; }
    bool windowIsPad() const override { return pad; }

    TurnedViews windowTurnedViews() override { return { panesArea, document, URLToolbar, searchToolbar, sheets }; }
    void windowPrepareForTurn() override { heard("windowPrepareForTurn"); }
    void windowClosePopoverAndCurtain() override { heard("windowClosePopoverAndCurtain"); }
    void windowTurnHaloMenu(bool landscape) override { heard("windowTurnHaloMenu", landscape ? "landscape" : "portrait"); }

    void windowResizeWebViews() override { heard("windowResizeWebViews"); }
    void windowShowSelectedTab(int pane) override { heard("windowShowSelectedTab", std::to_string(pane)); }
    void windowDragPanes(platform::Point location) override { heard("windowDragPanes", pointText(location)); }
    void windowCancelPendingResize(bool andHalo) override { heard("windowCancelPendingResize", andHalo ? "and halo" : ""); }

    std::shared_ptr<platform::TextView> windowDocumentTextView() override { return documentText; }
    bool windowIsEditorFullScreen() const override { return editorFullScreen; }
    void windowResizeTextEditor() override { heard("windowResizeTextEditor"); }

    bool windowIsEditingMail() const override { return editingMail; }
    void windowSetTypingInField(bool typing) override { heard("windowSetTypingInField", typing ? "true" : "false"); }
    void windowHideLauncherIfVisible() override { heard("windowHideLauncherIfVisible"); }
    void windowKeyboardHidden() override { heard("windowKeyboardHidden"); }

    TouchedViews windowTouchedViews() override
    {
        return { curtain, launcherToolbar, documentText, documentBar, documentTitle, URLToolbar, paneToolbars, barBackgrounds };
    }
    bool windowCurtainTouched() override
    {
        heard("windowCurtainTouched");
        return curtainLetsTouchOn;
    }
    bool windowTouchesTakenElsewhere() const override { return touchesTakenElsewhere; }
    void windowNoteTouchDown(platform::Point location) override { heard("windowNoteTouchDown", pointText(location)); }
    void windowNoteDocumentToolbarTouched(bool touched) override { heard("windowNoteDocumentToolbarTouched", touched ? "true" : "false"); }
    void windowDispatchFirstTouch(platform::Point location) override { heard("windowDispatchFirstTouch", pointText(location)); }
    void windowTwoTapsSoon() override { heard("windowTwoTapsSoon"); }

    bool windowIsSketching() const override { return sketching; }
    platform::Point windowSketchPoint(const platform::Touch& touch, platform::Point) override
    {
        return touch.locationInView(sketchView.get());
    }
    void windowSketchBegan(platform::Point location) override { heard("windowSketchBegan", pointText(location)); }
    void windowSketchMoved(platform::Point location) override { heard("windowSketchMoved", pointText(location)); }
    void windowSketchEnded() override { heard("windowSketchEnded"); }

    bool windowAvatarGrabbed(platform::Point location) override { return avatarShown && avatar.contains(location); }
    void windowAvatarTapped() override { heard("windowAvatarTapped"); }
    void windowDragAvatar(platform::Point location) override { heard("windowDragAvatar", pointText(location)); }
    void windowReleaseAvatar() override { heard("windowReleaseAvatar"); }
    void windowRecentreAvatar() override { heard("windowRecentreAvatar"); }

    bool pad;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::View> main;
    std::shared_ptr<platform::View> document;
    std::shared_ptr<platform::View> documentBar;
    std::shared_ptr<platform::View> documentTitle;
    std::shared_ptr<platform::TextView> documentText;
    std::shared_ptr<platform::View> panesArea;
    std::array<std::shared_ptr<platform::View>, 3> sheets;
    std::array<std::shared_ptr<platform::View>, 3> barBackgrounds;
    std::array<std::shared_ptr<platform::View>, 3> paneToolbars;
    std::shared_ptr<platform::View> sketchView;
    std::shared_ptr<platform::View> curtain;
    std::shared_ptr<platform::View> launcherToolbar;
    std::shared_ptr<platform::View> URLToolbar;
    std::shared_ptr<platform::View> searchToolbar;

    bool editorFullScreen { false };
    bool editingMail { false };
    bool curtainLetsTouchOn { true };
    bool touchesTakenElsewhere { false };
    bool sketching { false };
    // The avatar's place in the main view, where a finger grabs it while it shows.
    bool avatarShown { true };
    platform::Rect avatar { 300, 600, 180, 180 };

    ScreenWindowCallLog calls;

private:
    void heard(const std::string& operation, const std::string& argument = {})
    {
        calls.push_back(argument.empty() ? operation : operation + " " + argument);
    }
};

}
