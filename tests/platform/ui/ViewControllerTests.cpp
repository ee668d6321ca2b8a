/*
 * Tests when a view controller loads and lets go of its view, and in which order a modal
 * presentation and dismissal call the appearance methods and move the presented view.
 * `LoggingController` appends each lifecycle call, under its name, to a shared log. The modal test
 * runs under `VirtualTime` and installs an animation observer to capture the transition that is
 * run.
 */
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

class LoggingController : public ViewController {
public:
    explicit LoggingController(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) { }
    void viewDidLoad() override { m_log.push_back(m_name + " didLoad"); }
    void viewDidUnload() override { m_log.push_back(m_name + " didUnload"); }
    void viewWillAppear(bool) override { m_log.push_back(m_name + " willAppear"); }
    void viewDidAppear(bool) override { m_log.push_back(m_name + " didAppear"); }
    void viewWillDisappear(bool) override { m_log.push_back(m_name + " willDisappear"); }
    void viewDidDisappear(bool) override { m_log.push_back(m_name + " didDisappear"); }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

}

TEST(ViewController, LoadsItsViewOnFirstUseAndLetsAnOffscreenViewGoOnMemoryWarning)
{
    std::vector<std::string> log;
    auto shown = std::make_shared<LoggingController>("shown", log);
    auto hidden = std::make_shared<LoggingController>("hidden", log);
    EXPECT_FALSE(shown->isViewLoaded());
    auto window = std::make_shared<Window>(Rect(0, 0, 768, 1024));
    // Asking for `view()` loads the view first.
    window->addSubview(shown->view());
    // This loads a view that is never placed in a window.
    hidden->loadViewIfNeeded();
    EXPECT_EQ(shown->view()->viewController(), shown);
    EXPECT_EQ(log, (std::vector<std::string> { "shown didLoad", "hidden didLoad" }));

    log.clear();
    // Only the view that is not in a window is let go. The shown one stays loaded.
    Application::shared().receiveMemoryWarning();
    EXPECT_EQ(log, (std::vector<std::string> { "hidden didUnload" }));
    EXPECT_TRUE(shown->isViewLoaded());
    EXPECT_FALSE(hidden->isViewLoaded());
    // Asking again loads a fresh view.
    hidden->view();
    EXPECT_EQ(log.back(), "hidden didLoad");
}

TEST(ViewController, ModalPresentationAppearsAfterTheTransitionAndDismissalRemovesTheView)
{
    testsupport::VirtualTime time;
    std::vector<std::string> log;
    std::vector<AnimationRecord> transitions;
    // The previous observer is kept so it can be restored at the end of the test.
    auto previous = Animation::setObserver([&](const AnimationRecord& r) { transitions.push_back(r); });
    auto window = std::make_shared<Window>(Rect(0, 0, 768, 1024));
    auto main = std::make_shared<LoggingController>("main", log);
    window->addSubview(main->view());
    auto splash = std::make_shared<LoggingController>("splash", log);
    splash->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);

    // Without animation, the presented view goes straight into the window, above the presenting
    // view rather than inside it. "willAppear" comes at once, and "didAppear" comes on the next
    // turn of the run loop.
    main->presentModalViewController(splash, false);
    EXPECT_EQ(main->modalViewController(), splash);
    EXPECT_EQ(splash->view()->superview(), window);
    EXPECT_EQ(log.back(), "splash willAppear");
    time.advance(0);
    EXPECT_EQ(log.back(), "splash didAppear");

    // The presented controller dismisses itself, animated.
    splash->dismissModalViewControllerAnimated(true);
    EXPECT_EQ(main->modalViewController(), nullptr);
    EXPECT_EQ(log.back(), "splash willDisappear");
    ASSERT_EQ(transitions.size(), 1u);
    EXPECT_EQ(transitions[0].transition, TransitionKind::CrossDissolve);
    // Just before the transition's full duration, the view is still attached. At the full duration
    // it is gone, and "didDisappear" follows.
    time.advance(ViewController::kTransitionDuration - 0.01);
    EXPECT_TRUE(splash->view()->superview() != nullptr);
    time.advance(0.01);
    EXPECT_EQ(splash->view()->superview(), nullptr);
    EXPECT_EQ(log.back(), "splash didDisappear");
    Animation::setObserver(previous);
}
