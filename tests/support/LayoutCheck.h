#pragma once

// What a person sees of the whole window after a step, checked on the view tree once the
// step's animations have run out:
// - every control that shows lies wholly inside the window and inside what its clipping
//   ancestors leave of it (a control cut by an edge or left in a shrunken box is broken);
// - nothing but a pop-up lies over the open document, or over the bar of the pane that
//   has the focus (the document, floating over the panes, may lie over that bar);
// - no other pane's bar, field or button lies over a page that shows, so its last line can
//   be scrolled into sight, and a page that shows has a useful height;
// - the screen is not shifted inside the window;
// - the document shows, or is put away (closed, or covered by an arrangement of the
//   panes): no blank area is left where it was; and no large region of the screen shows
//   nothing (a pane's sheet its page leaves empty, or the backdrop).
// - every pop-up (a popover, an action sheet, a menu, a toast) lies wholly inside the
//   window, and no toast lies over a control of the open find bar.
// - the open document's text shows a useful height (about eight lines, or a third of the
//   screen; a few lines on the phone), the document alone fills the screen with it, and
//   the caret's line lies in the part of the text a person sees while it is typed in.
// Each fault names the view (its outlet name, or its kind inside the nearest named view)
// and where it is.

#include "support/AnimationClock.h"

#include "platform/ui/Animation.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {
class MainScreenUnderTest;
}

namespace platform::gtk {
class WindowGtk;
}

namespace journey {

class LayoutCheck {
public:
    // `shown`, when given, is the real window that shows `window`.
    LayoutCheck(const testsupport::MainScreenUnderTest& screen, platform::Window& window, const platform::gtk::WindowGtk* shown = nullptr);

    // Every fault found, one line each; empty when the layout is sound.
    std::vector<std::string> faults();

    // The document window, when a person sees it (not closed, nor wholly under the panes).
    std::shared_ptr<platform::View> shownDocument() const;

    bool showsInWindow(const platform::View& view) const;

    // The application's screen: the window less the system's status strip above it.
    platform::Rect screen() const;

    // What the window and the clipping ancestors leave of the view, in window points.
    platform::Rect visiblePart(const platform::View& view) const;

    // The height of pane `number`'s page that a person sees (not under another pane), in
    // window points; 0 when the page does not show.
    double shownPageHeight(int number);
    // The least height a page that shows must have.
    double usefulPageHeight() const;
    // The part of the open document's text a person sees (nothing but a pop-up over it), in
    // window points: the longest run of its rows that shows; empty when none does.
    platform::Rect shownTextArea() const;
    // The least height the text of an open document must show.
    double usefulTextHeight() const;

    // The view's outlet name, or its kind inside the nearest named view, for a fault.
    std::string nameOf(const platform::View& view) const;

private:
    // `room` is what the window and the clipping ancestors leave, in window points.
    void visit(const platform::View& view, const platform::Rect& room);
    bool isPopUp(const platform::View& view) const;
    // Samples the area; every point must reach one of `owners` or a pop-up.
    void expectReached(const platform::Rect& area, const std::vector<const platform::View*>& owners, const std::string& what);
    void checkUncovered();
    void checkPages();
    void checkNoBlankWhereTheDocumentWas();
    // A large region that shows nothing: the screen's backdrop, or a pane's sheet its page
    // does not fill.
    void checkNoEmptyRegion();
    void checkPopUpsInside();
    void checkFindBarUncovered();
    // A pane bar's buttons clear of its other controls and marks.
    void checkBarsUnjumbled();
    // The open document's text: its room, and the caret in sight.
    void checkDocumentText();
    // Samples the page's visible part down its middle; what covers it, row by row.
    struct PageRows {
        double shown { 0 };
        std::string coveredBy;
        platform::Point coveredAt;
        // Something besides the panes lies over part of it.
        bool underOther { false };
    };
    PageRows pageRows(int number);

    const testsupport::MainScreenUnderTest& m_screen;
    platform::Window& m_window;
    const platform::gtk::WindowGtk* m_shown;
    std::map<const platform::View*, std::string> m_names;
    std::vector<std::string> m_faults;
};

}
