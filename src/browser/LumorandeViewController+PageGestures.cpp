// Page gestures and context menus. The window reports every single-finger touch-down and
// every still hold; here they become the link/image halo over a page, the touched pane and
// the point the text-selection menu works from. Also the text-selection menu's validation
// and selection capture, taps on the panes, the pane bars' animations and the top/bottom
// toggle of the current pane. What the page answers (tags under a point, the selection)
// is outside input: nothing of it is put back into a script (probes carry integers only),
// and the link and image it names are read by the halo commands.
// Main thread only.

#include "browser/CommandSheet.h"
#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"

#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/MyWindow.h"
#include "speech/avatar/MVMorphProject.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>

using namespace platform;

namespace {

// Serves both as the key that cancels an earlier pending hide and as the name of the delayed call.
// Because of that, each new selection restarts the wait instead of adding a second call.
constexpr const char* kHideCounterSelector = "hideSelectedWordsCounter";
// Seconds the selected-words counter stays on screen after the last selection in the document
// editor.
constexpr double kHideCounterDelay = 5.0;

// Reads the point out of a notification whose sender is a dictionary with "x" and "y" entries. If
// the sender is not a dictionary, or either key is absent, the result is nullopt and the callers
// drop the touch. Callers convert the result with a null source view.
std::optional<Point> pointFrom(const Notification& notification)
{
    auto coordinates = notification.senderAs<Dictionary>();
    if (!coordinates)
        return std::nullopt;
    auto x = coordinates->find("x");
    auto y = coordinates->find("y");
    if (x == coordinates->end() || y == coordinates->end())
        return std::nullopt;
    return Point { static_cast<float>(x->second.toReal()), static_cast<float>(y->second.toReal()) };
}

// The script's answer as an integer; a page that answers nothing or text gives 0.
int integerAnswer(WebView& webView, const char* script)
{
    // strtol stops at the first character that is not a digit. So an answer of "1280.5" gives
    // 1280, and "" or "abc" gives 0.
    std::string answer = webView.stringByEvaluatingJavaScriptFromString(script);
    return static_cast<int>(std::strtol(answer.c_str(), nullptr, 10));
}

bool contains(const std::string& text, const char* fragment)
{
    return text.find(fragment) != std::string::npos;
}

// The first web view at or above the view hit at `point` of `root`.
std::shared_ptr<WebView> webViewAt(View& root, Point point)
{
    // Hit-tests with no event, then climbs through superviews from the hit view. It returns the
    // nearest view that is a WebView, or nullptr when the chain ends without one.
    for (auto view = root.hitTest(point, nullptr); view; view = view->superview()) {
        if (auto web = std::dynamic_pointer_cast<WebView>(view))
            return web;
    }
    return nullptr;
}

// Builds a call such as "kGetElementsAt(120,340);". Only the function name and two integers go
// into the script, never text taken from the page.
std::string probeScript(const char* function, int x, int y)
{
    return format("%@(%i,%i);", function, x, y);
}

// What lies under a point of a page, as the link and picture menus offer it.
struct PageElementsFound {
    // Set when the probe's answer contains "IMG||".
    bool hasImage { false };
    // Set only from the URL: its last path component ends in ".pdf" and is not "doc.pdf".
    bool hasPDF { false };
    // Set when the answer contains "A||", that is, when a link was found at the point or at one of
    // the nearby offsets.
    bool isTalkable { false };
};

// Probes the page at a page point (and around it, for a link) into selectedWebTagsString;
// nothing when no menu is to open: a read-later copy's PDF, a selection (the text-selection
// menu serves it), or neither a link nor a picture.
std::optional<PageElementsFound> probePageElements(LumorandeViewController& controller, WebView& webView, Point pagePointValue)
{
    // A page with no request, or one whose URL is empty, opens no menu.
    auto request = webView.request();
    if (!request)
        return std::nullopt;
    const net::URL& url = request->url();
    if (url.absoluteString().empty())
        return std::nullopt;
    std::string lastComponent = url.lastPathComponent();

    PageElementsFound found;
    // The suffix test is case-sensitive, so "paper.pdf" sets hasPDF and skips all page probing,
    // while "paper.PDF" is probed like any other page.
    if (lastComponent.size() >= 4 && lastComponent.compare(lastComponent.size() - 4, 4, ".pdf") == 0) {
        // A read-later copy's PDF has its own commands.
        if (lastComponent == "doc.pdf")
            return std::nullopt;
        found.hasPDF = true;
        return found;
    }
    // Loads the helper script first, because getWebSelection and the kGetElementsAt probes are
    // called right after it.
    webView.stringByEvaluatingJavaScriptFromString(controller.scripts.utilsJS);
    // When the page has a selection, nothing is returned and the text-selection menu handles the
    // touch.
    if (!webView.stringByEvaluatingJavaScriptFromString("getWebSelection()").empty())
        return std::nullopt;

    platform::log(format("pt x: %f y:%f", pagePointValue.x, pagePointValue.y));
    // The page point is truncated toward zero, so 306.9 is probed as 306.
    const int X = static_cast<int>(pagePointValue.x);
    const int Y = static_cast<int>(pagePointValue.y);
    std::string tags = webView.stringByEvaluatingJavaScriptFromString(probeScript("kGetElementsAt", X, Y));
    platform::log(format("HTML Tags selected ActionSheet 1: %@ ", tags));

    // A finger covers more than the point it reports: look around it for a link.
    static constexpr std::array<std::pair<int, int>, 12> kNearby { {
        { 0, 5 },
        { 0, -5 },
        { 0, -10 },
        { 0, 10 },
        { 0, -15 },
        { 0, 15 },
        { -5, 0 },
        { 5, 0 },
        { -10, 0 },
        { 10, 0 },
        { 5, 5 },
        { -5, -5 },
    } };
    // Retries only while no link has been found, so there are at most 13 evaluations. Example: for
    // (100,200), the first retry probes (100,205). If no offset finds a link, `tags` keeps the
    // answer from the last offset tried, (-5,-5).
    for (size_t i = 0; i < kNearby.size() && !contains(tags, "A||"); ++i) {
        auto [dx, dy] = kNearby[i];
        tags = webView.stringByEvaluatingJavaScriptFromString(probeScript("kGetElementsAt", X + dx, Y + dy));
        platform::log(format("HTML Tags selected ActionSheet %d: %@ ", static_cast<int>(i + 2), tags));
    }
    // The tags are stored for the halo commands even when the function then returns nothing.
    controller.halo().setSelectedWebTags(tags);

    // An answer of "::" holds no entry: the menu opens with no link and no image.
    if (tags != "::") {
        // With "::", both flags stay false. didPressLumorandeContextImageLinkMenu_ptw still opens
        // its menu, while openContextualMenuAt_ptw_webView drops a result with no flag set.
        found.hasImage = contains(tags, "IMG||");
        found.isTalkable = contains(tags, "A||");
        if (!found.hasImage && !found.isTalkable)
            return std::nullopt;
    }
    return found;
}

}

// A page that answers nothing gives a size of 0 by 0.
Size LumorandeViewController::windowSize(WebView& webView)
{
    return Size { static_cast<float>(integerAnswer(webView, "window.innerWidth")),
        static_cast<float>(integerAnswer(webView, "window.innerHeight")) };
}

Point LumorandeViewController::scrollOffset(WebView& webView)
{
    return Point { static_cast<float>(integerAnswer(webView, "window.pageXOffset")),
        static_cast<float>(integerAnswer(webView, "window.pageYOffset")) };
}

// Maps a point in the web view to page coordinates. It scales by innerWidth over the frame width,
// then adds the scroll offset. Example: innerWidth 980 and frame width 320 give a scale of 3.0625,
// and (100,50) with offset (0,400) becomes (306.25,553.125). A frame width of 0 or less uses a
// scale of 1. innerHeight is fetched but not used.
Point LumorandeViewController::pagePoint(WebView& webView, Point point)
{
    double width = webView.frame().size.width;
    double scale = width > 0 ? windowSize(webView).width / width : 1.0;
    Point offset = scrollOffset(webView);
    return Point { static_cast<float>(point.x * scale + offset.x), static_cast<float>(point.y * scale + offset.y) };
}

// Handles a still hold. It works on the current pane, not on whichever pane lies under the finger,
// and ignores holds that fall outside that pane's web view.
void LumorandeViewController::contextualMenuAction(const Notification& notification)
{
    if (sharing().isEditingMail())
        return;
    auto point = pointFrom(notification);
    if (!point)
        return;
    const int current = shell.currentLumorandeViewId;
    PaneState* state = pane(current);
    if (!state || !state->webView || !state->browserView || !views.browsersRootView)
        return;

    // The web view's frame in the panes' area; pane 2 also sits sideways in tri-view.
    Rect frame = state->webView->frame();
    Rect paneFrame = state->browserView->frame();
    // The web view frame is relative to its pane view. Adding the pane's origin places it in the
    // panes' area, but x is shifted only for pane 2.
    frame.origin.y += paneFrame.origin.y;
    if (current == 2)
        frame.origin.x += paneFrame.origin.x;

    // The notification's point is converted with a null source view, both into the panes' area for
    // the bounds test and into the web view for the page point.
    Point inArea = views.browsersRootView->convertPointFromView(*point, nullptr);
    if (!frame.contains(inArea))
        return;
    Point q = state->webView->convertPointFromView(*point, nullptr);
    Point page = pagePoint(*state->webView, q);
    Point panePoint = q;
    // The pane point is moved down by the frame's top only when that top is more than 44. At 44 or
    // less it stays in web-view coordinates.
    if (frame.origin.y > 44)
        panePoint.y += frame.origin.y;
    didPressLumorandeContextImageLinkMenu_ptw(page, panePoint);
}

void LumorandeViewController::didPressLumorandeContextImageLinkMenu_ptw(Point pagePointValue, Point panePoint)
{
    if (halo().isMenuVisible() || launcher().isTypingInField() || launcher().isVisible())
        return;
    // A hold that falls on the avatar while it is being dragged opens no menu.
    if (readAloudFeature().prj() && readAloudFeature().prj()->isAvatarDragging(browser.locationTap))
        return;
    platform::log("open menu??");

    PaneState* state = pane(shell.currentLumorandeViewId);
    if (!state || !state->webView || state->isRSSActivated)
        return;
    auto found = probePageElements(*this, *state->webView, pagePointValue);
    if (!found)
        return;
    const bool hasImage = found->hasImage;
    const bool hasPDF = found->hasPDF;
    const bool isTalkable = found->isTalkable;

    // Both halo flags are set before the menu's existence is checked.
    halo().setContextualSheetVisible(true);
    halo().setMenuVisible(true);
    if (!halo().menu())
        return;
    if (view())
        view()->addSubview(halo().menu()->view());
    Point at = panePoint;
    // On phones the menu is not placed at the finger but centred, and browser.locationTap is
    // overwritten with that centre. In landscape, the axes are taken swapped from the frame size,
    // and 160 is subtracted from y.
    if (!isPad() && view()) {
        Size size = view()->frame().size;
        browser.locationTap = shell.isOrientationLandscape
            ? Point { static_cast<float>(size.height * 0.5), static_cast<float>(size.width * 0.5 - 160) }
            : Point { static_cast<float>(size.width * 0.5), static_cast<float>(size.height * 0.5) };
        at = browser.locationTap;
    }
    halo().menu()->displayLumorandeContextImageLinkMenu_hasImage_hasPDF_isTalkable(at, hasImage, hasPDF, isTalkable);
}

// Handles a single-finger touch-down. If the about view is showing, the touch only closes it and
// the curtain, and does nothing else.
void LumorandeViewController::touchScreenCoords(const Notification& notification)
{
    if (sharing().isEditingMail())
        return;
    if (shell.isAboutLumorandeViewVisible) {
        shell.isAboutLumorandeViewVisible = false;
        hideCortain();
        if (halo().aboutView())
            halo().aboutView()->removeFromSuperview();
        halo().setAboutView(nullptr);
        return;
    }
    if (halo().isMenuVisible() || launcher().isTypingInField() || launcher().isVisible())
        return;
    auto point = pointFrom(notification);
    if (!point || !view())
        return;
    Point p = *point;
    // The point is shifted by 52 points, with a direction that depends on orientation: +x for
    // landscape-left, -x for other landscape, -y upside down, and +y otherwise.
    if (shell.isOrientationLandscape)
        p.x += shell.isOrientationLandscapeLeft ? 52 : -52;
    else
        p.y += shell.isOrientationUpDown ? -52 : 52;

    // While a document is being edited, locationTap is kept in the document window's coordinates,
    // computed from the shifted point.
    if (documentEditor().isEditing() && documentEditor().documentWindow())
        browser.locationTap = documentEditor().documentWindow()->convertPointFromView(p, nullptr);

    auto web = webViewAt(*view(), p);
    if (!web)
        return;
    // Only a touch on pane 3 changes the current pane here. Touches on panes 1 and 2 leave the
    // number unchanged, but it is still shown and logged.
    if (web == pane(3)->webView)
        shell.currentLumorandeViewId = 3;
    if (browser.currentBrowserIdLabel)
        browser.currentBrowserIdLabel->setText(format("%d", shell.currentLumorandeViewId));
    platform::log(format("browser touched #%d", shell.currentLumorandeViewId));
    // Kept 32 points above the shifted point. Both contextualMenuAction2 and
    // canPerformAction_withSender read the page from this spot.
    browser.locationTapWeb = Point { p.x, p.y - 32 };
}

// Captures text for the selection menu from the web view under the last touch, whichever pane that
// is. It uses the page selection if there is one, and otherwise the text the page reports under
// the touch.
void LumorandeViewController::contextualMenuAction2(const Notification&)
{
    if (!view())
        return;
    // A selection changes no pane's translated flag: pane 3's Stop reads it to bring a
    // translated page back, and would reload a page that was never translated.
    auto web = webViewAt(*view(), browser.locationTapWeb);
    if (!web)
        return;
    // browser.locationTapWeb was measured in the main view, so it is converted from there into the
    // web view before scaling.
    Point page = pagePoint(*web, web->convertPointFromView(browser.locationTapWeb, view().get()));
    web->stringByEvaluatingJavaScriptFromString(scripts.utilsJS);
    halo().setSelectedWebText(web->stringByEvaluatingJavaScriptFromString("getWebSelection()"));
    platform::log(format("selectedWebText: %@", halo().selectedWebText()));
    if (halo().selectedWebText().empty()) {
        halo().setSelectedWebText(web->stringByEvaluatingJavaScriptFromString(
            probeScript("kGetElementsAtText", static_cast<int>(page.x), static_cast<int>(page.y))));
        platform::log(format("HTML Tags selected: %@ ", halo().selectedWebText()));
    }
}

// Only "talkContextMenu" and "lumorandeContextMenu" can be enabled, and only when there is text to
// act on. While a document is being edited, that text is the text view's selection. Otherwise it
// comes from the current pane. The text is left in halo().selectedWebText for the commands.
bool LumorandeViewController::canPerformAction_withSender(const std::string& action, Responder*)
{
    if (launcher().isVisible() || halo().isMenuVisible())
        return false;
    if ((views.URLToolBarTextField && views.URLToolBarTextField->isFirstResponder())
        || (browser.URLToolBarGoogleSearchBar && browser.URLToolBarGoogleSearchBar->isFirstResponder())
        || (documentEditor().titleField() && documentEditor().titleField()->isFirstResponder()))
        return false;
    if (action != "talkContextMenu" && action != "lumorandeContextMenu")
        return false;

    if (documentEditor().isEditing()) {
        if (readAloudFeature().isGeneratingMP3() || !documentEditor().textView())
            return false;
        std::string selected = documentEditor().textView()->selectedText();
        if (selected.empty())
            return false;
        halo().setSelectedWebText(selected);
        if (documentEditor().counterLabel()) {
            documentEditor().counterLabel()->setText(format("selected words: %d | chars: %d ",
                static_cast<int>(wordCountForString(selected)), static_cast<int>(text::utf16Length(selected))));
        }
        auto loop = RunLoop::current();
        // Cancels a pending hide for this selector with an empty argument, then schedules a new
        // one. The counter therefore disappears five seconds after the latest selection.
        loop->cancelPrevious(this, kHideCounterSelector, Value());
        afterDelay(*this, kHideCounterDelay, kHideCounterSelector, [](LumorandeViewController& self) { self.hideSelectedWordsCounter(); });
        return true;
    }

    PaneState* state = pane(shell.currentLumorandeViewId);
    if (!state || !state->webView || !view())
        return false;
    WebView& web = *state->webView;
    // Unlike contextualMenuAction2, the fallback probe here looks 44 page points below the scaled
    // touch.
    Point page = pagePoint(web, web.convertPointFromView(browser.locationTapWeb, view().get()));
    page.y += 44;
    web.stringByEvaluatingJavaScriptFromString(scripts.utilsJS);
    halo().setSelectedWebText(web.stringByEvaluatingJavaScriptFromString("getWebSelection()"));
    platform::log(format("selectedWebText: %@", halo().selectedWebText()));
    if (halo().selectedWebText().empty()) {
        halo().setSelectedWebText(web.stringByEvaluatingJavaScriptFromString(
            probeScript("kGetElementsAtText", static_cast<int>(page.x), static_cast<int>(page.y))));
        platform::log(format("HTML Tags selected context menu: %@ ", halo().selectedWebText()));
    }
    if (!halo().selectedWebText().empty())
        return true;
    // Clears the stored text so that a failed check leaves nothing behind for the commands.
    halo().clearSelectedWebText();
    return false;
}

// Handles a double tap. A touch on the document toolbar opens the saved documents. Otherwise the
// current pane scrolls to the top, and the editor's counter shows characters, words and lines.
void LumorandeViewController::twoTaps()
{
    if (halo().isMenuVisible() || launcher().isTypingInField())
        return;
    platform::log("Double tap");
    if (readAloudFeature().prj() && readAloudFeature().prj()->isAvatarDragging(browser.locationTap))
        return;
    if (halo().isDocumentToolbarTouched()) {
        showSavedDocuments();
        return;
    }
    if (PaneState* state = pane(shell.currentLumorandeViewId); state && state->webView)
        state->webView->stringByEvaluatingJavaScriptFromString("window.scrollTo(0, 0);");
    // The counter is refreshed whenever the label and text view exist, whether or not a document
    // is being edited.
    if (documentEditor().counterLabel() && documentEditor().textView()) {
        std::string text = documentEditor().textView()->text();
        documentEditor().counterLabel()->setText(format("chars: %d words: %d lines: %d", static_cast<int>(text::utf16Length(text)),
            static_cast<int>(wordCountForString(text)), linesCountForString(text)));
    }
}

// With the transparent curtain showing, a single tap hides the URL bar and gives up its text
// field's focus.
void LumorandeViewController::oneTap()
{
    platform::log("Single tap");
    if (launcher().isVisible() || halo().isMenuVisible() || launcher().isTypingInField())
        return;
    if (views.transparentCortain && !views.transparentCortain->isHidden()) {
        if (views.URLToolBar)
            views.URLToolBar->setHidden(true);
        if (views.URLToolBarTextField)
            views.URLToolBarTextField->resignFirstResponder();
    }
}

void LumorandeViewController::threeTaps()
{
    platform::log("Triple tap");
}

// Moves the current pane between two positions. If the pane is not at the top, it and every
// higher-numbered pane go to y 0. If it is at the top, the panes up to the current one stack at
// the bottom, each 44 above the one before. Example: H=1000 puts pane 1 at 912, pane 2 at 868 and
// pane 3 at 824. Every moved pane takes the current pane's x, width and height.
void LumorandeViewController::goTopBottom()
{
    // A double tap on the avatar while it is being dragged only pauses speech that is playing or
    // already paused.
    if (readAloudFeature().prj() && readAloudFeature().prj()->isAvatarDragging(browser.locationTap)) {
        if (readAloudFeature().isSpeaking() || readAloudFeature().isPaused())
            pauseTTS();
        return;
    }
    const int current = shell.currentLumorandeViewId;
    PaneState* state = pane(current);
    if (!state || !state->browserView)
        return;
    const Rect F = state->browserView->frame();
    const double H = availableHeight();
    auto place = [&](int n, double y) {
        if (auto& paneView = pane(n)->browserView)
            paneView->setFrame(Rect(F.origin.x, y, F.size.width, F.size.height));
    };

    Animation::beginAnimations("goTopBottom");
    Animation::setAnimationDuration(0.25);
    Animation::setAnimationCurve(AnimationCurve::EaseInOut);
    if (F.origin.y != 0) {
        for (int n = current; n <= 3; ++n)
            place(n, 0);
    } else {
        place(1, H - 88);
        if (current >= 2)
            place(2, H - 132);
        if (current == 3)
            place(3, H - 176);
    }
    // The text editor is resized inside the animation block, so its change animates with the
    // panes. The web views are resized only after the commit.
    resizeTextEditor();
    Animation::commitAnimations();
    resizeWebViews();
}

namespace {

// Hides the view by alpha, jumps it to y 24, then animates it over 0.3 seconds to full alpha at
// toY and unhides it. A toY of 11 makes it rise 13 points.
void fadeAndDrop(View& view, double toY)
{
    view.setAlpha(0);
    Rect frame = view.frame();
    frame.origin.y = 24;
    view.setFrame(frame);
    Animation::beginAnimations("barAnimation");
    Animation::setAnimationDuration(0.3);
    view.setAlpha(1);
    frame.origin.y = toY;
    view.setFrame(frame);
    view.setHidden(false);
    Animation::commitAnimations();
}

// Animates the view's top to y 696 over 0.4 seconds. A null view is ignored. The down and up
// animations both end at this same y.
void slideTo696(const std::shared_ptr<View>& view)
{
    if (!view)
        return;
    Animation::beginAnimations("URLSearchInputItem");
    Animation::setAnimationDuration(0.4);
    Animation::setAnimationCurve(AnimationCurve::EaseInOut);
    Rect frame = view->frame();
    frame.origin.y = 696;
    view->setFrame(frame);
    Animation::commitAnimations();
}

}

void LumorandeViewController::showTitleAnimation(View& view)
{
    fadeAndDrop(view, 11);
}

void LumorandeViewController::showButtonAnimation(View& view)
{
    fadeAndDrop(view, 3);
}

// On phones the logo is moved into the current pane's view and lands at y 50. On a pad it stays
// where it is and lands at y 3.
void LumorandeViewController::showGoogleLogoAnimation(View& logo)
{
    if (!isPad()) {
        if (PaneState* state = pane(shell.currentLumorandeViewId); state && state->browserView)
            state->browserView->addSubview(logo.sharedAs<View>());
    }
    fadeAndDrop(logo, isPad() ? 3 : 50);
}

void LumorandeViewController::URLSearchInputItemDownAnimation(View& view)
{
    slideTo696(view.sharedAs<View>());
}

void LumorandeViewController::URLSearchInputItemUpAnimation()
{
    slideTo696(pane(1)->browserView);
}

// A secondary click on a page: a link or picture under it brings the link and picture
// sheet in place of the page's own menu. The clicked pane becomes the current one first,
// since the sheet's page commands act on the current pane.
bool LumorandeViewController::webView_showsOwnMenuAtPoint(WebView& webView, Point point)
{
    // A web view that is not one of the panes (number 0), or a mail being edited, returns false so
    // the page keeps its own menu. Otherwise the result is true only if a sheet is visible after
    // the attempt.
    const int number = paneNumberOf(webView);
    if (number == 0 || sharing().isEditingMail())
        return false;
    if (number != shell.currentLumorandeViewId)
        showSelectedTab(number);
    openContextualMenuAt_ptw_webView(pagePoint(webView, point), point, webView);
    return extras.contextualSheet && extras.contextualSheet->isVisible();
}

void LumorandeViewController::openContextualMenuAt_ptw_webView(Point pagePointValue, Point panePoint, WebView& webView)
{
    if (halo().isMenuVisible() || launcher().isTypingInField() || launcher().isVisible())
        return;
    // RSS panes get no sheet.
    const int number = paneNumberOf(webView);
    if (number == 0 || pane(number)->isRSSActivated)
        return;
    auto found = probePageElements(*this, webView, pagePointValue);
    // Rows are added in a fixed order: link rows, then picture rows, then PDF rows. A result with
    // no flag set, such as a "::" answer, shows nothing.
    if (!found || !(found->isTalkable || found->hasImage || found->hasPDF))
        return;

    std::vector<SheetRow> rows;
    if (found->isTalkable)
        rows.insert(rows.end(), std::begin(sheetrows::kLink), std::end(sheetrows::kLink));
    if (found->hasImage)
        rows.insert(rows.end(), std::begin(sheetrows::kPicture), std::end(sheetrows::kPicture));
    if (found->hasPDF)
        rows.insert(rows.end(), std::begin(sheetrows::kPDF), std::end(sheetrows::kPDF));
    auto commands = CommandSheet::create(std::move(rows), sheetCommandHandler());
    // The command handler object is held in extras while its sheet is up.
    extras.contextualSheetDelegate = commands;
    auto sheet = commands->sheet();
    // A sheet that is still showing is dismissed with index -1, without animation, before the new
    // one replaces it.
    if (extras.contextualSheet && extras.contextualSheet->isVisible())
        extras.contextualSheet->dismissWithClickedButtonIndex(-1, false);
    extras.contextualSheet = sheet;
    halo().setContextualSheetVisible(true);
    // The sheet is anchored to a 1-by-1 rectangle at the click point inside the web view.
    sheet->showFromRect(Rect(panePoint.x, panePoint.y, 1, 1), webView.sharedAs<View>(), true);
}
