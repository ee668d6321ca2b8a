// The panes' web-view delegate alone, on a headless web view, against one fake playing the
// features it hands events to: each kind of event the view reports reaches the role that
// owns it, from that view, and the answers of the load and menu questions come back to the
// view.

#include "support/FakePaneWebDelegateRoles.h"
#include "support/TestSupport.h"

#include "browser/PaneWebDelegate.h"

#include "platform/headless/WebViewDouble.h"
#include "platform/headless/WebViewWorld.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
using platform::headless::ScriptReply;
using platform::headless::WebViewDouble;
using platform::headless::WebViewWorld;
using testsupport::FakePaneWebDelegateRoles;

namespace {

struct AlonePaneWebDelegate {
    AlonePaneWebDelegate()
    {
        // Pages are registered with the world before any load; the second page's load fails with
        // the code that loads.didFail is expected to report, -1003.
        world->page("http://a.test/");
        world->page("http://gone.test/").failure = -1003;
        // Running the script "post()" in a page makes that page post the given message, which the
        // delegate must hand to the script-message role.
        world->answer("post()", ScriptReply::posting("x-twwebview://dom-loaded"));
        view->setDelegate(delegate);
    }

    // The parsed address is dereferenced at once, so only well-formed addresses may be passed.
    void load(const std::string& address) { view->loadRequest(net::URLRequest(*net::URL::parse(address))); }
    void settle()
    {
        // Runs the virtual-time loop until a turn does no work, capped at 1000 turns so a loop
        // that keeps finding work cannot hang the test.
        for (int turn = 0; turn < 1000 && time.loop().runOnce(); ++turn) { }
    }

    // Members are built in declaration order: the view needs the world, and the delegate is made
    // from the roles of the fake declared before it.
    testsupport::VirtualTime time;
    std::shared_ptr<WebViewWorld> world { WebViewWorld::create() };
    std::shared_ptr<WebViewDouble> view { WebViewDouble::create(world, Rect { 0, 0, 800, 600 }) };
    FakePaneWebDelegateRoles features;
    std::shared_ptr<PaneWebDelegate> delegate { std::make_shared<PaneWebDelegate>(features.roles()) };
};

TEST(PaneWebDelegateAlone, EachEventOfAViewReachesTheFeatureThatOwnsIt)
{
    struct Case {
        const char* event;
        std::function<void(AlonePaneWebDelegate&)> happen;
        std::vector<std::string> heard;
    };
    const std::vector<Case> cases {
        { "a page loads", [](AlonePaneWebDelegate& s) { s.load("http://a.test/"); },
            { "loads.shouldStart 5 http://a.test/", "loads.didFinish" } },
        { "a load fails", [](AlonePaneWebDelegate& s) { s.load("http://gone.test/"); },
            { "loads.shouldStart 5 http://gone.test/", "loads.didFail -1003" } },
        { "a script posts a message",
            [](AlonePaneWebDelegate& s) {
                s.load("http://a.test/");
                s.settle();
                // The load's own events are dropped, so only the posted message is compared with
                // the expected list.
                s.features.log.clear();
                s.features.views.clear();
                s.view->evaluateJavaScript_completionHandler("post()", [](const std::string&) {});
            },
            { "scriptMessages.receive x-twwebview://dom-loaded" } },
        { "a secondary click asks for a menu",
            [](AlonePaneWebDelegate& s) {
                s.view->showsOwnMenuAtPoint(Point { 12, 34 });
            },
            { "menus.showsOwnMenu 12,34" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        AlonePaneWebDelegate screen;
        c.happen(screen);
        screen.settle();
        EXPECT_EQ(screen.features.log, c.heard);
        // The fake records the view each call came from; every recorded view must be this test's
        // view.
        for (const WebView* from : screen.features.views)
            EXPECT_EQ(from, screen.view.get());
    }
}

TEST(PaneWebDelegateAlone, TheOwnersAnswersComeBackToTheView)
{
    AlonePaneWebDelegate screen;
    // The fake refuses loads and claims the menu, so both answers must reach the view unchanged.
    screen.features.allowsLoads = false;
    screen.features.showsOwnMenu = true;

    screen.load("http://a.test/");
    screen.settle();
    EXPECT_EQ(screen.features.log, std::vector<std::string> { "loads.shouldStart 5 http://a.test/" }) << "a refused load goes no further";

    // The fake's true answer comes back out of the view's own question.
    EXPECT_TRUE(screen.view->showsOwnMenuAtPoint(Point { 1, 1 }));
}

}
