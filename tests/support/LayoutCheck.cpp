/*
 * Finds layout faults in a window by walking its view tree and by hit-testing grids of sample
 * points, and returns them as readable lines. The constructor maps each outlet's view to its
 * outlet name so that nameOf can label a fault. faults() clears the list and then runs visit over
 * the tree and each check in a fixed order, and every check appends to the shared m_faults. The
 * checks share screen(), visiblePart(), showsInWindow() and isPopUp(), which all work in window
 * points. m_shown, the real window, is optional: without it the stage shift and the window's own
 * pop-up frames are not checked.
 */
#include "support/LayoutCheck.h"

#include "support/MainScreenUnderTest.h"

#include "browser/PaneLayout.h"
#include "browser/WebPanes.h"
#include "editor/DocumentEditor.h"
#include "editor/Sketch.h"
#include "mainscreen/ControllerOutlets.h"
#include "mainscreen/Halo.h"
#include "mainscreen/HaloMenuButton.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/Launcher.h"
#include "mainscreen/ToastNotificationButton.h"
#include "speech/ReadAloud.h"
#include "speech/avatar/MVMorphProject.h"
#include "views/PVPopoverContainerView.h"
#include "views/PVTouchableView.h"

#include "platform/gtk/WindowGtk.h"
#include "platform/render/TextInputGeometry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WebView.h"

#include <sstream>

namespace journey {

namespace {

// Formats as "(minX, minY, width x height)" with default stream formatting; a rect at 10, 20 of 30
// by 40 reads "(10, 20, 30 x 40)".
std::string describe(const platform::Rect& rect)
{
    std::ostringstream text;
    text << "(" << rect.minX() << ", " << rect.minY() << ", " << rect.width() << " x " << rect.height() << ")";
    return text.str();
}

// A label counts only when it has text, so an empty label is treated as decoration. An image view
// is never a control here; checkBarsUnjumbled adds those on its own.
bool isControl(const platform::View& view)
{
    if (auto label = dynamic_cast<const platform::Label*>(&view))
        return !label->text().empty();
    return dynamic_cast<const platform::Button*>(&view) || dynamic_cast<const platform::TextField*>(&view)
        || dynamic_cast<const platform::TextView*>(&view) || dynamic_cast<const platform::SegmentedControl*>(&view);
}

// The view the interface names so, null when it has none.
std::shared_ptr<platform::View> outletView(const testsupport::MainScreenUnderTest& screen, const std::string& name)
{
    // Null also when the outlet exists but is not a View.
    return std::dynamic_pointer_cast<platform::View>(screen.outlet(name));
}

}

LayoutCheck::LayoutCheck(const testsupport::MainScreenUnderTest& screen, platform::Window& window, const platform::gtk::WindowGtk* shown)
    : m_screen(screen),
      m_window(window),
      m_shown(shown)
{
    // Outlets that are absent or not views are skipped. When two outlets share one view, emplace
    // keeps the first name.
    for (const auto& name : mainscreen::controllerOutletNames()) {
        if (auto view = outletView(screen, name))
            m_names.emplace(view.get(), name);
    }
}

std::vector<std::string> LayoutCheck::faults()
{
    // Cleared first so that each call reports only the layout as it stands now.
    m_faults.clear();
    // Each top-level view starts with the whole screen as its room, and visit narrows that room at
    // clipping views.
    for (const auto& view : m_window.subviews())
        visit(*view, screen());
    checkUncovered();
    checkPages();
    checkNoBlankWhereTheDocumentWas();
    checkNoEmptyRegion();
    checkPopUpsInside();
    checkFindBarUncovered();
    checkBarsUnjumbled();
    checkDocumentText();
    // Checked only with the real window; a shift in either axis is a fault, and the message
    // truncates it to whole points.
    if (m_shown) {
        const platform::Point shift = m_shown->stageShift();
        if (shift.x != 0 || shift.y != 0) {
            m_faults.push_back(
                "the screen is shifted inside the window by (" + std::to_string(int(shift.x)) + ", " + std::to_string(int(shift.y)) + ")");
        }
    }
    return m_faults;
}

// Samples the web view's visible part in rows 4 points apart, from 1 point inside its top to 1
// point inside its bottom, at a quarter, the middle and three quarters across.
LayoutCheck::PageRows LayoutCheck::pageRows(int number)
{
    PageRows rows;
    const std::string n = std::to_string(number);
    auto web = outletView(m_screen, "webView" + n);
    auto sheet = outletView(m_screen, "browserView" + n);
    // With either view missing or unseen, the zeroed rows come back, so the page counts as 0 high.
    if (!web || !sheet || !showsInWindow(*web) || !showsInWindow(*sheet))
        return rows;
    const platform::Rect part = visiblePart(*web);
    constexpr double step = 4;
    for (double y = part.minY() + 1; y < part.maxY() - 1; y += step) {
        for (double x : { part.minX() + part.width() / 4, part.midX(), part.maxX() - part.width() / 4 }) {
            auto hit = m_window.hitTest({ x, y }, nullptr);
            // A sample shows the page when it hits nothing, the web view or its content, or a
            // pop-up. Only the middle column adds height, 4 points per row, so 50 middle samples
            // that show give 200 points.
            if (!hit || hit == web || hit->isDescendantOfView(web.get()) || isPopUp(*hit)) {
                rows.shown += x == part.midX() ? step : 0;
                continue;
            }
            bool onPane = false;
            // A hit on the page's own sheet (its bar, say) counts as being on a pane but not as a
            // cover. Only the first cover by another pane is kept.
            for (int other = 1; other <= 3; ++other) {
                auto cover = outletView(m_screen, "browserView" + std::to_string(other));
                if (!cover || !(hit == cover || hit->isDescendantOfView(cover.get())))
                    continue;
                onPane = true;
                if (other != number && rows.coveredBy.empty()) {
                    rows.coveredBy = nameOf(*hit);
                    rows.coveredAt = { x, y };
                }
            }
            // The library, a key bar, the document: put over the page for a while.
            rows.underOther = rows.underOther || !onPane;
        }
    }
    return rows;
}

double LayoutCheck::shownPageHeight(int number)
{
    // Runs the whole sampling again on each call.
    return pageRows(number).shown;
}

double LayoutCheck::usefulPageHeight() const
{
    // Never below 120: a screen 1024 high gives about 170.7, and one 600 high gives 120.
    return std::max(120.0, screen().height() / 6);
}

void LayoutCheck::checkPages()
{
    for (int number = 1; number <= 3; ++number) {
        const PageRows rows = pageRows(number);
        // At most one middle row showing counts as a page that does not show.
        if (rows.shown <= 4)
            continue;
        const std::string page = "pane " + std::to_string(number) + "'s page";
        // A cover by another pane is reported whatever the page's height.
        if (!rows.coveredBy.empty()) {
            m_faults.push_back(rows.coveredBy + " lies over " + page + " at (" + std::to_string(int(rows.coveredAt.x)) + ", "
                + std::to_string(int(rows.coveredAt.y)) + "): what it covers cannot be scrolled into sight");
        }
        // The short-page fault is left out while something that is not a pane lies over the page,
        // since that cover is taken to be temporary.
        if (rows.shown < usefulPageHeight() && !rows.underOther) {
            m_faults.push_back(page + " shows only " + std::to_string(int(rows.shown)) + " points high, less than the useful "
                + std::to_string(int(usefulPageHeight())));
        }
    }
}

void LayoutCheck::checkNoBlankWhereTheDocumentWas()
{
    auto document = outletView(m_screen, "scribelsView");
    // Closed, or showing: nothing to look for.
    if (!document || document->isHidden() || shownDocument())
        return;
    // The bare main view is what a blank sample hits.
    const auto main = m_screen.view();
    const platform::Rect area = screen();
    // About nine samples each way, at least 8 points apart; a screen 1024 wide steps about 113.8
    // points.
    const double stepX = std::max(8.0, area.width() / 9), stepY = std::max(8.0, area.height() / 9);
    for (double y = area.minY() + 3; y < area.maxY() - 2; y += stepY) {
        for (double x = area.minX() + 3; x < area.maxX() - 2; x += stepX) {
            auto hit = m_window.hitTest({ x, y }, nullptr);
            // Only the first blank sample is reported, and the check stops there.
            if (!hit || hit == main) {
                m_faults.push_back("the document is neither shown nor put away: nothing shows at (" + std::to_string(int(x)) + ", "
                    + std::to_string(int(y)) + ")");
                return;
            }
        }
    }
}

void LayoutCheck::checkNoEmptyRegion()
{
    // What shows nothing of its own: the screen's backdrop, and a pane's sheet where its
    // page does not reach.
    std::vector<const platform::View*> empty;
    // A hit on any of these views counts as showing nothing.
    if (auto main = m_screen.view())
        empty.push_back(main.get());
    for (int number = 1; number <= 3; ++number) {
        if (auto sheet = outletView(m_screen, "browserView" + std::to_string(number)))
            empty.push_back(sheet.get());
    }
    // The room above the panes is the document's: closed, or folded to a note, it leaves
    // that room empty on purpose (checkNoBlankWhereTheDocumentWas looks at it).
    double documentRoomBottom = screen().maxY();
    // The document's room ends at the top of the highest pane sheet that shows; with no sheet
    // showing it reaches the screen's foot.
    for (int number = 1; number <= 3; ++number) {
        auto sheet = outletView(m_screen, "browserView" + std::to_string(number));
        if (sheet && showsInWindow(*sheet))
            documentRoomBottom = std::min(documentRoomBottom, visiblePart(*sheet).minY());
    }
    const platform::Rect area = screen();
    constexpr double step = 12;
    // Cells of 12 points; int truncation drops a partial cell at the right and bottom edges.
    const int columns = int(area.width() / step), rows = int(area.height() / step);
    // A screen less than one cell wide or high has no grid to check.
    if (columns <= 0 || rows <= 0)
        return;
    std::vector<char> blank(std::size_t(columns) * std::size_t(rows), 0);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const platform::Point at { area.minX() + (column + 0.5) * step, area.minY() + (row + 0.5) * step };
            auto hit = m_window.hitTest(at, nullptr);
            const bool nothing = !hit || std::find(empty.begin(), empty.end(), hit.get()) != empty.end();
            // Only the backdrop above the document's room is skipped; a sheet's empty part there
            // still counts as blank.
            if (nothing && hit == m_screen.view() && at.y < documentRoomBottom)
                continue;
            // An empty view that lies inside a pop-up, per isPopUp's ancestor walk, is not blank.
            // Skipped cells stay 0.
            blank[std::size_t(row) * std::size_t(columns) + std::size_t(column)] = nothing && !(hit && isPopUp(*hit));
        }
    }
    // A blank region as large as a short page: a strip or a gap between panes is not one.
    std::vector<char> seen(blank.size(), 0);
    // Flood fill over cells that touch by an edge, kept on an explicit stack, tracking each
    // region's cell count and bounding box.
    for (std::size_t start = 0; start < blank.size(); ++start) {
        if (!blank[start] || seen[start])
            continue;
        int minRow = rows, maxRow = -1, minColumn = columns, maxColumn = -1;
        std::size_t cells = 0;
        std::vector<std::size_t> todo { start };
        seen[start] = 1;
        while (!todo.empty()) {
            const std::size_t at = todo.back();
            todo.pop_back();
            ++cells;
            const int row = int(at) / columns, column = int(at) % columns;
            minRow = std::min(minRow, row);
            maxRow = std::max(maxRow, row);
            minColumn = std::min(minColumn, column);
            maxColumn = std::max(maxColumn, column);
            auto visitCell = [&](int r, int c) {
                if (r < 0 || c < 0 || r >= rows || c >= columns)
                    return;
                const std::size_t next = std::size_t(r) * std::size_t(columns) + std::size_t(c);
                if (blank[next] && !seen[next]) {
                    seen[next] = 1;
                    todo.push_back(next);
                }
            };
            visitCell(row - 1, column);
            visitCell(row + 1, column);
            visitCell(row, column - 1);
            visitCell(row, column + 1);
        }
        const double width = (maxColumn - minColumn + 1) * step, height = (maxRow - minRow + 1) * step;
        // The bounding box must be at least 96 by 96 and the cells must cover 96 by 96 points,
        // that is 64 cells of 144 square points. A 12-point strip fails on width, and a thin
        // L-shaped region with a large box fails on its cell count.
        if (width >= 96 && height >= 96 && double(cells) * step * step >= 96 * 96) {
            const platform::Rect region(area.minX() + minColumn * step, area.minY() + minRow * step, width, height);
            m_faults.push_back("an empty region " + describe(region) + " shows nothing: no page, document or bar fills it");
            // Only the first large region is reported.
            return;
        }
    }
}

void LayoutCheck::checkPopUpsInside()
{
    // True when the part inside the area falls short of the frame by more than half a point in
    // width or height.
    auto reachesOut = [](const platform::Rect& frame, const platform::Rect& area) {
        const platform::Rect inside = frame.intersection(area);
        return inside.width() < frame.width() - 0.5 || inside.height() < frame.height() - 0.5;
    };
    // Drawn in the tree: the popovers and the toasts.
    std::vector<const platform::View*> views;
    // Depth first on an explicit stack. A hidden or nearly transparent view (alpha below 0.02) is
    // skipped together with everything under it.
    for (const auto& view : m_window.subviews())
        views.push_back(view.get());
    while (!views.empty()) {
        const platform::View* view = views.back();
        views.pop_back();
        if (view->isHidden() || view->alpha() < 0.02)
            continue;
        // A popover or a toast is checked against the window's bounds, and what lies inside it is
        // not walked.
        if (dynamic_cast<const PVPopoverContainerView*>(view) || dynamic_cast<const ToastNotificationButton*>(view)) {
            const platform::Rect frame = view->convertRectToView(view->bounds(), nullptr);
            if (reachesOut(frame, m_window.bounds())) {
                m_faults.push_back(std::string(dynamic_cast<const ToastNotificationButton*>(view) ? "a toast" : "a popover") + " at "
                    + describe(frame) + " reaches past the window's edge " + describe(m_window.bounds()));
            }
            continue;
        }
        for (const auto& subview : view->subviews())
            views.push_back(subview.get());
    }
    // The window's own: action sheets and menus.
    if (!m_shown)
        return;
    // The window's own pop-ups are checked against its shown area, not against the view window's
    // bounds.
    const platform::Rect area = m_shown->shownArea();
    for (const auto& frame : m_shown->popUpFrames()) {
        if (reachesOut(frame, area))
            m_faults.push_back("a pop-up at " + describe(frame) + " reaches past the window's edge " + describe(area));
    }
}

void LayoutCheck::checkFindBarUncovered()
{
    // The bar must show before its controls are sampled.
    auto bar = outletView(m_screen, "searchToolBar");
    if (!bar || !showsInWindow(*bar))
        return;
    std::vector<const platform::View*> views { bar.get() };
    while (!views.empty()) {
        const platform::View* view = views.back();
        views.pop_back();
        if (view->isHidden() || view->alpha() < 0.02)
            continue;
        // Only controls are sampled; every other view is walked through to its subviews.
        if (!isControl(*view)) {
            for (const auto& subview : view->subviews())
                views.push_back(subview.get());
            continue;
        }
        const platform::Rect part = visiblePart(*view);
        if (part.isEmpty())
            continue;
        // Five samples: the centre and each corner, 2 points inside.
        for (const platform::Point at : { platform::Point { part.midX(), part.midY() },
                 platform::Point { part.minX() + 2, part.minY() + 2 }, platform::Point { part.maxX() - 2, part.minY() + 2 },
                 platform::Point { part.minX() + 2, part.maxY() - 2 }, platform::Point { part.maxX() - 2, part.maxY() - 2 } }) {
            auto hit = m_window.hitTest(at, nullptr);
            bool toast = false;
            // The hit view and its ancestors are searched for a toast, so a hit on anything inside
            // a toast counts.
            for (const platform::View* above = hit.get(); above && !toast; above = above->superview().get())
                toast = dynamic_cast<const ToastNotificationButton*>(above) != nullptr;
            if (toast) {
                m_faults.push_back("a toast lies over " + nameOf(*view) + " of the find bar at (" + std::to_string(int(at.x)) + ", "
                    + std::to_string(int(at.y)) + ")");
                // At most one fault per control.
                break;
            }
        }
    }
}

void LayoutCheck::checkBarsUnjumbled()
{
    for (int number = 1; number <= 3; ++number) {
        auto bar = outletView(m_screen, "toolBar" + std::to_string(number));
        if (!bar || !showsInWindow(*bar))
            continue;
        // What the bar shows a person: its controls, and the marks that answer the pointer.
        std::vector<const platform::View*> shown;
        // Only the bar's direct children are gathered, so their frames share the bar's
        // coordinates.
        for (const auto& child : bar->subviews()) {
            if (child->isHidden() || child->alpha() < 0.02 || child->frame().isEmpty())
                continue;
            // An image view that takes touches counts as a mark a person can tap.
            const bool mark = dynamic_cast<const platform::ImageView*>(child.get()) && child->isUserInteractionEnabled();
            if (isControl(*child) || mark)
                shown.push_back(child.get());
        }
        for (std::size_t i = 0; i < shown.size(); ++i) {
            for (std::size_t j = i + 1; j < shown.size(); ++j) {
                // A pair is judged only when at least one of them is a button; two overlapping
                // labels pass.
                const bool buttons = dynamic_cast<const platform::Button*>(shown[i]) || dynamic_cast<const platform::Button*>(shown[j]);
                const platform::Rect both = shown[i]->frame().intersection(shown[j]->frame());
                // The overlap must exceed 2 points each way, so frames that just touch pass. Every
                // overlapping pair is reported.
                if (buttons && both.width() > 2 && both.height() > 2) {
                    m_faults.push_back(nameOf(*shown[i]) + " at " + describe(shown[i]->convertRectToView(shown[i]->bounds(), nullptr))
                        + " overlaps " + nameOf(*shown[j]) + " at " + describe(shown[j]->convertRectToView(shown[j]->bounds(), nullptr))
                        + " on the bar of pane " + std::to_string(number));
                }
            }
        }
    }
}

platform::Rect LayoutCheck::shownTextArea() const
{
    auto text = outletView(m_screen, "scribelContentTextView");
    if (!text || !shownDocument() || !showsInWindow(*text))
        return {};
    const platform::Rect part = visiblePart(*text);
    // Row by row, a row shows where every sample across it reaches the text.
    constexpr double step = 2;
    double bestTop = 0, bestBottom = 0, runTop = -1;
    // Rows 2 points apart, each sampled at its middle height at the same three columns as a page.
    for (double y = part.minY() + step / 2; y < part.maxY(); y += step) {
        bool shows = true;
        for (double x : { part.minX() + part.width() / 4, part.midX(), part.maxX() - part.width() / 4 }) {
            auto hit = m_window.hitTest({ x, y }, nullptr);
            if (!hit || !(hit == text || hit->isDescendantOfView(text.get()) || isPopUp(*hit)))
                shows = false;
        }
        // A run starts at the top edge of its first showing row; -1 marks that no run is open.
        if (shows && runTop < 0)
            runTop = y - step / 2;
        // The best run is replaced only by a strictly longer one, so a tie keeps the earlier run.
        // Its bottom is clipped to the visible part.
        if (shows && y + step / 2 - runTop > bestBottom - bestTop) {
            bestTop = runTop;
            bestBottom = std::min(part.maxY(), y + step / 2);
        }
        if (!shows)
            runTop = -1;
    }
    // When no row shows, the result has zero height at top 0.
    return platform::Rect(part.minX(), bestTop, part.width(), bestBottom - bestTop);
}

double LayoutCheck::usefulTextHeight() const
{
    auto text = std::dynamic_pointer_cast<platform::TextView>(outletView(m_screen, "scribelContentTextView"));
    // Falls back to a 24-point line when the outlet is not a text view.
    const double line = text ? text->font().lineHeight() : 24;
    const double insets = 2 * platform::TextView::kTextInset;
    // A phone needs three lines or a quarter of the screen, whichever is less; otherwise eight
    // lines or a third. For example, with a 20-point line and a screen 768 high, the tablet needs
    // min(160 plus the insets, 256).
    if (platform::Device::current().userInterfaceIdiom() == platform::UserInterfaceIdiom::Phone)
        return std::min(3 * line + insets, screen().height() / 4);
    return std::min(8 * line + insets, screen().height() / 3);
}

void LayoutCheck::checkDocumentText()
{
    auto text = std::dynamic_pointer_cast<platform::TextView>(outletView(m_screen, "scribelContentTextView"));
    if (!text || !shownDocument() || !showsInWindow(*text))
        return;
    const DocumentEditor& editor = m_screen.documentEditor();
    const platform::Rect area = shownTextArea();
    // A phone wider than it is tall.
    const bool phoneTurned
        = platform::Device::current().userInterfaceIdiom() == platform::UserInterfaceIdiom::Phone && screen().width() > screen().height();
    // A note is as small as the person made it; the phone's turned screen is too short for
    // text and a page both, and gives the room to the page.
    if (!editor.isLaidOutAsStickyNote() && !phoneTurned && area.height() < usefulTextHeight() - 1) {
        m_faults.push_back("the open document's text shows only " + std::to_string(int(area.height())) + " points high at " + describe(area)
            + ", less than the useful " + std::to_string(int(usefulTextHeight())));
    }
    // Alone, the document has the whole screen: its text reaches down to the screen's foot.
    if (editor.scribelsVisible() && !editor.isLaidOutAsStickyNote() && area.maxY() < screen().maxY() - 2 * text->font().lineHeight()) {
        m_faults.push_back("the document alone leaves the screen empty below its text, which ends at " + std::to_string(int(area.maxY()))
            + " of " + std::to_string(int(screen().maxY())));
    }
    // The caret counts only while the text view is being typed in.
    if (!text->isFirstResponder())
        return;
    // The caret is converted to window points, like the area, and may lie up to 2.5 points beyond
    // it.
    const platform::Rect caret = text->convertRectToView(platform::textinput::caretRect(*text), nullptr);
    if (caret.minY() < area.minY() - 2.5 || caret.maxY() > area.maxY() + 2.5) {
        m_faults.push_back("the caret's line at " + describe(caret) + " lies outside the text a person sees, " + describe(area));
    }
}

std::shared_ptr<platform::View> LayoutCheck::shownDocument() const
{
    // Not shown when the outlet is missing or the view does not show in the window.
    auto document = outletView(m_screen, "scribelsView");
    if (!document || !showsInWindow(*document))
        return nullptr;
    // The three panes side by side put it away, whatever their titles' strip leaves of it.
    if (m_screen.paneLayout().isTriViewActive())
        return nullptr;
    // An arrangement of the panes over the whole document puts it away.
    const platform::Rect part = visiblePart(*document);
    // The same kind of grid as the blank check: about nine samples each way, at least 8 points
    // apart, 3 points inside the edges.
    for (double y = part.minY() + 3; y < part.maxY() - 2; y += std::max(8.0, part.height() / 9)) {
        for (double x = part.minX() + 3; x < part.maxX() - 2; x += std::max(8.0, part.width() / 9)) {
            auto hit = m_window.hitTest({ x, y }, nullptr);
            // One sample that reaches the document or its content is enough to count it as shown.
            if (hit && (hit == document || hit->isDescendantOfView(document.get())))
                return document;
        }
    }
    return nullptr;
}

bool LayoutCheck::showsInWindow(const platform::View& view) const
{
    // Hidden or nearly transparent anywhere up the chain hides the view.
    for (const platform::View* at = &view; at; at = at->superview().get()) {
        if (at->isHidden() || at->alpha() < 0.02)
            return false;
    }
    // The view must also belong to this window and keep some visible part.
    return view.window().get() == &m_window && !visiblePart(view).isEmpty();
}

platform::Rect LayoutCheck::screen() const
{
    auto main = m_screen.view();
    // The main view's bounds in window points, cut to the window; the whole window when there is
    // no main view.
    return main ? main->convertRectToView(main->bounds(), nullptr).intersection(m_window.bounds()) : m_window.bounds();
}

platform::Rect LayoutCheck::visiblePart(const platform::View& view) const
{
    // First cut to the screen, then to each clipping ancestor's bounds; the walk stops once
    // nothing is left.
    platform::Rect part = view.convertRectToView(view.bounds(), nullptr).intersection(screen());
    for (auto above = view.superview(); above && !part.isEmpty(); above = above->superview()) {
        if (above->clipsToBounds())
            part = part.intersection(above->convertRectToView(above->bounds(), nullptr));
    }
    return part;
}

std::string LayoutCheck::nameOf(const platform::View& view) const
{
    // A view with an outlet name of its own is given that name alone.
    if (auto named = m_names.find(&view); named != m_names.end())
        return named->second;
    std::string kind = "view";
    if (auto button = dynamic_cast<const platform::Button*>(&view))
        kind = "button '" + button->currentTitle().value_or("") + "'";
    else if (auto label = dynamic_cast<const platform::Label*>(&view))
        kind = "label '" + label->text() + "'";
    else if (dynamic_cast<const platform::TextField*>(&view))
        kind = "text field";
    else if (dynamic_cast<const platform::SegmentedControl*>(&view))
        kind = "segmented control";
    else if (dynamic_cast<const platform::WebView*>(&view))
        kind = "web view";
    // The kind is tied to the nearest named ancestor, as in "button 'Back' in toolBar2"; with none
    // it stands alone.
    for (auto above = view.superview(); above; above = above->superview()) {
        if (auto named = m_names.find(above.get()); named != m_names.end())
            return kind + " in " + named->second;
    }
    return kind;
}

void LayoutCheck::visit(const platform::View& view, const platform::Rect& room)
{
    // A hidden or nearly transparent view is skipped with all it holds.
    if (view.isHidden() || view.alpha() < 0.02)
        return;
    const platform::Rect frame = view.convertRectToView(view.bounds(), nullptr);
    // A control as large as half the screen is a backdrop that catches taps, not a
    // control a person reads.
    const bool backdrop = frame.width() * frame.height() > room.width() * room.height() / 2;
    if (isControl(view) && !backdrop && frame.width() > 0 && frame.height() > 0) {
        // A control wholly out of the room is parked off the screen; one partly in it is cut.
        const platform::Rect shown = frame.intersection(room);
        // 1.5 points of slack on each axis before a control counts as cut.
        const bool whole = shown.width() >= frame.width() - 1.5 && shown.height() >= frame.height() - 1.5;
        // A control wholly outside its room (an empty intersection) is not reported.
        if (!shown.isEmpty() && !whole) {
            m_faults.push_back(nameOf(view) + " at " + describe(frame) + " is cut to " + describe(shown) + " by "
                + (room == screen() ? std::string("the screen's edge") : "its box " + describe(room)));
        }
        // A control's own subviews are never visited.
        return;
    }
    // The room narrows only at views that clip to their bounds.
    const platform::Rect inner = view.clipsToBounds() ? room.intersection(frame) : room;
    if (inner.isEmpty())
        return;
    for (const auto& subview : view.subviews())
        visit(*subview, inner);
}

bool LayoutCheck::isPopUp(const platform::View& view) const
{
    // The halo menu's view, when its controller exists.
    const auto* halo = m_screen.halo().haloMenuVC() ? m_screen.halo().haloMenuVC()->view().get() : nullptr;
    // The tap-blocking curtain lies over everything under the launcher or the address
    // bar while one of them is up, so that a tap anywhere else puts it away.
    const auto curtain = outletView(m_screen, "transparentCortain");
    // The sketch is drawn over the whole screen while its pens are out.
    const platform::View* sketch = m_screen.sketch().isPaintingMode() ? m_screen.sketch().sketchView().get() : nullptr;
    // A screen presented over the main screen (a form, a composer) covers it on purpose.
    const auto presented = m_screen.presentedScreen();
    const platform::View* modal = presented && presented->isViewLoaded() ? presented->view().get() : nullptr;
    // The launcher, while it is up, slides over the panes' bars until it is put away.
    const auto launcher = m_screen.launcher().isLauncherVisible() ? outletView(m_screen, "launcherView") : nullptr;
    // The talking avatar floats over the document while it shows.
    const auto& avatar = m_screen.readAloud().prj();
    const platform::View* face = avatar && !avatar->isAvatarHidden() ? avatar->mview.get() : nullptr;
    // The view counts as a pop-up when it or any ancestor matches one of these views, or is a
    // popover, touchable, toast or halo button.
    for (const platform::View* at = &view; at; at = at->superview().get()) {
        if (at == halo || at == curtain.get() || (launcher && at == launcher.get()) || (sketch && at == sketch) || (modal && at == modal)
            || (face && at == face) || dynamic_cast<const PVPopoverContainerView*>(at) || dynamic_cast<const PVTouchableView*>(at)
            || dynamic_cast<const ToastNotificationButton*>(at) || dynamic_cast<const HaloMenuButton*>(at))
            return true;
    }
    return false;
}

void LayoutCheck::expectReached(const platform::Rect& area, const std::vector<const platform::View*>& owners, const std::string& what)
{
    // About nine columns and five rows, at least 8 points apart, 3 points inside the area's edges.
    const double stepX = std::max(8.0, area.width() / 9), stepY = std::max(8.0, area.height() / 5);
    for (double y = area.minY() + 3; y < area.maxY() - 2; y += stepY) {
        for (double x = area.minX() + 3; x < area.maxX() - 2; x += stepX) {
            auto hit = m_window.hitTest({ x, y }, nullptr);
            // Samples that hit nothing or a pop-up pass.
            if (!hit || isPopUp(*hit))
                continue;
            const bool owned = std::any_of(owners.begin(), owners.end(),
                [&](const platform::View* owner) { return hit.get() == owner || hit->isDescendantOfView(owner); });
            if (!owned) {
                m_faults.push_back(nameOf(*hit) + " at " + describe(hit->convertRectToView(hit->bounds(), nullptr)) + " covers " + what
                    + " at (" + std::to_string(int(x)) + ", " + std::to_string(int(y)) + ")");
                // Only the first covered sample of an area is reported.
                return;
            }
        }
    }
}

void LayoutCheck::checkUncovered()
{
    // The document's own bar and its text; the main tool bar may lie over the rest of
    // its window.
    auto document = shownDocument();
    // The document's bar and text may be reached only by the document itself or a pop-up.
    if (document) {
        for (const auto& part : { outletView(m_screen, "scribelToolBar"), outletView(m_screen, "scribelContentTextView") }) {
            if (part && showsInWindow(*part))
                expectReached(visiblePart(*part), { document.get() }, "the open document");
        }
    }
    // Every shown pane's bar, the current one's or not: another pane's button lying over
    // it takes the clicks meant for its own.
    for (int number = 1; number <= 3; ++number) {
        const std::string n = std::to_string(number);
        auto browserView = outletView(m_screen, "browserView" + n);
        auto toolBar = outletView(m_screen, "toolBar" + n);
        if (browserView && toolBar && showsInWindow(*browserView) && showsInWindow(*toolBar)) {
            // A pane's bar may be reached by its own sheet, or by the document floating over it
            // while the document shows.
            std::vector<const platform::View*> owners { browserView.get() };
            if (document)
                owners.push_back(document.get());
            expectReached(visiblePart(*toolBar), owners, "the bar of pane " + n);
        }
    }
}

}
