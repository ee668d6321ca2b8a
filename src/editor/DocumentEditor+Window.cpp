// The document window's shapes: the sticky note that floats over the panes, the full
// document pane the interface lays out under them, folded away to a button on the main
// tool bar, and closed; and the document tool bar's options sheet.
//
// The full document pane is the window as the interface placed it: its frames are taken
// the first time the window becomes a sticky note and given back when it grows again.

#include "editor/DocumentEditor.h"

#include "browser/CommandSheet.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <iterator>

using namespace platform;

namespace {

constexpr double kToggleDuration = 2.0;
constexpr double kFoldDuration = 0.3;
constexpr double kCloseDuration = 0.3;
constexpr double kHideAfterClose = 0.2;
constexpr double kRelayAfterHide = 0.1;

// The note and its parts, on the tablet and on the narrower phone. The title sits in the
// tool bar after its buttons and fills the rest of it; the tool bar keeps its height.
struct StickyNoteGeometry {
    Size window;
    Rect toolbar;
    double titleX;
    Rect text;
    Rect paper;
};

const StickyNoteGeometry& stickyNoteGeometry(bool pad)
{
    static const StickyNoteGeometry tablet { { 425, 270 }, Rect(40, 20, 405, 0), 248, Rect(55, 65, 395, 180), Rect(20, 10, 405, 260) };
    static const StickyNoteGeometry phone { { 290, 200 }, Rect(14, 12, 270, 0), 164, Rect(20, 52, 262, 140), Rect(8, 6, 282, 194) };
    return pad ? tablet : phone;
}

template<typename T>
void setShown(const std::shared_ptr<T>& view, bool shown)
{
    if (view)
        view->setHidden(!shown);
}

template<typename T>
void setFrame(const std::shared_ptr<T>& view, const Rect& frame)
{
    if (view)
        view->setFrame(frame);
}

}

void DocumentEditor::rememberFullPaneFrames()
{
    if (m_fullPaneFrames || isLaidOutAsStickyNote() || !m_views.scribelsView)
        return;
    WindowFrames frames;
    frames.window = m_views.scribelsView->frame();
    if (m_views.scribelToolBar)
        frames.toolbar = m_views.scribelToolBar->frame();
    if (m_views.scribelTitle)
        frames.title = m_views.scribelTitle->frame();
    if (m_views.scribelContentTextView)
        frames.text = m_views.scribelContentTextView->frame();
    m_fullPaneFrames = frames;
}

void DocumentEditor::setNoteOrigin(Point origin)
{
    m_noteOriginX = static_cast<int>(origin.x);
    m_noteOriginY = static_cast<int>(origin.y);
}

Rect DocumentEditor::stickyNoteFrame()
{
    const Size size = stickyNoteGeometry(m_roles.window.isPad()).window;
    double x = m_noteOriginX;
    double y = m_noteOriginY;
    // A remembered origin from a wider screen or the other orientation must not leave the
    // note off the edge.
    if (auto main = m_roles.window.mainView()) {
        const Size screen = main->bounds().size;
        x = std::max(0.0, std::min(x, screen.width - size.width));
        y = std::max(0.0, std::min(y, screen.height - size.height));
    }
    return Rect(x, y, size.width, size.height);
}

void DocumentEditor::layOutStickyNoteParts()
{
    const StickyNoteGeometry& note = stickyNoteGeometry(m_roles.window.isPad());
    if (m_views.scribelToolBar) {
        Rect frame = note.toolbar;
        frame.size.height = m_views.scribelToolBar->frame().height();
        m_views.scribelToolBar->setFrame(frame);
        m_views.scribelToolBar->setAlpha(0.75);
    }
    if (m_views.scribelTitle) {
        Rect frame = m_views.scribelTitle->frame();
        frame.origin.x = note.titleX;
        frame.size.width = note.toolbar.width() - note.titleX - 4;
        m_views.scribelTitle->setFrame(frame);
        m_views.scribelTitle->setUserInteractionEnabled(false);
    }
    // A note has no room for the counters.
    setShown(m_views.scribelCharsWordsCounter, false);
    setShown(m_views.maximizeEditor, false);
    setFrame(m_views.scribelContentTextView, note.text);
    setFrame(m_views.stickyNoteBkg, note.paper);
}

void DocumentEditor::minimizeScribel()
{
    auto& window = m_views.scribelsView;
    if (!window)
        return;
    rememberFullPaneFrames();
    window->setFrame(stickyNoteFrame());
    window->setOpaque(false);
    window->setBackgroundColor(Color::clear());
    // The note floats over the panes: its screen comes to the front, and it to the front
    // of its screen.
    for (auto layer = window; layer && layer != m_roles.window.mainView(); layer = layer->superview()) {
        if (auto parent = layer->superview())
            parent->bringSubviewToFront(layer);
    }
    setShown(m_views.stickyNoteBkg, true);
    setShown(m_views.scribelTitle, true);
    setShown(m_views.scribelToolBar, true);
    setShown(m_views.scribelContentTextView, true);
    layOutStickyNoteParts();
}

void DocumentEditor::maximizeScribel()
{
    auto& window = m_views.scribelsView;
    if (!window)
        return;
    window->setOpaque(true);
    window->setBackgroundColor(Color::white());
    setShown(m_views.stickyNoteBkg, false);
    if (m_views.scribelToolBar)
        m_views.scribelToolBar->setAlpha(1.0);
    if (m_views.scribelTitle)
        m_views.scribelTitle->setUserInteractionEnabled(true);
    setShown(m_views.scribelCharsWordsCounter, true);
    setShown(m_views.maximizeEditor, !m_fullScreen);
    if (auto& frames = m_fullPaneFrames) {
        window->setFrame(frames->window);
        setFrame(m_views.scribelToolBar, frames->toolbar);
        setFrame(m_views.scribelTitle, frames->title);
        setFrame(m_views.scribelContentTextView, frames->text);
    }
    for (auto layer = window; layer && layer != m_roles.window.mainView(); layer = layer->superview()) {
        if (auto parent = layer->superview())
            parent->sendSubviewToBack(layer);
    }
    resizeTextEditor();
}

void DocumentEditor::maximizeMinimizeScribel()
{
    if (!m_views.scribelsView)
        return;
    // The window the interface lays out is the full pane, whatever the flag said before.
    const bool maximized = m_maximized || !isLaidOutAsStickyNote();
    std::shared_ptr<View> dragHandle = m_roles.panes.paneDragHandle();
    Animation::animate(kToggleDuration, [&] {
        if (maximized) {
            setShown(dragHandle, true);
            minimizeScribel();
        } else {
            Rect frame = m_views.scribelsView->frame();
            m_noteOriginX = static_cast<int>(frame.origin.x);
            m_noteOriginY = static_cast<int>(frame.origin.y);
            setShown(dragHandle, false);
            maximizeScribel();
        }
    });
    m_maximized = !maximized;
    if (maximized)
        m_roles.layout.resizeWebViews();
}

void DocumentEditor::minimizeScribelToolbar()
{
    auto& window = m_views.scribelsView;
    if (!window)
        return;
    if (m_maximized || !isLaidOutAsStickyNote())
        maximizeMinimizeScribel();
    Rect frame = window->frame();
    m_noteOriginX = static_cast<int>(frame.origin.x);
    m_noteOriginY = static_cast<int>(frame.origin.y);
    setShown(m_views.scribelContentTextView, false);
    setShown(m_views.scribelToolBar, false);
    setShown(m_views.scribelTitle, false);
    if (m_views.scribelContentTextView)
        m_views.scribelContentTextView->resignFirstResponder();
    Animation::animate(kFoldDuration, [&] { window->setFrame(Rect(200, -44, 0, 0)); });
    m_roles.delays.afterDelay(kFoldDuration, "hideScribelToolbar", [this] { hideScribelToolbar(); });
}

void DocumentEditor::hideScribelToolbar()
{
    setShown(m_views.scribelsView, false);
    m_maximized = false;
    setShown(m_views.scribelContentTextView, true);
    setShown(m_views.scribelToolBar, true);
    setShown(m_views.minimizedScribelToolbar, true);
    setShown(m_views.scribelTitle, true);
}

void DocumentEditor::maximizeScribelToolbar()
{
    auto& window = m_views.scribelsView;
    if (!window)
        return;
    setShown(m_views.minimizedScribelToolbar, false);
    window->setHidden(false);
    Animation::animate(kFoldDuration, [&] {
        window->setFrame(stickyNoteFrame());
        layOutStickyNoteParts();
    });
    m_roles.delays.afterDelay(kFoldDuration, "showScribelToolbar", [this] { showScribelToolbar(); });
}

void DocumentEditor::showScribelToolbar()
{
    setShown(m_views.scribelContentTextView, true);
    setShown(m_views.scribelToolBar, true);
    setShown(m_views.scribelTitle, true);
}

void DocumentEditor::closeScribel()
{
    auto& window = m_views.scribelsView;
    if (!window || window->isHidden())
        return;
    saveScribel();
    rememberFullPaneFrames();
    // The panes wait off the screen while the editor fills it: they come back first, or
    // nothing would be left to look at.
    if (m_fullScreen)
        didPressMinimizeEditorScreenNoAnimation();
    std::shared_ptr<View> dragHandle = m_roles.panes.paneDragHandle();
    setShown(dragHandle, false);
    setShown(m_views.scribelTitle, false);
    setShown(m_views.scribelToolBar, false);
    if (m_views.scribelContentTextView)
        m_views.scribelContentTextView->resignFirstResponder();
    const bool maximized = m_maximized || !isLaidOutAsStickyNote();
    Animation::animate(kCloseDuration, [&] {
        if (maximized)
            setShown(dragHandle, true);
        setShown(m_views.scribelContentTextView, false);
        window->setFrame(Rect(window->frame().origin.x, window->frame().origin.y, 10, 10));
    });
    m_roles.layout.resizeWebViews();
    m_roles.delays.afterDelay(kHideAfterClose, "hideScribel", [this] { hideScribel(); });
}

void DocumentEditor::hideScribel()
{
    setShown(m_views.scribelsView, false);
    m_maximized = false;
    m_roles.delays.afterDelay(kRelayAfterHide, "minimizeScribel", [this] { minimizeScribel(); });
}

void DocumentEditor::showScribelWhenClosed()
{
    // Closed or folded away: the document comes back as the note it was.
    if (m_views.scribelsView && m_views.scribelsView->isHidden())
        maximizeScribelToolbar();
    // Its screen slid away to the left: it comes back under the panes, which stay.
    if (auto& screen = m_views.scribelsRootView; screen && screen->frame().origin.x != 0) {
        Rect frame = screen->frame();
        frame.origin.x = 0;
        screen->setFrame(frame);
    }
}

void DocumentEditor::scribelToolbarOptions(Button& sender)
{
    if (m_views.scribelContentTextView)
        m_views.scribelContentTextView->resignFirstResponder();
    if (!m_views.scribelsView)
        return;
    auto options = CommandSheet::create(
        { std::begin(sheetrows::kDocumentOptions), std::end(sheetrows::kDocumentOptions) }, m_roles.sheets.sheetCommandHandler());
    m_optionsSheetDelegate = options;
    const auto& sheet = options->sheet();
    Rect button = m_views.scribelsView->convertRectFromView(sender.frame(), sender.superview().get());
    m_roles.sheets.setContextualSheetVisible(true);
    sheet->showFromRect(Rect(button.origin.x + 60, 45, 1, 1), m_views.scribelsView, true);
}
