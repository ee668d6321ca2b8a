/*
 * Checks four small pieces of the main screen shell against a virtual clock: the splash screen
 * that shows the device's launch picture and then dismisses itself, the noise layer put under a
 * view's other layers, the window that turns touches and gesture actions into notifications, and
 * the memory monitor that writes free memory into a label. Each test sets the shared state it
 * needs (device idiom, application, device info overrides) and resets it before it ends.
 */
#include "mainscreen/MemoryMonitor.h"
#include "mainscreen/MyWindow.h"
#include "mainscreen/SPSplashScreen.h"
#include "views/NoiseLayer.h"
#include "views/ViewNoise.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/ViewController.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(SPSplashScreen, ShowsTheDevicesLaunchPictureAndLeavesOnTheTurnAfterAppearing)
{
    struct Case {
        DeviceIdiom idiom;
        Size pictureSize;
    };
    // The tablet expects a 768 x 1024 picture and the phone 320 x 480; each pass builds its own
    // clock, window and presenter, so the second idiom sees nothing of the first.
    for (const Case& c : { Case { DeviceIdiom::Tablet, Size { 768, 1024 } }, Case { DeviceIdiom::Phone, Size { 320, 480 } } }) {
        testsupport::VirtualTime time;
        DeviceInfo::setIdiom(c.idiom);
        auto window = std::make_shared<Window>();
        auto presenter = std::make_shared<ViewController>();
        window->addSubview(presenter->view());
        auto splash = std::make_shared<SPSplashScreen>();
        ASSERT_TRUE(splash->splashImage());
        EXPECT_EQ(splash->splashImage()->size(), c.pictureSize);

        struct Watcher : SPSplashScreenDelegate {
            std::vector<std::string> heard;
        };
        auto watcher = std::make_shared<Watcher>();
        // The callbacks are stored inside the watcher, so they capture a raw pointer; capturing
        // the shared_ptr would make the watcher own itself and never be freed.
        watcher->splashScreenDidAppear = [w = watcher.get()](SPSplashScreen&) { w->heard.push_back("appeared"); };
        watcher->splashScreenDidDisappear = [w = watcher.get()](SPSplashScreen&) { w->heard.push_back("gone"); };
        splash->setDelegate(watcher);
        // Hiding the status bar first gives the later checks meaning: dismissal must show it
        // again, and with a fade.
        splash->setShowsStatusBarOnDismissal(true);
        Application::shared().setStatusBarHidden(true);

        presenter->presentModalViewController(splash, false);
        auto shown = std::dynamic_pointer_cast<ImageView>(splash->view());
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->contentMode(), ContentMode::Center);
        EXPECT_EQ(shown->superview(), window);

        // One turn of the run loop delivers the appear report; the dismissal waits for the
        // transition duration, and the extra 0.01 s puts the clock just past it.
        time.loop().runOnce();
        EXPECT_EQ(watcher->heard, (std::vector<std::string> { "appeared" }));
        time.advance(ViewController::kTransitionDuration + 0.01);
        EXPECT_EQ(watcher->heard, (std::vector<std::string> { "appeared", "gone" }));
        EXPECT_FALSE(shown->superview());
        EXPECT_FALSE(presenter->modalViewController());
        EXPECT_FALSE(Application::shared().isStatusBarHidden());
        EXPECT_EQ(Application::shared().lastStatusBarAnimation(), StatusBarAnimation::Fade);
        // The shared application and device state are reset inside the loop, so the phone pass
        // does not inherit the tablet's status bar or idiom.
        Application::shared().reset();
        DeviceInfo::reset();
    }
}

TEST(NoiseLayer, ViewsShareOneFortyPointTileAndKeepTheBoundsTheyHadWhenApplied)
{
    auto toolbar = View::create(Rect(0, 0, 768, 44));
    auto curtain = View::create(Rect(0, 0, 300, 200));
    // A sublayer is added before the noise, so finding the noise at the front of the list shows it
    // was inserted beneath that sublayer rather than appended.
    toolbar->layer().addSublayer(Layer::create());
    applyNoise(*toolbar);
    applyNoiseWithOpacity(*curtain, 0.7);

    auto toolbarNoise = std::dynamic_pointer_cast<NoiseLayer>(toolbar->layer().sublayers().front());
    ASSERT_TRUE(toolbarNoise) << "the noise goes below the view's other sublayers";
    EXPECT_DOUBLE_EQ(toolbarNoise->opacity(), 0.4);
    EXPECT_TRUE(toolbarNoise->masksToBounds());
    EXPECT_EQ(toolbarNoise->frame(), Rect(0, 0, 768, 44));
    auto curtainNoise = std::dynamic_pointer_cast<NoiseLayer>(curtain->layer().sublayers().front());
    ASSERT_TRUE(curtainNoise);
    EXPECT_DOUBLE_EQ(curtainNoise->opacity(), 0.7);

    // Widening the toolbar to 1024 leaves the noise at 768, because the layer's frame is set when
    // the noise is applied and does not follow the view.
    toolbar->setFrame(Rect(0, 0, 1024, 44));
    EXPECT_EQ(toolbarNoise->frame(), Rect(0, 0, 768, 44));

    auto tile = NoiseLayer::noiseTileImage();
    ASSERT_TRUE(tile);
    // Two calls return the same pointer, so every view's noise shares one tile image.
    EXPECT_EQ(tile, NoiseLayer::noiseTileImage());
    EXPECT_EQ(tile->size(), (Size { 40, 40 }));
    EXPECT_TRUE(tile->hasAlpha());
}

TEST(MyWindow, OneFingerPostsItsTouchDownAndOneStillHoldPostsOnce)
{
    testsupport::VirtualTime time;
    auto window = std::make_shared<MyWindow>(Rect(0, 0, 768, 1024));
    window->addSubview(View::create(Rect(0, 0, 768, 1024)));
    std::vector<std::string> heard;
    auto record = [&](const char* name) {
        return NotificationCenter::defaultCenter().addObserver(name, [&heard, name](const Notification& n) {
            auto where = n.senderAs<Dictionary>();
            heard.push_back(std::string(name) + " " + std::to_string(static_cast<int>(where->at("x").asReal())) + ","
                + std::to_string(static_cast<int>(where->at("y").asReal())));
        });
    };
    auto touches = record(kTouchScreenCoordsNotification);
    auto holds = record(kTapAndHoldNotification);
    TouchSynthesizer fingers(window);

    // A 2 s hold gives the touch-down and then one hold notification at the same point; each
    // sender is a dictionary whose x and y are cut to ints for the record.
    fingers.hold(Point { 100, 200 }, 2.0);
    EXPECT_EQ(heard, (std::vector<std::string> { "touchScreenCoords 100,200", "TapAndHoldNotification 100,200" }));

    heard.clear();
    // None of these three gestures yields a hold: the 0.5 s hold and the drag post only their
    // touch-down points, and the two-finger tap posts nothing.
    fingers.hold(Point { 50, 60 }, 0.5);
    fingers.drag(Point { 10, 10 }, Point { 300, 10 }, 5, 1.0);
    fingers.multiFingerTap({ Point { 1, 1 }, Point { 400, 400 } });
    // One more second passes to show that no hold notification arrives late from the short hold or
    // the drag.
    time.advance(1);
    EXPECT_EQ(heard, (std::vector<std::string> { "touchScreenCoords 50,60", "touchScreenCoords 10,10" }));
}

TEST(MyWindow, TheGestureOperationsPostTheirNotificationsTheDragsWithTheTapLocation)
{
    testsupport::VirtualTime time;
    auto window = std::make_shared<MyWindow>(Rect(0, 0, 768, 1024));
    window->addSubview(View::create(Rect(0, 0, 768, 1024)));
    TouchSynthesizer fingers(window);
    // The tap records where the finger went down, and the operations that send a sender reuse this
    // 30,40 point.
    fingers.tap(Point { 30, 40 });
    struct Case {
        const char* notification;
        void (MyWindow::*operation)();
        const char* heard;
    };
    const Case cases[] = {
        { kTriViewNotification, &MyWindow::triViewAction, "no sender" },
        { kTwoFingerBrowserDragNotification, &MyWindow::twoFingerBrowserDrag, "30,40" },
        { kThreeFingerDragBeganNotification, &MyWindow::threeFingerDragActionBegan, "30,40" },
        { kThreeFingerDragEndedNotification, &MyWindow::threeFingerDragActionEnded, "30,40" },
        { kTwoSwipeLeftNotification, &MyWindow::twoSwipeLeft, "no sender" },
        { kTwoSwipeRightNotification, &MyWindow::twoSwipeRight, "no sender" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notification);
        std::vector<std::string> heard;
        // An operation that posts no dictionary is recorded as no sender, so each case checks both
        // the notification and whether the tap location went with it.
        auto token = NotificationCenter::defaultCenter().addObserver(c.notification, [&heard](const Notification& n) {
            auto where = n.senderAs<Dictionary>();
            heard.push_back(where ? std::to_string(static_cast<int>(where->at("x").asReal())) + ","
                        + std::to_string(static_cast<int>(where->at("y").asReal()))
                                  : "no sender");
        });
        (window.get()->*c.operation)();
        EXPECT_EQ(heard, std::vector<std::string> { c.heard });
    }
}

TEST(MemoryMonitor, ThePagesCommandShowsTheFreeMemoryRefreshedWhileTheMonitorLives)
{
    testsupport::VirtualTime time;
    DeviceInfo::override({ .freeMemoryKiB = std::optional<std::uint64_t>(5120) });
    auto monitor = std::make_unique<MemoryMonitor>();
    auto label = Label::create(Rect(0, 0, 90, 20));
    label->setHidden(true);
    // The label starts hidden, so the isLabelShown check below shows that start revealed it.
    monitor->outletsForBinding() = label;
    EXPECT_FALSE(monitor->memoryMonitorEnabled());

    // Pages may ask again and again; the one refresh goes on.
    monitor->start();
    monitor->start();
    EXPECT_TRUE(monitor->memoryMonitorEnabled());
    EXPECT_TRUE(monitor->isLabelShown());
    // Refreshes come every 3 s: 3.01 s after start the label reads 5120, and 3 s later it reads
    // the new override of 77.
    time.advance(3.01);
    EXPECT_EQ(label->text(), "5120");
    DeviceInfo::override({ .freeMemoryKiB = std::optional<std::uint64_t>(77) });
    time.advance(3);
    EXPECT_EQ(label->text(), "77");

    // Gone, the monitor refreshes nothing more.
    monitor.reset();
    DeviceInfo::override({ .freeMemoryKiB = std::optional<std::uint64_t>(1) });
    // Six seconds cover two 3 s intervals, so any refresh still running would have written 1.
    time.advance(6);
    EXPECT_EQ(label->text(), "77");
    DeviceInfo::reset();
}
