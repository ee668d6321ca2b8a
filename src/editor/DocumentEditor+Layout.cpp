// The editor's layout: the full-screen editor that sends the three panes off the screen,
// the text view's frame for the device, orientation, keyboard and pane 3, and the text
// view's begin and end of editing, and the document screen that slides in over the panes.
//
// The window's own shapes (sticky note, full pane, folded, closed) are in
// DocumentEditor+Window.cpp.

#include "editor/DocumentEditor.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/KeyboardNotifications.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

#include <algorithm>

using namespace platform;

namespace {

// Where the key-button bar waits, below the screen in every orientation.
constexpr double kParkedKeyboardBarY = 1005;

constexpr double kScreenSlideDuration = 0.3;
// Where the full-screen editor sends the panes: below the device's screen.
constexpr double kPanesAwayY = 1000;
// Where the phone's text starts in its document.
constexpr double kPhoneTextTop = 91;
// The text ends this far above pane 3's top edge.
constexpr double kTextAbovePaneThree = 10;
// Where the slid views go: past the device's widest screen's edge, in either orientation,
// or past a wider window's.
double offScreenX(const std::shared_ptr<View>& main)
{
    return std::max(1024.0, main ? main->bounds().size.width : 0.0);
}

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
    if (!mainToolBar || !document)
        return kPhoneTextTop;
    return std::max(kPhoneTextTop, mainToolBar->convertRectToView(mainToolBar->bounds(), document.get()).maxY());
}

void setHidden(const std::shared_ptr<Button>& button, bool hidden)
{
    if (button)
        button->setHidden(hidden);
}

}

void DocumentEditor::resizeTextEditor()
{
    auto& textView = m_views.scribelContentTextView;
    // A note keeps its text inside its paper, editing or not.
    if (!textView || isLaidOutAsStickyNote())
        return;
    const bool landscape = m_roles.window.isLandscape();
    const bool keyboardEditing = m_editing && m_roles.keyboard.isSoftKeyboardActive();
    // A handheld device's keyboard covers the screen's lower part while the document is
    // typed in; a desktop's keyboard takes no room, and the text keeps its own.
    const bool keyboardTakesRoom = m_editing && KeyboardNotifications::takesScreenRoom();
    Rect frame = textView->frame();
    const std::shared_ptr<View> third = m_roles.panes.paneView(3);
    // The document alone has the screen to itself: pane 3 went aside with the panes.
    const bool paneThreeShown = third && !third->isHidden() && !m_visible;
    const double paneThreeTop = paneThreeShown ? third->frame().origin.y : 0;
    // The text reaches down to the screen's foot, or ends a little above pane 3, which
    // lies over the document's lower part.
    const double bottom = textRoomBottom();
    const double aboveThird = paneThreeShown ? std::min(bottom, paneEdgeInDocument(*third) - kTextAbovePaneThree) : bottom;
    if (m_roles.window.isPad()) {
        frame.origin.y = 90;
        if (paneThreeShown && paneThreeTop > 123) {
            if (keyboardTakesRoom && paneThreeTop > (landscape ? 306 : 584))
                frame.size.height = landscape ? 262 : 540;
            else
                frame.size.height = aboveThird - frame.origin.y;
        } else if (keyboardEditing) {
            frame.size.height = landscape ? 262 : 584;
        } else {
            frame.size.height = bottom - frame.origin.y;
        }
    } else if (!paneThreeShown) {
        if (landscape) {
            frame.origin.y = phoneLandscapeTextTop(m_roles.layout.mainToolBar(), m_views.scribelsView);
            frame.size.height = keyboardEditing ? 138 - (frame.origin.y - kPhoneTextTop) : bottom - frame.origin.y;
        } else {
            frame.origin.y = 91;
            frame.size.height = keyboardEditing ? 132 : bottom - frame.origin.y;
        }
    } else if (!keyboardTakesRoom) {
        frame.origin.y = landscape ? phoneLandscapeTextTop(m_roles.layout.mainToolBar(), m_views.scribelsView) : kPhoneTextTop;
        frame.size.height = aboveThird - frame.origin.y;
    } else {
        if (auto main = m_roles.window.mainView()) {
            Rect paneFrame = third->frame();
            paneFrame.origin.y = (landscape ? main->frame().width() : main->frame().height()) - 44;
            third->setFrame(paneFrame);
        }
        frame.size.height = 160;
    }
    // Pane 3 may rest over the whole text (a short screen): none of it shows then.
    frame.size.height = std::max(0.0, frame.size.height);
    textView->setFrame(frame);
    keepTextClearOfKeyBar();
}

double DocumentEditor::textRoomBottom() const
{
    const auto& textView = m_views.scribelContentTextView;
    auto parent = textView ? textView->superview() : nullptr;
    if (!parent)
        return textView ? textView->frame().maxY() : 0;
    double bottom = parent->bounds().maxY();
    // The screen's foot, where the document's window reaches past it.
    if (auto main = m_roles.window.mainView())
        bottom = std::min(bottom, main->convertPointToView({ 0, main->bounds().maxY() }, parent.get()).y);
    return bottom;
}

double DocumentEditor::paneEdgeInDocument(const View& pane) const
{
    const auto& textView = m_views.scribelContentTextView;
    auto parent = textView ? textView->superview() : nullptr;
    auto panesArea = pane.superview();
    if (!parent || !panesArea)
        return pane.frame().minY();
    return panesArea->convertPointToView(pane.frame().origin, parent.get()).y;
}

void DocumentEditor::keepTextClearOfKeyBar()
{
    const auto& textView = m_views.scribelContentTextView;
    if (!textView)
        return;
    // The key buttons lie over the end of the text while it is typed in: the text shown
    // ends above them, and the line typed is kept there.
    double covered = 0;
    auto keys = m_roles.keyboard.keyboardToolBar();
    auto parent = textView->superview();
    // Without a keyboard on the screen to stand on, they stand at the end of the text, and
    // move with it.
    if (keys && parent && m_editing && keys->superview() == parent && keys->frame().minY() < kParkedKeyboardBarY
        && !KeyboardNotifications::takesScreenRoom()) {
        const double height = keys->frame().height();
        keys->setFrame(Rect(0, std::max(textView->frame().minY(), textView->frame().maxY() - height), parent->bounds().width(), height));
    }
    if (keys && parent && !keys->isHidden() && keys->superview()) {
        const Rect bar = keys->convertRectToView(keys->bounds(), parent.get());
        const Rect text = textView->frame();
        if (bar.minY() < text.maxY() && bar.maxY() > text.minY() && bar.minX() < text.maxX() && bar.maxX() > text.minX())
            covered = text.maxY() - std::max(bar.minY(), text.minY());
    }
    textView->setCoveredBottom(covered);
}

void DocumentEditor::didPressFullEditorScreen()
{
    if (m_views.scribelContentTextView)
        m_views.scribelContentTextView->resignFirstResponder();
    setHidden(m_views.minimizeEditor, false);
    setHidden(m_views.maximizeEditor, true);
    m_fullScreen = true;
    for (int n = 1; n <= 3; ++n) {
        if (auto paneView = m_roles.panes.paneView(n))
            m_roles.panes.setPreviousPaneFrame(n, paneView->frame());
    }
    m_roles.window.showNotice("Full screen editor mode activated. Tap again to deactivate it", 3.0);
    const double height = m_roles.layout.availableHeight();
    // The panes go wholly past the bottom of their area, which takes the screen's height
    // below: a pane put at a fixed place there would leave its bar's top edge in sight on
    // a screen taller than that place.
    Animation::animate(0.4, 0, AnimationOptionCurveEaseInOut, [this, height] {
        for (int n = 1; n <= 3; ++n) {
            if (auto paneView = m_roles.panes.paneView(n)) {
                Rect frame = paneView->frame();
                frame.origin.y = std::max(kPanesAwayY, height);
                paneView->setFrame(frame);
            }
        }
        // The document tool bar stays where it is: it holds the way out of full screen.
    });
    if (auto root = m_roles.layout.panesRootView()) {
        Rect frame = root->frame();
        frame.origin.y = 0;
        frame.size.height = height;
        root->setFrame(frame);
    }
    if (m_roles.window.isPad() && m_views.scribelContentTextView) {
        Rect frame = m_views.scribelContentTextView->frame();
        frame.origin.y = 90;
        frame.size.height = m_roles.window.isLandscape() ? height - 20 - 44 - 44 : height - 44 - 44;
        m_views.scribelContentTextView->setFrame(frame);
    } else {
        resizeTextEditor();
    }
    placeEditorBottomGradient();
}

void DocumentEditor::didPressMinimizeEditorScreen()
{
    if (m_views.scribelContentTextView)
        m_views.scribelContentTextView->resignFirstResponder();
    m_roles.window.showNotice("Full screen editor mode deactivated. Tap again to activate it", 3.0);
    m_fullScreen = false;
    placeEditorBottomGradient();
    setHidden(m_views.maximizeEditor, false);
    setHidden(m_views.minimizeEditor, true);
    if (m_views.scribelTitle)
        m_views.scribelTitle->setHidden(false);
    std::weak_ptr<const int> alive = m_lifetime;
    Animation::animate(
        0.4, 0, AnimationOptionCurveEaseInOut, [this] { restorePaneFrames(); },
        [this, alive](bool) {
            if (!alive.expired())
                resizeTextEditor();
        });
}

void DocumentEditor::didPressMinimizeEditorScreenNoAnimation()
{
    if (!m_fullScreen)
        return;
    m_fullScreen = false;
    placeEditorBottomGradient();
    setHidden(m_views.maximizeEditor, false);
    setHidden(m_views.minimizeEditor, true);
    restorePaneFrames();
    resizeTextEditor();
}

void DocumentEditor::closeiPhoneKeyboarAction()
{
    if (m_views.scribelTitle)
        m_views.scribelTitle->setHidden(false);
    if (auto button = m_roles.keyboard.hideKeyboardButton())
        button->setHidden(true);
    m_editing = false;
    if (m_views.scribelContentTextView)
        m_views.scribelContentTextView->resignFirstResponder();
    resizeTextEditor();
}

bool DocumentEditor::textViewShouldBeginEditing()
{
    m_editing = true;
    if (m_views.scribelsView && m_views.scribelsView->tag() == kNoOpenDocumentTag)
        createNewScribelNoUser();
    // The launcher's search field yields the keyboard while the document is typed in.
    m_roles.keyboard.setTypingInLauncherField(true);
    if (auto button = m_roles.keyboard.hideKeyboardButton(); button && !m_roles.window.isPad())
        button->setHidden(false);
    if (!m_fullScreen) {
        resizeTextEditor();
        refreshCounters();
    }
    return true;
}

void DocumentEditor::textViewDidEndEditing()
{
    // The key buttons rose with the document's keyboard and go with it, back to where they
    // wait below the screen, instead of staying over the panes.
    if (auto keys = m_roles.keyboard.keyboardToolBar()) {
        Rect frame = keys->frame();
        frame.origin.y = kParkedKeyboardBarY;
        Animation::animate(0.3, [&] { keys->setFrame(frame); });
    }
    keepTextClearOfKeyBar();
    if (m_views.scribelCharsWordsCounter)
        m_views.scribelCharsWordsCounter->setAlpha(1.0);
    refreshCounters();
    m_editing = false;
    saveScribel();
    m_roles.library.refreshDocumentIcons();
    // The keyboard leaves the whole height to the document in the full-screen editor.
    if (m_fullScreen && m_views.scribelsView && m_views.scribelContentTextView) {
        const double height = m_roles.layout.availableHeight();
        Rect window = m_views.scribelsView->frame();
        window.size.height = height;
        m_views.scribelsView->setFrame(window);
        Rect text = m_views.scribelContentTextView->frame();
        text.size.height = height - 44 - 20;
        m_views.scribelContentTextView->setFrame(text);
        placeEditorBottomGradient();
    }
}

void DocumentEditor::placeEditorBottomGradient()
{
    auto& fade = m_views.editorBottomGradient;
    if (!fade)
        return;
    auto& text = m_views.scribelContentTextView;
    if (!m_fullScreen || !text) {
        fade->setHidden(true);
        return;
    }
    const Rect textFrame = text->frame();
    const double height = fade->frame().height();
    fade->setFrame(Rect(textFrame.minX(), textFrame.maxY() - height, textFrame.width(), height));
    fade->setHidden(false);
    if (auto parent = fade->superview())
        parent->bringSubviewToFront(fade);
}

void DocumentEditor::showScribels()
{
    if (m_views.scribelsRootView && !m_visible)
        m_documentScreenXBeforeAlone = m_views.scribelsRootView->frame().origin.x;
    Animation::animate(kScreenSlideDuration, [this] {
        moveToX(m_roles.layout.panesRootView(), offScreenX(m_roles.window.mainView()));
        moveToX(m_roles.layout.mainToolBar(), offScreenX(m_roles.window.mainView()));
        moveToX(m_views.scribelsRootView, 0);
    });
    m_visible = true;
    // Alone, the text takes the whole window.
    resizeTextEditor();
}

void DocumentEditor::hideScribels()
{
    if (auto root = m_roles.layout.panesRootView())
        root->setHidden(false);
    if (auto bar = m_roles.layout.mainToolBar())
        bar->setHidden(false);
    // Back to the screen it came from: the document under the panes where it lay there.
    const double documentX = m_documentScreenXBeforeAlone.value_or(-offScreenX(m_roles.window.mainView()));
    m_documentScreenXBeforeAlone.reset();
    Animation::animate(kScreenSlideDuration, [this, documentX] {
        moveToX(m_views.scribelsRootView, documentX);
        moveToX(m_roles.layout.panesRootView(), 0);
        moveToX(m_roles.layout.mainToolBar(), 0);
    });
    m_visible = false;
    resizeTextEditor();
}

void DocumentEditor::restorePaneFrames()
{
    for (int n = 1; n <= 3; ++n) {
        if (auto paneView = m_roles.panes.paneView(n))
            paneView->setFrame(m_roles.panes.previousPaneFrame(n));
    }
    if (auto root = m_roles.layout.panesRootView()) {
        Rect frame = root->frame();
        frame.origin.y = 44;
        root->setFrame(frame);
    }
}
