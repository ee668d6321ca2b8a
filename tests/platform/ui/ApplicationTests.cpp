/*
 * Tests three parts of the application layer. The harness sends life-cycle events to the
 * application delegate in the platform's order. A rotation succeeds only when the window's root
 * controller accepts it. InterfaceBuilder builds a registered interface and binds its outlets and
 * actions by name through a Bindable owner, failing when a name is unknown or the interface is not
 * registered.
 */
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationHarness.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceBuilder.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// Logs each callback's name, or the URL itself for an open request, so the order can be compared
// as one list.
struct LoggingDelegate : ApplicationDelegate {
    std::vector<std::string> log;
    bool application_didFinishLaunchingWithOptions(Application&, const Dictionary&) override
    {
        log.push_back("launch");
        return true;
    }
    void applicationWillResignActive(Application&) override { log.push_back("resign"); }
    void applicationDidEnterBackground(Application&) override { log.push_back("background"); }
    void applicationWillEnterForeground(Application&) override { log.push_back("foreground"); }
    void applicationDidBecomeActive(Application&) override { log.push_back("active"); }
    void applicationWillTerminate(Application&) override { log.push_back("terminate"); }
    void applicationDidReceiveMemoryWarning(Application&) override { log.push_back("memory"); }
    bool application_handleOpenURL(Application&, const std::string& url) override
    {
        log.push_back(url);
        return true;
    }
};

// Accepts every orientation, while a plain ViewController refuses the landscape turn below.
class RotatingController : public ViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }
};

}

TEST(Application, LifeCycleEventsReachTheDelegateInThePlatformsOrder)
{
    auto delegate = std::make_shared<LoggingDelegate>();
    ApplicationHarness app(delegate);
    EXPECT_TRUE(app.launch());
    app.goToBackground();
    app.returnToForeground();
    app.interrupt();
    app.memoryWarning();
    EXPECT_TRUE(app.openURL("tellora4s://example.org"));
    app.terminate();
    // Becoming active follows launch and the return to the foreground, and resigning comes before
    // the background. An interruption gives resign and then active, with no trip to the
    // background.
    std::vector<std::string> expected = { "launch", "active", "resign", "background", "foreground", "active", "resign", "active", "memory",
        "tellora4s://example.org", "terminate" };
    EXPECT_EQ(delegate->log, expected);
}

TEST(Application, RotationTurnsTheRootViewWhenTheControllerAccepts)
{
    auto delegate = std::make_shared<LoggingDelegate>();
    ApplicationHarness app(delegate);
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    auto portraitOnly = std::make_shared<ViewController>();
    window->setRootViewController(portraitOnly);
    EXPECT_FALSE(app.rotateTo(InterfaceOrientation::LandscapeLeft));
    auto turning = std::make_shared<RotatingController>();
    window->setRootViewController(turning);
    EXPECT_TRUE(app.rotateTo(InterfaceOrientation::LandscapeLeft));
    EXPECT_EQ(Device::current().orientation(), InterfaceOrientation::LandscapeLeft);
    // After the turn the root view fills the landscape screen of 1024 by 768.
    EXPECT_EQ(turning->view()->frame(), Rect(0, 0, 1024, 768));
}

namespace {

class MenuOwner : public ViewController, public Bindable {
public:
    std::shared_ptr<Button> bgButton;
    int dismissals { 0 };
    // Returning false for an unknown outlet name lets the builder report the interface as wrong.
    bool setOutlet(const std::string& name, const InterfaceObject& object) override
    {
        if (name == "view") {
            setView(object.as<View>());
            return true;
        }
        if (name == "bgButton") {
            bgButton = object.as<Button>();
            return true;
        }
        return false;
    }
    // An empty Action for an unknown name is what makes a misspelt connection fail.
    Action actionNamed(const std::string& name) override
    {
        if (name == "didPressDismissMenu")
            return [this](const InterfaceObject&) { ++dismissals; };
        return {};
    }
};

}

TEST(InterfaceBuilder, BindsOutletsAndActionsByNameAndRejectsUnknownNames)
{
    // The builder function creates the objects, names them with add, then connects them by those
    // names. TRY returns the first failure from the function.
    InterfaceBuilder::registerInterface("TestMenu", [](InterfaceBuilder& b) -> Result<void> {
        auto view = View::create(Rect(0, 0, 768, 1024));
        auto button = Button::create(ButtonType::Custom, Rect(0, 0, 768, 1024));
        view->addSubview(button);
        b.add("view", { view, nullptr });
        b.add("bgButton", { button, nullptr });
        TRY(b.connectOutlet(InterfaceBuilder::kOwner, "view", "view"));
        TRY(b.connectOutlet(InterfaceBuilder::kOwner, "bgButton", "bgButton"));
        TRY(b.connectAction("bgButton", ControlEventTouchUpInside, InterfaceBuilder::kOwner, "didPressDismissMenu"));
        return {};
    });
    auto owner = std::make_shared<MenuOwner>();
    auto objects = InterfaceBuilder::load("TestMenu", owner, owner);
    ASSERT_TRUE(objects.ok()) << objects.error().localizedDescription();
    ASSERT_TRUE(owner->bgButton);
    EXPECT_EQ(owner->view()->subviews().front(), owner->bgButton);
    owner->bgButton->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(owner->dismissals, 1);
    // The button keeps the names of its connected actions, so they can be listed per event.
    EXPECT_EQ(owner->bgButton->actionsForControlEvent(ControlEventTouchUpInside), (std::vector<std::string> { "didPressDismissMenu" }));

    InterfaceBuilder::registerInterface("Misspelt", [](InterfaceBuilder& b) -> Result<void> {
        b.add("bgButton", { Button::create(), nullptr });
        // "didPressDismisMenu" is spelt differently from the name MenuOwner knows, so the load
        // fails and its error message names the action.
        TRY(b.connectAction("bgButton", ControlEventTouchUpInside, InterfaceBuilder::kOwner, "didPressDismisMenu"));
        return {};
    });
    auto failed = InterfaceBuilder::load("Misspelt", owner, owner);
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().localizedDescription().find("didPressDismisMenu"), std::string::npos);
    // Loading a name that was never registered fails.
    EXPECT_FALSE(InterfaceBuilder::load("Nothing", owner, owner).ok());
}
