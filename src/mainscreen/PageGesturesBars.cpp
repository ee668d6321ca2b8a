// PageGestures' swipes and drags on the bars and the panes, the pane bars' animations,
// the panes' touches waiting for free memory, and what it reads of pages.

#include "mainscreen/PageGestures.h"

#include "browser/PaneState.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Animation.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <cstdlib>

using namespace platform;

namespace {

// Free memory at or below this many KiB keeps the panes' touches off: activateInteraction compares
// with <=, so 4999 still waits and 5000 lets touches through.
constexpr unsigned kLowMemoryKiB = 4999;
// Seconds between activateInteraction's checks while memory stays low.
constexpr double kInteractionRetryDelay = 3.0;

// The script's answer as an integer; a page that answers nothing or text gives 0.
int integerAnswer(WebView& webView, const char* script)
{
    std::string answer = webView.stringByEvaluatingJavaScriptFromString(script);
    // strtol in base 10 reads leading digits and stops at the first other character, so "1024"
    // gives 1024, "12.7" gives 12, and an empty or text answer gives 0.
    return static_cast<int>(std::strtol(answer.c_str(), nullptr, 10));
}

void attachGesture(const std::shared_ptr<View>& view, const std::shared_ptr<GestureRecognizer>& recognizer,
    const std::shared_ptr<char>& lifetime, std::function<void(GestureRecognizer&)> action)
{
    // A view the roles don't provide (the tool bars default to nullptr) gets no recognizer, and
    // the gesture is simply absent.
    if (!view)
        return;
    // The target keeps only a weak reference to the lifetime token, so once PageGestures is
    // destroyed and m_lifetime goes, the lock fails and the action, which captures this, is
    // skipped.
    std::weak_ptr<char> alive = lifetime;
    recognizer->addTarget(alive, [alive, action = std::move(action)](GestureRecognizer& sender) {
        if (alive.lock())
            action(sender);
    });
    view->addGestureRecognizer(recognizer);
}

void fadeAndDrop(View& view, double toY)
{
    view.setAlpha(0);
    Rect frame = view.frame();
    // Setting y to 24 before the animation block makes the bar run from y 24 to toY (11 for a
    // title, 3 for a button) while fading from 0 to 1 over 0.3 seconds.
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

void slideTo696(const std::shared_ptr<View>& view)
{
    if (!view)
        return;
    Animation::beginAnimations("URLSearchInputItem");
    Animation::setAnimationDuration(0.4);
    Animation::setAnimationCurve(AnimationCurve::EaseInOut);
    Rect frame = view->frame();
    // Only y changes; x and size stay, so the view slides straight to y 696 over 0.4 seconds.
    frame.origin.y = 696;
    view->setFrame(frame);
    Animation::commitAnimations();
}

}

Size PageGestures::windowSize(WebView& webView)
{
    return Size { static_cast<float>(integerAnswer(webView, "window.innerWidth")),
        static_cast<float>(integerAnswer(webView, "window.innerHeight")) };
}

Point PageGestures::scrollOffset(WebView& webView)
{
    return Point { static_cast<float>(integerAnswer(webView, "window.pageXOffset")),
        static_cast<float>(integerAnswer(webView, "window.pageYOffset")) };
}

Point PageGestures::pagePoint(WebView& webView, Point point)
{
    // Four script calls in all: windowSize asks innerWidth and innerHeight (only the width is used
    // here), and scrollOffset asks both offsets.
    return pagePointFrom(point, webView.frame().size.width, windowSize(webView).width, scrollOffset(webView));
}

Point PageGestures::pagePointFrom(Point point, double viewWidth, double innerWidth, Point offset)
{
    // Example: a view 320 wide on a page 980 wide scrolled to (0,200) gives scale 3.0625, so
    // (100,50) becomes (306.25,353.125). A zero or negative view width keeps scale 1, shifting the
    // point by the offset only.
    const double scale = viewWidth > 0 ? innerWidth / viewWidth : 1.0;
    return Point { static_cast<float>(point.x * scale + offset.x), static_cast<float>(point.y * scale + offset.y) };
}

// A vertical swipe on the main tool bar slides it to uncover the document area, a swipe to
// the right on the panes' shared buttons brings in the side toolbar, and a three-finger
// drag on the panes moves pane 3's top edge.
void PageGestures::attachBarAndPaneGestures()
{
    auto slide = std::make_shared<SwipeGestureRecognizer>();
    // Both vertical directions in one recognizer, so a swipe up or down slides the bar.
    slide->setDirection(SwipeDirectionUp | SwipeDirectionDown);
    attachGesture(m_roles.screen.mainToolBar(), slide, m_lifetime, [this](GestureRecognizer&) { m_roles.layout.slideMainToolBar(); });

    auto side = std::make_shared<SwipeGestureRecognizer>();
    side->setDirection(SwipeDirectionRight);
    attachGesture(m_roles.screen.panesToolBar(), side, m_lifetime, [this](GestureRecognizer& sender) { handleSwipeFrom(sender); });

    auto drag = std::make_shared<PanGestureRecognizer>();
    // Minimum and maximum both 3: only a drag with exactly three fingers moves the panes.
    drag->setMinimumNumberOfTouches(3);
    drag->setMaximumNumberOfTouches(3);
    attachGesture(m_roles.screen.panesArea(), drag, m_lifetime, [this](GestureRecognizer& sender) { threeFingerDragBeganAction(sender); });
}

void PageGestures::handleSwipeFrom(GestureRecognizer& recognizer)
{
    // Neither the recognizer's state nor direction is checked; the location is only logged, and
    // each recognition shows the lateral tool bar.
    const Point at = recognizer.locationInView(m_roles.screen.mainView().get());
    platform::log(format("swipe at %f,%f", at.x, at.y));
    m_roles.layout.showLateralToolBar();
}

void PageGestures::threeFingerDragBeganAction(GestureRecognizer& recognizer)
{
    // Ended and cancelled drags are ignored, so the panes stay where the last Began or Changed
    // report put them.
    if (recognizer.state() != GestureState::Began && recognizer.state() != GestureState::Changed)
        return;
    auto screen = m_roles.screen.mainView();
    // Logs at most the first three touches' heights, fewer if the recognizer reports fewer.
    for (std::size_t i = 0; i < 3 && i < recognizer.numberOfTouches(); ++i)
        platform::log(format("%d Drag y->%f", static_cast<int>(i + 1), recognizer.locationOfTouch(i, screen.get()).y));
    m_roles.layout.dragPanes(recognizer.locationInView(screen.get()));
}

// Until free memory is back, pane 1 starts afresh on its page every few seconds.
void PageGestures::activateInteraction()
{
    const unsigned available = m_roles.layout.freeMemoryKiB();
    if (available <= kLowMemoryKiB) {
        platform::log(format("Memory interaction Avalaible %d", available));
        // Pane 1 restarts on its current web view's request, or with no request when it has no web
        // view; the check repeats every 3 seconds under the "activateInteraction" key until memory
        // exceeds 4999 KiB.
        PaneState* first = m_panes.pane(1);
        m_roles.layout.restartPane(1, first->views().webView ? first->views().webView->request() : std::nullopt);
        afterDelay(kInteractionRetryDelay, "activateInteraction", [](PageGestures& self) { self.activateInteraction(); });
        return;
    }
    // Only the enabling happens here; once memory suffices the retries stop, since no new delay is
    // queued.
    if (auto area = m_roles.screen.panesArea())
        area->setUserInteractionEnabled(true);
}

std::string PageGestures::getWebContentSelection()
{
    std::string selection;
    // Panes are asked in order 1, 2, 3, skipping any without a web view; the first non-empty
    // selection wins, and an empty string comes back when none has one.
    for (int n = 1; n <= 3 && selection.empty(); ++n) {
        if (const auto& web = m_panes.pane(n)->views().webView)
            selection = web->stringByEvaluatingJavaScriptFromString("window.getSelection().toString()");
    }
    platform::log(format("Context Selection: %@", selection));
    return selection;
}

// The text before the first "<img" stays as it is.
std::string PageGestures::insertFigureTag(const std::string& html)
{
    std::size_t at = html.find("<img");
    if (at == std::string::npos)
        return html;
    std::string wrapped = html.substr(0, at);
    while (at != std::string::npos) {
        // Searching from at + 4 skips the "<img" just found. Example: "a<img x><img y>" becomes
        // "a<figure><img x></figure> <figure><img y></figure> ", each figure followed by a space.
        const std::size_t next = html.find("<img", at + 4);
        wrapped += format("<figure>%@</figure> ", html.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return wrapped;
}

void PageGestures::showTitleAnimation(View& view)
{
    fadeAndDrop(view, 11);
}

void PageGestures::showButtonAnimation(View& view)
{
    fadeAndDrop(view, 3);
}

void PageGestures::showGoogleLogoAnimation(View& logo)
{
    if (!m_device.isPad()) {
        // On a phone the logo is first put into the current pane's browser view, then drops to y
        // 50; on a pad it stays where it is and drops to y 3.
        if (PaneState* state = m_panes.pane(m_panes.currentPane()); state && state->views().browserView)
            state->views().browserView->addSubview(logo.sharedAs<View>());
    }
    fadeAndDrop(logo, m_device.isPad() ? 3 : 50);
}

void PageGestures::URLSearchInputItemDownAnimation(View& view)
{
    slideTo696(view.sharedAs<View>());
}

void PageGestures::URLSearchInputItemUpAnimation()
{
    // Pane 1's browser view goes to the same y 696 as the down animation; with no browser view
    // nothing moves.
    slideTo696(m_panes.pane(1)->views().browserView);
}
