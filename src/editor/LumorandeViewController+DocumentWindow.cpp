// The document window's shapes: the sticky note that floats over the panes, the full
// document pane the interface lays out under them, folded away to a button on the main
// tool bar, and closed; and the document tool bar's options sheet.
//
// The full document pane is the window as the interface placed it: its frames are taken
// the first time the window becomes a sticky note and given back when it grows again.

#include "browser/CommandSheet.h"
#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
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

bool LumorandeViewController::isScribelLaidOutAsStickyNote() const
{
    return editor.stickyNoteBkg && !editor.stickyNoteBkg->isHidden();
}

void LumorandeViewController::rememberFullPaneFrames()
{
    if (editor.fullPaneFrames || isScribelLaidOutAsStickyNote() || !editor.scribelsView)
        return;
    EditorState::WindowFrames frames;
    frames.window = editor.scribelsView->frame();
    if (editor.scribelToolBar)
        frames.toolbar = editor.scribelToolBar->frame();
    if (editor.scribelTitle)
        frames.title = editor.scribelTitle->frame();
    if (editor.scribelContentTextView)
        frames.text = editor.scribelContentTextView->frame();
    editor.fullPaneFrames = frames;
}

Rect LumorandeViewController::stickyNoteFrame()
{
    const Size size = stickyNoteGeometry(isPad()).window;
    double x = editor.preScribelOriginX;
    double y = editor.preScribelOriginY;
    // A remembered origin from a wider screen or the other orientation must not leave the
    // note off the edge.
    if (auto main = view()) {
        const Size screen = main->bounds().size;
        x = std::max(0.0, std::min(x, screen.width - size.width));
        y = std::max(0.0, std::min(y, screen.height - size.height));
    }
    return Rect(x, y, size.width, size.height);
}

void LumorandeViewController::layOutStickyNoteParts()
{
    const StickyNoteGeometry& note = stickyNoteGeometry(isPad());
    if (editor.scribelToolBar) {
        Rect frame = note.toolbar;
        frame.size.height = editor.scribelToolBar->frame().height();
        editor.scribelToolBar->setFrame(frame);
        editor.scribelToolBar->setAlpha(0.75);
    }
    if (editor.scribelTitle) {
        Rect frame = editor.scribelTitle->frame();
        frame.origin.x = note.titleX;
        frame.size.width = note.toolbar.width() - note.titleX - 4;
        editor.scribelTitle->setFrame(frame);
        editor.scribelTitle->setUserInteractionEnabled(false);
    }
    // A note has no room for the counters.
    setShown(editor.scribelCharsWordsCounter, false);
    setShown(editor.maximizeEditor, false);
    setFrame(editor.scribelContentTextView, note.text);
    setFrame(editor.stickyNoteBkg, note.paper);
}

void LumorandeViewController::minimizeScribel()
{
    auto& window = editor.scribelsView;
    if (!window)
        return;
    rememberFullPaneFrames();
    window->setFrame(stickyNoteFrame());
    window->setOpaque(false);
    window->setBackgroundColor(Color::clear());
    // The note floats over the panes: its screen comes to the front, and it to the front
    // of its screen.
    for (auto layer = window; layer && layer != view(); layer = layer->superview()) {
        if (auto parent = layer->superview())
            parent->bringSubviewToFront(layer);
    }
    setShown(editor.stickyNoteBkg, true);
    setShown(editor.scribelTitle, true);
    setShown(editor.scribelToolBar, true);
    setShown(editor.scribelContentTextView, true);
    layOutStickyNoteParts();
}

void LumorandeViewController::maximizeScribel()
{
    auto& window = editor.scribelsView;
    if (!window)
        return;
    window->setOpaque(true);
    window->setBackgroundColor(Color::white());
    setShown(editor.stickyNoteBkg, false);
    if (editor.scribelToolBar)
        editor.scribelToolBar->setAlpha(1.0);
    if (editor.scribelTitle)
        editor.scribelTitle->setUserInteractionEnabled(true);
    setShown(editor.scribelCharsWordsCounter, true);
    setShown(editor.maximizeEditor, !editor.isEditorFullScreen);
    if (auto& frames = editor.fullPaneFrames) {
        window->setFrame(frames->window);
        setFrame(editor.scribelToolBar, frames->toolbar);
        setFrame(editor.scribelTitle, frames->title);
        setFrame(editor.scribelContentTextView, frames->text);
    }
    for (auto layer = window; layer && layer != view(); layer = layer->superview()) {
        if (auto parent = layer->superview())
            parent->sendSubviewToBack(layer);
    }
    resizeTextEditor();
}

void LumorandeViewController::maximizeMinimizeScribel()
{
    if (!editor.scribelsView)
        return;
    // The window the interface lays out is the full pane, whatever the flag said before.
    const bool maximized = editor.isscribelMaximized || !isScribelLaidOutAsStickyNote();
    std::shared_ptr<View> dragHandle = pane(1) ? pane(1)->dragBrowser : nullptr;
    Animation::animate(kToggleDuration, [&] {
        if (maximized) {
            setShown(dragHandle, true);
            minimizeScribel();
        } else {
            Rect frame = editor.scribelsView->frame();
            editor.preScribelOriginX = static_cast<int>(frame.origin.x);
            editor.preScribelOriginY = static_cast<int>(frame.origin.y);
            setShown(dragHandle, false);
            maximizeScribel();
        }
    });
    editor.isscribelMaximized = !maximized;
    if (maximized)
        resizeWebViews();
}

void LumorandeViewController::minimizeScribelToolbar()
{
    auto& window = editor.scribelsView;
    if (!window)
        return;
    if (editor.isscribelMaximized || !isScribelLaidOutAsStickyNote())
        maximizeMinimizeScribel();
    Rect frame = window->frame();
    editor.preScribelOriginX = static_cast<int>(frame.origin.x);
    editor.preScribelOriginY = static_cast<int>(frame.origin.y);
    setShown(editor.scribelContentTextView, false);
    setShown(editor.scribelToolBar, false);
    setShown(editor.scribelTitle, false);
    if (editor.scribelContentTextView)
        editor.scribelContentTextView->resignFirstResponder();
    Animation::animate(kFoldDuration, [&] { window->setFrame(Rect(200, -44, 0, 0)); });
    afterDelay(*this, kFoldDuration, "hideScribelToolbar", [](LumorandeViewController& self) { self.hideScribelToolbar(); });
}

void LumorandeViewController::hideScribelToolbar()
{
    setShown(editor.scribelsView, false);
    editor.isscribelMaximized = false;
    setShown(editor.scribelContentTextView, true);
    setShown(editor.scribelToolBar, true);
    setShown(editor.minimizedScribelToolbar, true);
    setShown(editor.scribelTitle, true);
}

void LumorandeViewController::maximizeScribelToolbar()
{
    auto& window = editor.scribelsView;
    if (!window)
        return;
    setShown(editor.minimizedScribelToolbar, false);
    window->setHidden(false);
    Animation::animate(kFoldDuration, [&] {
        window->setFrame(stickyNoteFrame());
        layOutStickyNoteParts();
    });
    afterDelay(*this, kFoldDuration, "showScribelToolbar", [](LumorandeViewController& self) { self.showScribelToolbar(); });
}

void LumorandeViewController::showScribelToolbar()
{
    setShown(editor.scribelContentTextView, true);
    setShown(editor.scribelToolBar, true);
    setShown(editor.scribelTitle, true);
}

void LumorandeViewController::closeScribel()
{
    auto& window = editor.scribelsView;
    if (!window || window->isHidden())
        return;
    saveScribel();
    rememberFullPaneFrames();
    // The panes wait off the screen while the editor fills it: they come back first, or
    // nothing would be left to look at.
    if (editor.isEditorFullScreen)
        didPressMinimizeEditorScreenNoAnimation();
    std::shared_ptr<View> dragHandle = pane(1) ? pane(1)->dragBrowser : nullptr;
    setShown(dragHandle, false);
    setShown(editor.scribelTitle, false);
    setShown(editor.scribelToolBar, false);
    if (editor.scribelContentTextView)
        editor.scribelContentTextView->resignFirstResponder();
    const bool maximized = editor.isscribelMaximized || !isScribelLaidOutAsStickyNote();
    Animation::animate(kCloseDuration, [&] {
        if (maximized)
            setShown(dragHandle, true);
        setShown(editor.scribelContentTextView, false);
        window->setFrame(Rect(window->frame().origin.x, window->frame().origin.y, 10, 10));
    });
    resizeWebViews();
    afterDelay(*this, kHideAfterClose, "hideScribel", [](LumorandeViewController& self) { self.hideScribel(); });
}

void LumorandeViewController::hideScribel()
{
    setShown(editor.scribelsView, false);
    editor.isscribelMaximized = false;
    afterDelay(*this, kRelayAfterHide, "minimizeScribel", [](LumorandeViewController& self) { self.minimizeScribel(); });
}

void LumorandeViewController::showScribelWhenClosed()
{
    // Closed or folded away: the document comes back as the note it was.
    if (editor.scribelsView && editor.scribelsView->isHidden())
        maximizeScribelToolbar();
    // Its screen slid away to the left: it comes back under the panes, which stay.
    if (auto& screen = editor.scribelsRootView; screen && screen->frame().origin.x != 0) {
        Rect frame = screen->frame();
        frame.origin.x = 0;
        screen->setFrame(frame);
    }
}

void LumorandeViewController::scribelToolbarOptions(Button& sender)
{
    if (editor.scribelContentTextView)
        editor.scribelContentTextView->resignFirstResponder();
    if (!editor.scribelsView)
        return;
    auto options
        = CommandSheet::create({ std::begin(sheetrows::kDocumentOptions), std::end(sheetrows::kDocumentOptions) }, sheetCommandHandler());
    editor.optionsSheetDelegate = options;
    const auto& sheet = options->sheet();
    Rect button = editor.scribelsView->convertRectFromView(sender.frame(), sender.superview().get());
    halo().setContextualSheetVisible(true);
    sheet->showFromRect(Rect(button.origin.x + 60, 45, 1, 1), editor.scribelsView, true);
}
