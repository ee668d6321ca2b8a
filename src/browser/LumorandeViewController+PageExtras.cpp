// Swipes and drags on the bars and the panes: a vertical swipe on the main tool bar slides
// it to uncover the document area, a swipe to the right on the shared browser buttons
// brings in the side toolbar, and a three-finger drag on the panes moves pane 3's top edge.
// Also the panes' touches waiting for free memory, the selection of the first pane that
// has one, the wrapping of a page's pictures into figures, and the recording of
// the browsing history. Main thread only.

#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

using namespace platform;

namespace {

constexpr unsigned kLowMemoryKiB = 4999;
constexpr double kInteractionRetryDelay = 3.0;

template<typename Recognizer>
void attachRecognizer(LumorandeViewController& controller, const std::shared_ptr<View>& view, std::shared_ptr<Recognizer> recognizer,
    void (*action)(LumorandeViewController&, GestureRecognizer&))
{
    if (!view)
        return;
    std::weak_ptr<LumorandeViewController> weak = controller.sharedAs<LumorandeViewController>();
    recognizer->addTarget(weak, [weak, action](GestureRecognizer& sender) {
        if (auto self = weak.lock())
            action(*self, sender);
    });
    view->addGestureRecognizer(recognizer);
}

}

void LumorandeViewController::attachBarAndPaneGestures()
{
    auto slide = std::make_shared<SwipeGestureRecognizer>();
    slide->setDirection(SwipeDirectionUp | SwipeDirectionDown);
    attachRecognizer(*this, views.mainToolBar, slide, [](LumorandeViewController& self, GestureRecognizer&) { self.slideMainToolBar(); });

    auto side = std::make_shared<SwipeGestureRecognizer>();
    side->setDirection(SwipeDirectionRight);
    attachRecognizer(*this, browser.browsersMainToolbar, side,
        [](LumorandeViewController& self, GestureRecognizer& sender) { self.handleSwipeFrom(sender); });

    auto drag = std::make_shared<PanGestureRecognizer>();
    drag->setMinimumNumberOfTouches(3);
    drag->setMaximumNumberOfTouches(3);
    attachRecognizer(*this, views.browsersRootView, drag,
        [](LumorandeViewController& self, GestureRecognizer& sender) { self.threeFingerDragBeganAction(sender); });
}

void LumorandeViewController::handleSwipeFrom(GestureRecognizer& recognizer)
{
    const Point at = recognizer.locationInView(view().get());
    platform::log(format("swipe at %f,%f", at.x, at.y));
    showLateralToolBar();
}

void LumorandeViewController::threeFingerDragBeganAction(GestureRecognizer& recognizer)
{
    if (recognizer.state() != GestureState::Began && recognizer.state() != GestureState::Changed)
        return;
    const View* main = view().get();
    for (std::size_t i = 0; i < 3 && i < recognizer.numberOfTouches(); ++i)
        platform::log(format("%d Drag y->%f", static_cast<int>(i + 1), recognizer.locationOfTouch(i, main).y));
    dragBrowsersView(recognizer.locationInView(main));
}

// The panes take touches once free memory is back; until then pane 1 starts afresh on its
// page every few seconds.
void LumorandeViewController::activateInteraction()
{
    const unsigned available = memoryAvailable();
    if (available <= kLowMemoryKiB) {
        platform::log(format("Memory interaction Avalaible %d", available));
        PaneState* first = pane(1);
        delayedReset(1, first->webView ? first->webView->request() : std::nullopt);
        afterDelay(*this, kInteractionRetryDelay, "activateInteraction", [](LumorandeViewController& self) { self.activateInteraction(); });
        return;
    }
    if (views.browsersRootView)
        views.browsersRootView->setUserInteractionEnabled(true);
}

std::string LumorandeViewController::getWebContentSelection()
{
    std::string selection;
    for (int n = 1; n <= 3 && selection.empty(); ++n) {
        if (const auto& web = pane(n)->webView)
            selection = web->stringByEvaluatingJavaScriptFromString("window.getSelection().toString()");
    }
    platform::log(format("Context Selection: %@", selection));
    return selection;
}

// Each "<img" starts a fragment that runs to the next one; the text before the first stays.
std::string LumorandeViewController::insertFigureTag(const std::string& html)
{
    std::size_t at = html.find("<img");
    if (at == std::string::npos)
        return html;
    std::string wrapped = html.substr(0, at);
    while (at != std::string::npos) {
        const std::size_t next = html.find("<img", at + 4);
        wrapped += format("<figure>%@</figure> ", html.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return wrapped;
}

// "history" names no library table: the store keeps nothing for it.
void LumorandeViewController::updateHistory()
{
    updateLumorandeDB("history");
}
