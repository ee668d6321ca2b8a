#include "mainscreen/PageGestures.h"

#include "browser/CommandSheet.h"
#include "browser/PaneState.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Animation.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

using namespace platform;

namespace {

std::optional<Point> touchPointFrom(const Notification& notification)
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

bool tagsContain(const std::string& text, const char* fragment)
{
    return text.find(fragment) != std::string::npos;
}

// The first web view at or above the view hit at `point` of `root`.
std::shared_ptr<WebView> webViewUnder(View& root, Point point)
{
    for (auto view = root.hitTest(point, nullptr); view; view = view->superview()) {
        if (auto web = std::dynamic_pointer_cast<WebView>(view))
            return web;
    }
    return nullptr;
}

std::string probeScript(const char* function, int x, int y)
{
    return format("%@(%i,%i);", function, x, y);
}

// How a page is asked: `answer` gets the script's answer on a later turn; an unanswered
// script gets none.
using PageAnswer = std::function<void(const std::string&)>;
using PageAsk = std::function<void(const std::string& script, PageAnswer answer)>;

// Asks without waiting on the page; answers land only while `alive` lives and the view
// still shows the document asked.
PageAsk askingLater(WebView& web, std::weak_ptr<char> alive)
{
    return [view = std::weak_ptr<WebView>(web.sharedAs<WebView>()), alive](const std::string& script, PageAnswer answer) {
        auto web = view.lock();
        if (!web)
            return;
        if (!answer) {
            web->evaluateJavaScript_completionHandler(script, {});
            return;
        }
        web->evaluateJavaScript_completionHandler(script, [alive, answer = std::move(answer)](const std::string& text) {
            if (alive.lock())
                answer(text);
        });
    };
}

// The selection of the page, or else the text under a page point.
void selectionOrTextAt(const PageAsk& ask, const std::string& utilitiesScript, Point page, const char* logLine, PageAnswer then)
{
    ask(utilitiesScript, {});
    ask("getWebSelection()", [ask, page, logLine, then = std::move(then)](const std::string& selection) {
        platform::log(format("selectedWebText: %@", selection));
        if (!selection.empty()) {
            then(selection);
            return;
        }
        ask(probeScript("kGetElementsAtText", static_cast<int>(page.x), static_cast<int>(page.y)),
            [logLine, then](const std::string& text) {
                platform::log(format(logLine, text));
                then(text);
            });
    });
}

// A finger covers more than the point it reports: after the point itself, the probe looks
// around it for a link, nearest first, and ends at the first link or the last place.
struct LinkProbeAround : std::enable_shared_from_this<LinkProbeAround> {
    static constexpr std::array<std::pair<int, int>, 13> kPlaces { {
        { 0, 0 },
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

    PageAsk ask;
    int x { 0 };
    int y { 0 };
    PageAnswer done;
    std::size_t next { 0 };

    void askNext()
    {
        auto [dx, dy] = kPlaces[next++];
        ask(probeScript("kGetElementsAt", x + dx, y + dy), [self = shared_from_this()](const std::string& tags) { self->step(tags); });
    }

    void step(const std::string& tags)
    {
        platform::log(format("HTML Tags selected ActionSheet %d: %@ ", static_cast<int>(next), tags));
        if (tagsContain(tags, "A||") || next == kPlaces.size())
            done(tags);
        else
            askNext();
    }
};

// The four numbers pagePoint reads, asked at once; `then` gets the point when all are in.
void askPagePointOf(const PageAsk& ask, double viewWidth, Point point, std::function<void(Point)> then)
{
    struct Numbers {
        std::array<int, 4> values {};
        int answered { 0 };
    };
    auto numbers = std::make_shared<Numbers>();
    const char* scripts[] = { "window.innerWidth", "window.innerHeight", "window.pageXOffset", "window.pageYOffset" };
    for (std::size_t i = 0; i < std::size(scripts); ++i) {
        ask(scripts[i], [numbers, i, viewWidth, point, then](const std::string& answer) {
            numbers->values[i] = static_cast<int>(std::strtol(answer.c_str(), nullptr, 10));
            if (++numbers->answered < 4)
                return;
            const auto& [innerWidth, innerHeight, offsetX, offsetY] = numbers->values;
            then(PageGestures::pagePointFrom(
                point, viewWidth, innerWidth, Point { static_cast<float>(offsetX), static_cast<float>(offsetY) }));
        });
    }
}
}

// What lies under a point of a page, as the link and picture menus offer it.
struct PageGestures::ElementsFound {
    // The probe's answer, which the halo and the sheet's commands read.
    std::string tags;
    bool hasImage { false };
    bool hasPDF { false };
    bool isTalkable { false };
};

PageGestures::PageGestures(ScreenPanes& panes, const ScreenDevice& device, const PageGesturesRoles& roles)
    : m_panes(panes),
      m_device(device),
      m_roles(roles),
      m_lifetime(std::make_shared<char>())
{
}

PageGestures::~PageGestures()
{
    RunLoop::main()->cancelPrevious(m_lifetime.get());
}

void PageGestures::afterDelay(double delay, const char* selector, std::function<void(PageGestures&)> work)
{
    std::weak_ptr<char> alive = m_lifetime;
    RunLoop::main()->performAfter(delay, alive, selector, Value(), [this, alive, work = std::move(work)] {
        if (alive.lock())
            work(*this);
    });
}

bool PageGestures::isAvatarDragged() const
{
    return m_roles.readAloud.isAvatarDraggedAt(m_locationTap);
}

bool PageGestures::isContextualSheetVisible() const
{
    return m_contextualSheet && m_contextualSheet->isVisible();
}

// Probes the page at a page point (and around it, for a link) into the halo's selected web
// tags; `then` gets nothing when no menu is to open: a read-later copy's PDF, a selection
// (the text-selection menu serves it), or neither a link nor a picture.
void PageGestures::probePageElements(
    WebView& webView, Point pagePointValue, const Ask& ask, std::function<void(std::optional<ElementsFound>)> then)
{
    auto request = webView.request();
    if (!request || request->url().absoluteString().empty()) {
        then(std::nullopt);
        return;
    }
    std::string lastComponent = request->url().lastPathComponent();
    if (lastComponent.size() >= 4 && lastComponent.compare(lastComponent.size() - 4, 4, ".pdf") == 0) {
        // A read-later copy's PDF has its own commands.
        if (lastComponent == "doc.pdf") {
            then(std::nullopt);
            return;
        }
        ElementsFound found;
        found.hasPDF = true;
        then(found);
        return;
    }
    platform::log(format("pt x: %f y:%f", pagePointValue.x, pagePointValue.y));
    auto probe = std::make_shared<LinkProbeAround>();
    probe->ask = ask;
    probe->x = static_cast<int>(pagePointValue.x);
    probe->y = static_cast<int>(pagePointValue.y);
    probe->done = [then](const std::string& tags) {
        // An answer of "::" holds no entry: the menu opens with no link and no image.
        ElementsFound found;
        found.tags = tags;
        if (tags != "::") {
            found.hasImage = tagsContain(tags, "IMG||");
            found.isTalkable = tagsContain(tags, "A||");
            if (!found.hasImage && !found.isTalkable) {
                then(std::nullopt);
                return;
            }
        }
        then(found);
    };
    ask(m_roles.panes.utilitiesScript(), {});
    ask("getWebSelection()", [probe, then](const std::string& selection) {
        if (!selection.empty()) {
            then(std::nullopt);
            return;
        }
        probe->askNext();
    });
}

void PageGestures::askPagePoint(WebView& webView, Point point, std::function<void(Point)> then)
{
    askPagePointOf(askingLater(webView, m_lifetime), webView.frame().size.width, point, std::move(then));
}

void PageGestures::contextualMenuAction(const Notification& notification)
{
    if (m_roles.focus.isEditingMail())
        return;
    auto point = touchPointFrom(notification);
    if (!point)
        return;
    const int current = m_panes.currentPane();
    PaneState* state = m_panes.pane(current);
    auto area = m_roles.screen.panesArea();
    if (!state || !state->views().webView || !state->views().browserView || !area)
        return;

    // The web view's frame in the panes' area; pane 2 also sits sideways in tri-view.
    Rect frame = state->views().webView->frame();
    Rect paneFrame = state->views().browserView->frame();
    frame.origin.y += paneFrame.origin.y;
    if (current == 2)
        frame.origin.x += paneFrame.origin.x;

    Point inArea = area->convertPointFromView(*point, nullptr);
    if (!frame.contains(inArea))
        return;
    Point q = state->views().webView->convertPointFromView(*point, nullptr);
    Point panePoint = q;
    if (frame.origin.y > 44)
        panePoint.y += frame.origin.y;
    // The page point is asked without waiting on the page; the pane must still show it then.
    std::weak_ptr<WebView> held = state->views().webView;
    askPagePoint(*state->views().webView, q, [this, held, current, panePoint](Point page) {
        PaneState* now = m_panes.pane(current);
        if (m_panes.currentPane() == current && now && now->views().webView && now->views().webView == held.lock())
            didPressLumorandeContextImageLinkMenu_ptw(page, panePoint);
    });
}

bool PageGestures::mayOpenImageLinkMenu() const
{
    if (m_roles.halo.isHaloMenuVisible() || m_roles.focus.isTypingInLauncher() || m_roles.focus.isLauncherVisible() || isAvatarDragged())
        return false;
    const int current = m_panes.currentPane();
    PaneState* state = m_panes.pane(current);
    return state && state->views().webView && !m_roles.panes.isFeedShown(current);
}

// The page is probed without waiting on it; the halo opens when it answers, if it still
// may and the pane still shows the page asked.
void PageGestures::didPressLumorandeContextImageLinkMenu_ptw(Point pagePointValue, Point panePoint)
{
    if (!mayOpenImageLinkMenu())
        return;
    platform::log("open menu??");
    const int current = m_panes.currentPane();
    std::shared_ptr<WebView> asked = m_panes.pane(current)->views().webView;
    std::weak_ptr<WebView> weakAsked = asked;
    probePageElements(
        *asked, pagePointValue, askingLater(*asked, m_lifetime), [this, current, weakAsked, panePoint](std::optional<ElementsFound> found) {
            auto web = weakAsked.lock();
            PaneState* state = m_panes.pane(current);
            if (!found || !web || !state || state->views().webView != web || m_panes.currentPane() != current || !mayOpenImageLinkMenu())
                return;
            showImageLinkMenu(*found, panePoint);
        });
}

void PageGestures::showImageLinkMenu(const ElementsFound& found, Point panePoint)
{
    if (!found.hasPDF)
        m_roles.selection.setSelectedWebTagsString(found.tags);
    m_roles.halo.setContextualSheetVisible(true);
    auto screen = m_roles.screen.mainView();
    Point at = panePoint;
    if (!m_device.isPad() && screen) {
        Size size = screen->frame().size;
        m_locationTap = m_device.isLandscape() ? Point { static_cast<float>(size.height * 0.5), static_cast<float>(size.width * 0.5 - 160) }
                                               : Point { static_cast<float>(size.width * 0.5), static_cast<float>(size.height * 0.5) };
        at = m_locationTap;
    }
    m_roles.halo.openLinkMenu(at, LinkMenuItems { found.hasImage, found.hasPDF, found.isTalkable });
}

void PageGestures::touchScreenCoords(const Notification& notification)
{
    // A secondary click's sheet still to come is no longer wanted.
    ++m_secondaryClick;
    if (m_roles.focus.isEditingMail())
        return;
    if (m_roles.halo.isAboutPanelVisible()) {
        m_roles.halo.closeAboutPanel();
        return;
    }
    if (m_roles.halo.isHaloMenuVisible() || m_roles.focus.isTypingInLauncher() || m_roles.focus.isLauncherVisible())
        return;
    auto point = touchPointFrom(notification);
    auto screen = m_roles.screen.mainView();
    if (!point || !screen)
        return;
    Point p = *point;
    if (m_device.isLandscape())
        p.x += m_roles.screen.isLandscapeLeft() ? 52 : -52;
    else
        p.y += m_roles.screen.isUpsideDown() ? -52 : 52;

    if (auto document = m_roles.document.documentView(); m_roles.document.isEditingDocument() && document)
        m_locationTap = document->convertPointFromView(p, nullptr);

    auto web = webViewUnder(*screen, p);
    if (!web)
        return;
    if (web == m_panes.pane(3)->views().webView)
        m_roles.panes.setCurrentPane(3);
    m_roles.panes.showCurrentPaneNumber();
    platform::log(format("browser touched #%d", m_panes.currentPane()));
    m_locationTapWeb = Point { p.x, p.y - 32 };
}

// A selection changes no pane's translated flag: pane 3's Stop reads it to bring a
// translated page back, and would reload a page that was never translated.
void PageGestures::contextualMenuAction2()
{
    auto screen = m_roles.screen.mainView();
    if (!screen)
        return;
    auto web = webViewUnder(*screen, m_locationTapWeb);
    if (!web)
        return;
    // Asked without waiting on the page: the halo takes the text when it comes.
    std::weak_ptr<WebView> asked = web;
    askPagePoint(*web, web->convertPointFromView(m_locationTapWeb, screen.get()), [this, asked](Point page) {
        auto web = asked.lock();
        if (!web)
            return;
        selectionOrTextAt(
            askingLater(*web, m_lifetime), m_roles.panes.utilitiesScript(), page, "HTML Tags selected: %@ ", [this](std::string text) {
                m_roles.selection.setNSelectedWebWords(static_cast<int>(std::count(text.begin(), text.end(), ' ')) + 1);
                m_roles.selection.setSelectedWebText(std::move(text));
            });
    });
}

bool PageGestures::canPerformAction(const std::string& action)
{
    if (m_roles.focus.isLauncherVisible() || m_roles.halo.isHaloMenuVisible())
        return false;
    if (m_roles.focus.isTypingInScreenField())
        return false;
    if (action != "talkContextMenu" && action != "lumorandeContextMenu" && action != "lookUpContextMenu")
        return false;

    if (m_roles.document.isEditingDocument()) {
        if (m_roles.readAloud.isGeneratingMP3())
            return false;
        std::string selected = m_roles.document.documentSelectionForMenu();
        if (selected.empty())
            return false;
        m_roles.selection.setSelectedWebText(selected);
        return true;
    }

    PaneState* state = m_panes.pane(m_panes.currentPane());
    auto screen = m_roles.screen.mainView();
    if (!state || !state->views().webView || !screen)
        return false;
    // The menu comes for a selection or for the text at a point: its items show while the
    // page is asked, without waiting on it. The answer becomes the selected text; an empty
    // one takes the menu away.
    askMenuText(state->views().webView, *screen);
    return true;
}

void PageGestures::actOnMenuText(std::function<void()> act)
{
    if (m_menuTextAsked.expired()) {
        act();
        return;
    }
    m_actOnMenuText = std::move(act);
}

void PageGestures::askMenuText(const std::shared_ptr<WebView>& web, View& screen)
{
    // One question per menu: each of its items asks.
    if (m_menuTextAsked.lock() == web)
        return;
    m_menuTextAsked = web;
    const std::uint64_t asking = ++m_menuTextQuestion;
    std::weak_ptr<WebView> weak = web;
    auto answered = [this, weak, asking](std::string text) {
        if (asking != m_menuTextQuestion)
            return;
        m_menuTextAsked.reset();
        auto act = std::exchange(m_actOnMenuText, {});
        auto asked = weak.lock();
        PaneState* state = m_panes.pane(m_panes.currentPane());
        if (!asked || !state || state->views().webView != asked)
            return;
        if (!text.empty()) {
            m_roles.selection.setSelectedWebText(std::move(text));
            if (act)
                act();
            return;
        }
        m_roles.selection.clearSelectedWebText();
        auto& menu = MenuController::shared();
        if (menu.isMenuVisible() && Responder::firstResponder() == asked)
            menu.setMenuVisible(false);
    };
    askPagePoint(*web, web->convertPointFromView(m_locationTapWeb, &screen), [this, weak, answered](Point page) {
        auto web = weak.lock();
        if (!web)
            return;
        page.y += 44;
        selectionOrTextAt(
            askingLater(*web, m_lifetime), m_roles.panes.utilitiesScript(), page, "HTML Tags selected context menu: %@ ", answered);
    });
}

void PageGestures::twoTaps()
{
    if (m_roles.halo.isHaloMenuVisible() || m_roles.focus.isTypingInLauncher())
        return;
    platform::log("Double tap");
    if (isAvatarDragged())
        return;
    if (m_roles.halo.isDocumentBarTapped()) {
        m_roles.focus.showSavedDocuments();
        return;
    }
    if (PaneState* state = m_panes.pane(m_panes.currentPane()); state && state->views().webView)
        state->views().webView->evaluateJavaScript_completionHandler("window.scrollTo(0, 0);", {});
    m_roles.document.showDocumentCounts();
}

void PageGestures::oneTap()
{
    platform::log("Single tap");
    if (m_roles.focus.isLauncherVisible() || m_roles.halo.isHaloMenuVisible() || m_roles.focus.isTypingInLauncher())
        return;
    if (m_roles.focus.isTapCurtainShown())
        m_roles.focus.hideAddressBar();
}

void PageGestures::goTopBottom()
{
    if (isAvatarDragged()) {
        if (m_roles.readAloud.isReading())
            m_roles.readAloud.pauseReadAloud();
        return;
    }
    const int current = m_panes.currentPane();
    PaneState* state = m_panes.pane(current);
    if (!state || !state->views().browserView)
        return;
    const Rect F = state->views().browserView->frame();
    const double H = m_roles.layout.availableHeight();
    auto place = [&](int n, double y) {
        if (auto& paneView = m_panes.pane(n)->views().browserView)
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
    m_roles.document.resizeTextEditor();
    Animation::commitAnimations();
    m_roles.layout.resizeWebViews();
}

// A secondary click on a page: a link or picture under it brings the link and picture
// sheet in place of the page's own menu. The clicked pane becomes the current one first,
// since the sheet's page commands act on the current pane. Whether the click is the
// sheet's is decided without waiting on the page: a PDF's always is, a page's when the
// engine reports a link or picture under the pointer. The sheet's rows come from the
// page's answer, which a later click or touch, or another page in the pane, drops.
bool PageGestures::showsOwnMenuAtPoint(WebView& webView, Point point)
{
    const int number = m_panes.paneNumberOf(webView);
    if (number == 0 || m_roles.focus.isEditingMail() || !mayOpenContextualSheet(webView))
        return false;
    const std::uint64_t click = ++m_secondaryClick;
    auto request = webView.request();
    const bool isPDF = request && request->url().pathExtension() == "pdf";
    if (!isPDF && !webView.pointerIsOverLinkOrPicture())
        return false;
    if (number != m_panes.currentPane())
        m_roles.panes.showSelectedTab(number);
    if (isPDF) {
        openContextualMenuAt_ptw_webView(Point {}, point, webView);
        return isContextualSheetVisible() && m_sheetClick == click;
    }
    std::weak_ptr<WebView> clicked = webView.sharedAs<WebView>();
    askPagePoint(webView, point, [this, clicked, click, point](Point page) {
        if (auto web = clicked.lock(); web && click == m_secondaryClick)
            openContextualMenuAt_ptw_webView(page, point, *web);
    });
    return true;
}

bool PageGestures::mayOpenContextualSheet(WebView& webView) const
{
    if (m_roles.halo.isHaloMenuVisible() || m_roles.focus.isTypingInLauncher() || m_roles.focus.isLauncherVisible())
        return false;
    const int number = m_panes.paneNumberOf(webView);
    return number != 0 && !m_roles.panes.isFeedShown(number);
}

void PageGestures::openContextualMenuAt_ptw_webView(Point pagePointValue, Point panePoint, WebView& webView)
{
    if (!mayOpenContextualSheet(webView))
        return;
    const std::uint64_t click = m_secondaryClick;
    const int number = m_panes.paneNumberOf(webView);
    std::weak_ptr<WebView> asked = webView.sharedAs<WebView>();
    probePageElements(webView, pagePointValue, askingLater(webView, m_lifetime),
        [this, click, number, asked, panePoint](std::optional<ElementsFound> found) {
            auto web = asked.lock();
            if (!found || !web || click != m_secondaryClick || m_panes.paneNumberOf(*web) != number || !mayOpenContextualSheet(*web))
                return;
            if (found->isTalkable || found->hasImage || found->hasPDF)
                showContextualSheet(*found, panePoint, *web, click);
        });
}

void PageGestures::showContextualSheet(const ElementsFound& found, Point panePoint, WebView& webView, std::uint64_t click)
{
    if (!found.hasPDF)
        m_roles.selection.setSelectedWebTagsString(found.tags);
    auto rows = sheetrows::forHold({ .link = found.isTalkable, .picture = found.hasImage, .pdf = found.hasPDF });
    auto commands = CommandSheet::create(std::move(rows), m_roles.halo.sheetCommandHandler());
    m_contextualSheetDelegate = commands;
    auto sheet = commands->sheet();
    if (isContextualSheetVisible())
        m_contextualSheet->dismissWithClickedButtonIndex(-1, false);
    m_contextualSheet = sheet;
    m_sheetClick = click;
    m_roles.halo.setContextualSheetVisible(true);
    sheet->showFromRect(Rect(panePoint.x, panePoint.y, 1, 1), webView.sharedAs<View>(), true);
}
