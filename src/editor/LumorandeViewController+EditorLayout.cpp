// The editor's layout: the full-screen editor that sends the three panes off the screen,
// the text view's frame for the device, orientation, keyboard and pane 3, and the text
// view's begin and end of editing, and the document screen that slides in over the panes.
//
// The window's own shapes (sticky note, full pane, folded, closed) are in
// +DocumentWindow.cpp.

#include "mainscreen/LumorandeViewController.h"

#include "library/LibrarySchema.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

#include <algorithm>

using namespace platform;
using library::LibraryTable;

namespace {

// Where the key-button bar waits, below the screen in every orientation.
constexpr double kParkedKeyboardBarY = 1005;

// Seconds that each slide in showScribels and hideScribels takes.
constexpr double kSlideDuration = 0.3;
// Where the phone's text starts in its document.
constexpr double kPhoneTextTop = 91;
// Where the slid views go: past the device's widest screen's edge, in either orientation,
// or past a wider window's.
double offScreenX(const std::shared_ptr<View>& main)
{
    // The result is never below 1024 and grows with a wider main view: a 1366-point-wide view
    // gives 1366, and a null view gives 1024.
    return std::max(1024.0, main ? main->bounds().size.width : 0.0);
}

// Changes only the horizontal origin and keeps the view's y, width and height. A null view is
// ignored, so callers inside animation blocks need no checks.
void moveToX(const std::shared_ptr<View>& view, double x)
{
    if (!view)
        return;
    Rect frame = view->frame();
    frame.origin.x = x;
    view->setFrame(frame);
}

// The phone's landscape turn moves the document up to hide its bars, under the main tool
// bar: its text then starts below that bar, its bottom where it was.
double phoneLandscapeTextTop(const std::shared_ptr<View>& mainToolBar, const std::shared_ptr<View>& document)
{
    // If either view is missing, the fixed portrait top is used.
    if (!mainToolBar || !document)
        return kPhoneTextTop;
    // The tool bar's bounds are converted into the document's coordinates, and their bottom edge
    // is the first free line. The text never starts above 91, so a bar ending at 120 in the
    // document gives 120, and one ending at 60 gives 91.
    return std::max(kPhoneTextTop, mainToolBar->convertRectToView(mainToolBar->bounds(), document.get()).maxY());
}

// Does nothing for a null button, so the editor's optional buttons can be toggled without checks.
void setHidden(const std::shared_ptr<Button>& button, bool hidden)
{
    if (button)
        button->setHidden(hidden);
}

}

// Sets only the text view's y and height; x and width stay as they are. It reads pane 3's current
// frame, so any caller that moves pane 3 must call this afterwards. There are four cases: pad,
// phone without pane 3, phone with pane 3 while not editing, and phone with pane 3 while editing.
void LumorandeViewController::resizeTextEditor()
{
    auto& textView = editor.scribelContentTextView;
    if (!textView)
        return;
    const bool landscape = shell.isOrientationLandscape;
    const bool keyboardEditing = editor.isEditingScribel && shell.isSoftKeyboardActived;
    Rect frame = textView->frame();
    const PaneState* third = pane(3);
    const bool paneThreeShown = third->browserView && !third->browserView->isHidden();
    // A hidden pane 3 gives a top of 0, but that value is read only when the pane is shown.
    const double paneThreeTop = paneThreeShown ? third->browserView->frame().origin.y : 0;
    if (isPad()) {
        frame.origin.y = 90;
        // On the pad, pane 3 shapes the text only when its top lies below 123. A pane pulled up
        // above that is treated as absent.
        if (paneThreeShown && paneThreeTop > 123) {
            // While editing with pane 3 low enough (below 306 in landscape or 584 in portrait),
            // the text stops at the keyboard: 262 or 540. Otherwise it fills the space above the
            // pane, less two 44-point bars and a 10-point gap. For example, portrait editing with
            // the pane at 500 gives 500 - 98 = 402.
            if (editor.isEditingScribel && paneThreeTop > (landscape ? 306 : 584))
                frame.size.height = landscape ? 262 : 540;
            else
                frame.size.height = paneThreeTop - 44 - 44 - 10;
        } else if (keyboardEditing) {
            // The keyboard is up and there is no pane 3 to fit above, so the height is the space
            // the keyboard leaves in each orientation.
            frame.size.height = landscape ? 262 : 584;
        } else {
            frame.size.height = landscape ? 658 : 872;
        }
    } else if (!paneThreeShown) {
        if (landscape) {
            frame.origin.y = phoneLandscapeTextTop(views.mainToolBar, editor.scribelsView);
            // The height shrinks by as much as the top moved below 91, so the bottom stays fixed.
            // For example, a top of 120 while not editing gives 300 - 29 = 271.
            frame.size.height = (keyboardEditing ? 138 : 300) - (frame.origin.y - kPhoneTextTop);
        } else {
            frame.origin.y = 91;
            frame.size.height = keyboardEditing ? 132 : 348;
        }
    } else if (!editor.isEditingScribel) {
        if (landscape) {
            frame.origin.y = phoneLandscapeTextTop(views.mainToolBar, editor.scribelsView);
            // The text ends 4 points above pane 3, less any drop of its top below 91.
            frame.size.height = paneThreeTop - 4 - (frame.origin.y - kPhoneTextTop);
        } else {
            frame.origin.y = 91;
            // 98 is the 91-point top plus a 7-point gap, so the text ends 7 points above pane 3.
            frame.size.height = paneThreeTop - 98;
        }
    } else {
        // While editing on the phone, pane 3 is pushed down so only its 44-point bar shows at the
        // bottom of the screen. In landscape, the view's width is taken as the screen height. The
        // text keeps its y.
        if (view()) {
            Rect paneFrame = third->browserView->frame();
            paneFrame.origin.y = (landscape ? view()->frame().width() : view()->frame().height()) - 44;
            third->browserView->setFrame(paneFrame);
        }
        frame.size.height = 160;
    }
    textView->setFrame(frame);
}

// Saves each pane's frame before the animation moves it, because the minimize methods restore
// those saved frames. Saving them after the animation would record the off-screen frames.
void LumorandeViewController::didPressFullEditorScreen()
{
    if (editor.scribelContentTextView)
        editor.scribelContentTextView->resignFirstResponder();
    setHidden(editor.minimizeEditor, false);
    setHidden(editor.maximizeEditor, true);
    editor.isEditorFullScreen = true;
    for (int n = 1; n <= 3; ++n) {
        if (pane(n)->browserView)
            pane(n)->previousBrowserFrame = pane(n)->browserView->frame();
    }
    popupToastNotification_desc_displaytime(kTellAlertTitle, "Full screen editor mode activated. Tap again to deactivate it", 3.0);
    Animation::animate(0.4, 0, AnimationOptionCurveEaseInOut, [this] {
        for (int n = 1; n <= 3; ++n) {
            if (auto& paneView = pane(n)->browserView) {
                Rect frame = paneView->frame();
                // A y of 1000 puts every pane below the screen.
                frame.origin.y = 1000;
                paneView->setFrame(frame);
            }
        }
        // The document tool bar stays where it is: it holds the way out of full screen.
        updateTabs();
    });
    // The browsers root is set outside the animation block, so it jumps at once to y 0 and takes
    // the full available height.
    const double height = availableHeight();
    if (views.browsersRootView) {
        Rect frame = views.browsersRootView->frame();
        frame.origin.y = 0;
        frame.size.height = height;
        views.browsersRootView->setFrame(frame);
    }
    if (isPad() && editor.scribelContentTextView) {
        Rect frame = editor.scribelContentTextView->frame();
        frame.origin.y = 90;
        // On the pad, the text takes the available height less two 44-point bars, and 20 more in
        // landscape. For example, 768 in landscape gives 660.
        frame.size.height = shell.isOrientationLandscape ? height - 20 - 44 - 44 : height - 44 - 44;
        editor.scribelContentTextView->setFrame(frame);
    } else {
        resizeTextEditor();
    }
    // Called after the text frame is final, because the gradient follows the text view's bottom
    // edge.
    placeEditorBottomGradient();
}

// Undoes didPressFullEditorScreen. It restores the saved pane frames and puts the browsers root
// back at y 44, keeping its height.
void LumorandeViewController::didPressMinimizeEditorScreen()
{
    if (editor.scribelContentTextView)
        editor.scribelContentTextView->resignFirstResponder();
    popupToastNotification_desc_displaytime(kTellAlertTitle, "Full screen editor mode deactivated. Tap again to activate it", 3.0);
    editor.isEditorFullScreen = false;
    // The flag is already cleared at this point, so this call hides the gradient.
    placeEditorBottomGradient();
    setHidden(editor.maximizeEditor, false);
    setHidden(editor.minimizeEditor, true);
    if (editor.scribelTitle)
        editor.scribelTitle->setHidden(false);
    // The completion holds only a weak pointer, so an animation in flight does not keep the
    // controller alive. The text is resized after pane 3 reaches its restored frame, because
    // resizeTextEditor reads that frame.
    std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
    Animation::animate(
        0.4, 0, AnimationOptionCurveEaseInOut,
        [this] {
            for (int n = 1; n <= 3; ++n) {
                if (pane(n)->browserView)
                    pane(n)->browserView->setFrame(pane(n)->previousBrowserFrame);
            }
            if (views.browsersRootView) {
                Rect frame = views.browsersRootView->frame();
                frame.origin.y = 44;
                views.browsersRootView->setFrame(frame);
            }
            updateTabs();
        },
        [weak](bool) {
            if (auto self = weak.lock())
                self->resizeTextEditor();
        });
}

// Returns at once unless the editor is full screen, so saved frames are never applied twice.
// Unlike the animated variant, it shows no notice and does not unhide the title.
void LumorandeViewController::didPressMinimizeEditorScreenNoAnimation()
{
    if (!editor.isEditorFullScreen)
        return;
    for (int n = 1; n <= 3; ++n) {
        if (pane(n)->browserView)
            pane(n)->browserView->setFrame(pane(n)->previousBrowserFrame);
    }
    editor.isEditorFullScreen = false;
    placeEditorBottomGradient();
    setHidden(editor.maximizeEditor, false);
    setHidden(editor.minimizeEditor, true);
    if (views.browsersRootView) {
        Rect frame = views.browsersRootView->frame();
        frame.origin.y = 44;
        views.browsersRootView->setFrame(frame);
    }
    resizeTextEditor();
}

void LumorandeViewController::closeiPhoneKeyboarAction()
{
    if (editor.scribelTitle)
        editor.scribelTitle->setHidden(false);
    if (window.hideKeyboardButton)
        window.hideKeyboardButton->setHidden(true);
    // The flag is cleared before resizeTextEditor so the text gets the non-editing height.
    editor.isEditingScribel = false;
    if (editor.scribelContentTextView)
        editor.scribelContentTextView->resignFirstResponder();
    resizeTextEditor();
}

// The flag is set first so resizeTextEditor picks the editing heights. If no document is open, one
// is made from the current text. Editing is always allowed. In full screen the layout is left as
// it is.
bool LumorandeViewController::textViewShouldBeginEditing()
{
    editor.isEditingScribel = true;
    if (editor.scribelsView && editor.scribelsView->tag() == kNoOpenDocumentTag)
        createNewScribelNoUser();
    launcher().setTypingInField(true);
    if (!isPad() && window.hideKeyboardButton)
        window.hideKeyboardButton->setHidden(false);
    if (!editor.isEditorFullScreen) {
        resizeTextEditor();
        refreshCounters();
    }
    return true;
}

void LumorandeViewController::textViewDidEndEditing()
{
    // The key buttons rose with the document's keyboard and go with it, back to where they
    // wait below the screen, instead of staying over the panes.
    if (auto& keys = window.scribelKeyboardToolBar) {
        Rect frame = keys->frame();
        frame.origin.y = kParkedKeyboardBarY;
        Animation::animate(0.3, [&] { keys->setFrame(frame); });
    }
    if (editor.scribelCharsWordsCounter)
        editor.scribelCharsWordsCounter->setAlpha(1.0);
    refreshCounters();
    // The flag is cleared only after the counters are refreshed, and before the save.
    editor.isEditingScribel = false;
    saveScribel();
    // Rebuilds the documents icons after the save, which may have changed the title or date.
    addIconsToScrollView(library::tableName(LibraryTable::Scribels));
    // The keyboard leaves the whole height to the document in the full-screen editor.
    if (editor.isEditorFullScreen && editor.scribelsView && editor.scribelContentTextView) {
        const double height = availableHeight();
        Rect window = editor.scribelsView->frame();
        window.size.height = height;
        editor.scribelsView->setFrame(window);
        Rect text = editor.scribelContentTextView->frame();
        // The height less one 44-point bar and 20 points.
        text.size.height = height - 44 - 20;
        editor.scribelContentTextView->setFrame(text);
        placeEditorBottomGradient();
    }
}

// Outside full screen, or with no text view, the gradient is hidden. Otherwise it spans the text
// view's bottom and keeps its own height. For example, a text frame at y 90 with height 600 and a
// 40-point gradient places the gradient at y 650.
void LumorandeViewController::placeEditorBottomGradient()
{
    auto& fade = editor.editorBottomGradient;
    if (!fade)
        return;
    auto& text = editor.scribelContentTextView;
    if (!editor.isEditorFullScreen || !text) {
        fade->setHidden(true);
        return;
    }
    const Rect textFrame = text->frame();
    const double height = fade->frame().height();
    fade->setFrame(Rect(textFrame.minX(), textFrame.maxY() - height, textFrame.width(), height));
    fade->setHidden(false);
    // Brought to the front so it lies over the text rather than under it.
    if (auto parent = fade->superview())
        parent->bringSubviewToFront(fade);
}

// The panes and the main tool bar slide right, off the screen, while the documents screen slides
// to x 0.
void LumorandeViewController::showScribels()
{
    Animation::animate(kSlideDuration, [this] {
        moveToX(views.browsersRootView, offScreenX(view()));
        moveToX(views.mainToolBar, offScreenX(view()));
        moveToX(editor.scribelsRootView, 0);
    });
    // The flag changes at once, not when the slide ends.
    editor.scribelsVisible = true;
}

void LumorandeViewController::hideScribels()
{
    // The views are unhidden before the slide so they are visible as they come back. The documents
    // screen leaves to the left, the opposite side from where showScribels sent the panes.
    if (views.browsersRootView)
        views.browsersRootView->setHidden(false);
    if (views.mainToolBar)
        views.mainToolBar->setHidden(false);
    Animation::animate(kSlideDuration, [this] {
        moveToX(editor.scribelsRootView, -offScreenX(view()));
        moveToX(views.browsersRootView, 0);
        moveToX(views.mainToolBar, 0);
    });
    editor.scribelsVisible = false;
}
