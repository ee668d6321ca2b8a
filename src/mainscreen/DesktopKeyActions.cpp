#include "mainscreen/DesktopKeyActions.h"

#include "mainscreen/ControllerOutlets.h"
#include "mainscreen/LumorandeViewController.h"
#include "speech/PushToTalk.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdio>

using namespace platform;

namespace mainscreen {

namespace {

using Controller = LumorandeViewController;

// Where F6 takes the keyboard: panes 1 to 3, then the document.
constexpr int kDocumentKeyPlace = 4;

bool isShownOnScreen(const std::shared_ptr<View>& view)
{
    if (!view || !view->window())
        return false;
    for (auto shown = view; shown; shown = shown->superview()) {
        if (shown->isHidden() || shown->alpha() < 0.01)
            return false;
    }
    return true;
}

// The part of the view a person can see, in window points: its frame cut by the window
// and by every view above it that clips (a folded pane keeps its page, clipped away).
Rect seenPart(View& view)
{
    Rect seen = view.convertRectToView(view.bounds(), nullptr);
    for (auto above = view.superview(); above; above = above->superview()) {
        if (above->clipsToBounds())
            seen = seen.intersection(above->convertRectToView(above->bounds(), nullptr));
    }
    if (auto window = view.window())
        seen = seen.intersection(window->bounds());
    return seen;
}

// A plain view the eye sees through (a curtain that only catches taps while a panel is up).
bool isSeeThrough(const View& view)
{
    constexpr double kSeeThroughAlpha = 0.5;
    if (dynamic_cast<const Control*>(&view) || !view.subviews().empty())
        return false;
    const auto colour = view.backgroundColor();
    return !colour || colour->alpha() * view.alpha() < kSeeThroughAlpha;
}

// Whether a person sees the view and a click in what shows of it reaches it: not folded
// away, and not under another pane or panel (the document behind the three panes side by
// side). A page is seen anywhere in sight, through a curtain (half under the launcher);
// the document only where its middle is, and a click reaches it there.
enum class Seen { AnywhereInSight, ByItsMiddle };

bool isSeen(const std::shared_ptr<View>& view, Seen how)
{
    // Less than this of a page is a sliver, no place to type in.
    constexpr double kSmallestPlace = 40;
    if (!isShownOnScreen(view))
        return false;
    const Rect seen = seenPart(*view);
    if (seen.isEmpty() || seen.width() < kSmallestPlace || seen.height() < kSmallestPlace)
        return false;
    auto reaches = [&](Point at) {
        auto hit = view->window()->hitTest(at, nullptr);
        return hit && (hit == view || hit->isDescendantOfView(view.get()) || (how == Seen::AnywhereInSight && isSeeThrough(*hit)));
    };
    if (how == Seen::ByItsMiddle) {
        const Rect frame = view->convertRectToView(view->bounds(), nullptr);
        return reaches({ frame.midX(), frame.midY() });
    }
    for (const double y : { seen.minY() + seen.height() / 6, seen.midY(), seen.maxY() - seen.height() / 6 }) {
        if (reaches({ seen.midX(), y }))
            return true;
    }
    return false;
}

template<typename T>
std::shared_ptr<T> keyOutlet(Controller& c, const std::string& name)
{
    return std::dynamic_pointer_cast<T>(controllerOutlet(c, name));
}

// What a tap on the control does; nothing while it is disabled.
void pressForKey(const std::shared_ptr<Control>& control)
{
    if (control && control->isEnabled())
        control->sendActionsForControlEvents(ControlEventTouchUpInside);
}

bool documentHasKeyboard(Controller& c)
{
    auto responder = Responder::firstResponder();
    const auto& editor = c.documentEditor();
    return responder && (responder == editor.textView() || responder == editor.titleField());
}

std::vector<int> keyPlaces(Controller& c)
{
    std::vector<int> places;
    for (int number = 1; number <= 3; ++number) {
        if (const PaneState* pane = c.webPanes().pane(number); pane && isSeen(pane->views().webView, Seen::AnywhereInSight))
            places.push_back(number);
    }
    if (const auto& text = c.documentEditor().textView(); text && isSeen(text, Seen::ByItsMiddle))
        places.push_back(kDocumentKeyPlace);
    return places;
}

// The keyboard goes to the next (or previous) pane or the document: a pane becomes the
// current one and its page takes the typing; the document's text takes it as a tap there.
void moveKeyPlace(Controller& c, int step)
{
    const auto places = keyPlaces(c);
    if (places.empty())
        return;
    const int here = documentHasKeyboard(c) ? kDocumentKeyPlace : c.webPanes().currentLumorandeViewId();
    const auto found = std::find(places.begin(), places.end(), here);
    const int count = static_cast<int>(places.size());
    int index = found == places.end() ? (step > 0 ? -1 : count) : static_cast<int>(found - places.begin());
    index = ((index + step) % count + count) % count;
    const int next = places[static_cast<std::size_t>(index)];
    if (next == kDocumentKeyPlace) {
        c.documentEditor().textView()->becomeFirstResponder();
        return;
    }
    c.webPanes().showSelectedTab(next);
    if (auto web = c.webPanes().pane(next)->views().webView)
        web->becomeFirstResponder();
}

// With the keyboard in a page that holds a selection, the selection's own menu (Say, Look
// Up) over it, as a secondary click on it opens; false when there is none. The page says
// where its selection lies, in its own points.
bool openSelectionMenuForKeyPlace(Controller& c)
{
    if (documentHasKeyboard(c))
        return false;
    PaneState* pane = c.webPanes().pane(c.webPanes().currentLumorandeViewId());
    const auto& web = pane ? pane->views().webView : nullptr;
    if (!web)
        return false;
    const std::string place = web->stringByEvaluatingJavaScriptFromString(
        "(function () { var s = window.getSelection(); if (!document.hasFocus() || !s.rangeCount || !String(s).length) return '';"
        " var r = s.getRangeAt(0).getBoundingClientRect(); return [r.left, r.top, r.width, r.height].join(' '); })()");
    double x = 0, y = 0, width = 0, height = 0;
    if (place.empty() || std::sscanf(place.c_str(), "%lf %lf %lf %lf", &x, &y, &width, &height) != 4)
        return false;
    const Rect shown = web->bounds().intersection(Rect(x, y, std::max(width, 1.0), std::max(height, 1.0)));
    return MenuController::shared().showMenuFromView(web, shown.isEmpty() ? Rect(web->bounds().midX(), web->bounds().midY(), 1, 1) : shown);
}

// The halo of the document while it has the keyboard, else the current pane's, as the
// halo button opens it after a touch on the document's tool bar or elsewhere; a selection
// in the page with the keyboard opens its own menu instead.
void openHaloForKeyPlace(Controller& c)
{
    if (openSelectionMenuForKeyPlace(c))
        return;
    auto button = keyOutlet<Button>(c, "haloBrowserMenu");
    if (!button || !button->isEnabled())
        return;
    c.halo().setScribelToolBarTapped(documentHasKeyboard(c));
    pressForKey(button);
}

std::vector<std::shared_ptr<PVPopoverController>> shownPopovers(Controller& c)
{
    std::vector<std::shared_ptr<PVPopoverController>> shown;
    for (const auto& popover : { c.popovers().popoverController(), c.textStylePicking().popover() }) {
        if (popover && popover->isPopoverVisible() && popover->backgroundView())
            shown.push_back(popover);
    }
    return shown;
}

// What Escape closes, the topmost first: each closes as its own close control (or a
// touch outside it) would close it. Empty while nothing is up.
std::function<void()> topmostTransientCloser(Controller& c)
{
    const auto sheets = ActionSheet::visibleSheets();
    if (!sheets.empty()) {
        return [sheet = sheets.back()] { sheet->tapOutside(); };
    }
    if (c.halo().isAboutLumorandeViewVisible())
        return [&c] { c.halo().closeAboutScreen(); };
    if (const auto& menu = c.halo().haloMenuVC(); menu && menu->isShowing())
        return [menu] { menu->didPressDismissMenu(); };
    if (const auto popovers = shownPopovers(c); !popovers.empty()) {
        return [popover = popovers.back()] {
            if (auto outside = popover->backgroundView())
                popover->viewWasTouched(*outside);
        };
    }
    if (c.launcher().isLauncherVisible())
        return [&c] { c.launcher().toggleLauncher(); };
    if (c.urlBar().isOpen())
        return [&c] { c.urlBar().hideURLKeyboard(); };
    if (c.findOnPage().isOpen())
        return [&c] { c.findOnPage().searchToolBarDone(); };
    if (c.documentEditor().isFullScreen())
        return [&c] { c.documentEditor().didPressMinimizeEditorScreen(); };
    return {};
}

bool isReadingAloud(Controller& c)
{
    auto bar = keyOutlet<View>(c, "speechToolbar");
    return c.readAloudFeature().isSpeaking() || (bar && bar->frame().maxY() > 0);
}

// The speech tool bar's close button stops a reading; otherwise the document with the
// keyboard is read as its Say button reads it, or the current pane's page as the halo's
// read-aloud item reads it.
void toggleReadAloudForKeyPlace(Controller& c)
{
    if (isReadingAloud(c)) {
        c.readAloudFeature().hideSpeechToolbar();
        return;
    }
    if (documentHasKeyboard(c) || !c.webPanes().pane(c.webPanes().currentLumorandeViewId())) {
        pressForKey(c.documentEditor().readAloudButton());
        return;
    }
    c.readingList().readerWebsite(c.webPanes().currentLumorandeViewId(), ReadingList::ReaderFollowUp::TranslateOrReadAloud);
}

void describeKeyControls(View& view)
{
    if (auto* control = dynamic_cast<Control*>(&view)) {
        for (const auto& action : control->actionsForControlEvent(ControlEventTouchUpInside)) {
            if (auto shortcut = desktopKeyShortcutForAction(action); !shortcut.empty())
                setKeyShortcut(view, shortcut);
        }
    }
    for (const auto& subview : view.subviews())
        describeKeyControls(*subview);
}

}

DesktopKeyActions desktopKeyActionsOf(const std::shared_ptr<LumorandeViewController>& screen)
{
    std::weak_ptr<Controller> weak = screen;
    auto send = [weak](void (*run)(Controller&)) {
        return [weak, run] {
            if (auto self = weak.lock())
                run(*self);
        };
    };
    // The shared tool bar's keys press its buttons, as a tap would.
    auto press = [weak](std::shared_ptr<Button> WebPanes::Views::*button) {
        return [weak, button] {
            auto self = weak.lock();
            if (self && self->webPanes().views().*button)
                self->webPanes().browserActions(*(self->webPanes().views().*button));
        };
    };
    return {
        .newAddress = press(&WebPanes::Views::browserNewURLButton),
        .reload = press(&WebPanes::Views::browserReloadButton),
        .addBookmark = press(&WebPanes::Views::browserAddFavoriteButton),
        .back = press(&WebPanes::Views::browserBackButton),
        .forward = press(&WebPanes::Views::browserForwardButton),
        .findOnPage = send([](Controller& c) { c.showFindOnPage(); }),
        .toggleLauncher = press(&WebPanes::Views::browserShowLauncher),
        .newDocument = send([](Controller& c) { c.createNewScribel(); }),
        .saveDocument = send([](Controller& c) { c.documentEditor().saveScribel(); }),
        .printDocument = send([](Controller& c) { c.documentEditor().printScribel(); }),
        .hasTransient =
            [weak] {
                auto self = weak.lock();
                return self && topmostTransientCloser(*self) != nullptr;
            },
        .closeTopmostTransient = send([](Controller& c) {
            if (auto close = topmostTransientCloser(c))
                close();
        }),
        .nextPlace = send([](Controller& c) { moveKeyPlace(c, 1); }),
        .previousPlace = send([](Controller& c) { moveKeyPlace(c, -1); }),
        .openHalo = send(openHaloForKeyPlace),
        .toggleReadAloud = send(toggleReadAloudForKeyPlace),
        .startTalking = send([](Controller& c) { c.pushToTalk().startASRButtonPressed(); }),
        .stopTalking = send([](Controller& c) { c.pushToTalk().startButtonLifted(); }),
    };
}

void installDesktopKeys(const std::shared_ptr<Window>& window, const std::shared_ptr<LumorandeViewController>& screen)
{
    setKeyCommands(window, desktopKeyCommands(desktopKeyActionsOf(screen)));
    describeKeyControls(*screen->view());
    for (const auto& key : desktopKeys()) {
        for (const auto& outlet : key.outlets) {
            if (auto view = keyOutlet<View>(*screen, outlet))
                setKeyShortcut(*view, desktopKeyShortcutForOutlet(outlet));
        }
    }
}

}
