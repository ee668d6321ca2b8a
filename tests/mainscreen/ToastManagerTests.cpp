/*
 * Drives the shared toast manager through a fixture that sets the device idiom, sizes a window to
 * match, records each animation by name and time since the fixture began, and posts notifications
 * whose delegate counts single taps. The tests check how many boxes show at once (three slots on a
 * tablet, one on a phone), where each box sits and how it follows window resizes and bars it must
 * keep clear of. They also check the fade timing that frees a slot for the next queued message,
 * the reuse of freed boxes, and that every way a box can end removes it just once.
 */
#include "mainscreen/ToastManager.h"
#include "mainscreen/ToastNotification.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/graphics/TextMeasure.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/Window.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A delegate whose only handler counts single taps on a notification; the tests compare the count
// after each touch sequence.
struct TapCounter : ToastNotificationDelegate {
    int taps { 0 };
    TapCounter()
    {
        didSingleTapOnNotification = [this](const std::shared_ptr<ToastNotification>&) { ++taps; };
    }
};

// The manager, a window to show boxes in and the virtual clock, for one device.
class ToastFixture {
public:
    explicit ToastFixture(DeviceIdiom idiom)
    {
        DeviceInfo::setIdiom(idiom);
        ToastManager::resetSharedManager();
        window = std::make_shared<Window>(idiom == DeviceIdiom::Tablet ? Rect(0, 0, 768, 1024) : Rect(0, 0, 320, 480));
        m_previousObserver = Animation::setObserver(
            [this](const AnimationRecord& record) { animations.push_back(record.name + "@" + std::to_string(time.now() - m_start)); });
        m_start = time.now();
    }
    // Restores the previous animation observer and resets the manager, so the boxes and queue of
    // one fixture never reach the next one built in a loop.
    ~ToastFixture()
    {
        Animation::setObserver(m_previousObserver);
        ToastManager::resetSharedManager();
        DeviceInfo::reset();
    }

    ToastManager& manager() { return ToastManager::sharedManager(); }

    // Builds a notification with no image and an empty context, shown in the fixture's window for
    // the given number of seconds, with the tap counter as its delegate, and posts it.
    std::shared_ptr<ToastNotification> post(const std::string& title, double seconds)
    {
        auto notification = ToastNotification::initWithTitle_description_image_displaytime_gview_context_delegate(
            title, "description of " + title, nullptr, seconds, window, {}, delegate);
        manager().postNotification(notification);
        return notification;
    }

    // Titles of the shown boxes in the manager's order, each read from the box's title label found
    // by its tag.
    std::vector<std::string> shownTitles()
    {
        std::vector<std::string> titles;
        for (auto& button : manager().shownButtons())
            titles.push_back(std::dynamic_pointer_cast<Label>(button->viewWithTag(ToastNotificationButton::TitleTag))->text());
        return titles;
    }

    // Returns the shown box that carries the titled notification; boxes without a notification are
    // skipped, and nullptr means no box shows it.
    std::shared_ptr<ToastNotificationButton> boxFor(const std::string& title)
    {
        for (auto& button : manager().shownButtons()) {
            if (button->notification() && button->notification()->title() == title)
                return button;
        }
        return nullptr;
    }

    // A point inside the box where no label, icon or close button lies.
    static Point emptyCorner(const std::shared_ptr<ToastNotificationButton>& box)
    {
        // Five points in from the bottom-right corner of the box's frame, in window coordinates.
        return Point { box->frame().maxX() - 5, box->frame().maxY() - 5 };
    }

    testsupport::VirtualTime time;
    std::shared_ptr<Window> window;
    std::shared_ptr<TapCounter> delegate { std::make_shared<TapCounter>() };
    std::vector<std::string> animations;

private:
    Animation::Observer m_previousObserver;
    double m_start { 0 };
};

}

TEST(ToastManager, ATabletShowsThreeBoxesInSlotsAndAFreedSlotTakesTheNextInQueue)
{
    ToastFixture f(DeviceIdiom::Tablet);
    f.post("A", 5);
    f.post("B", 2);
    f.post("C", 5);
    // With all three tablet slots taken, D waits in the queue.
    f.post("D", 1);
    EXPECT_EQ(f.shownTitles(), (std::vector<std::string> { "A", "B", "C" }));
    EXPECT_EQ(f.manager().queuedNotificationCount(), 1u);
    EXPECT_EQ(f.manager().displayedNotifications(), 3);
    // 15 points from the right edge, one box height and a point apart below y = 145.
    const double expectedY[] = { 261, 377, 493 };
    int slot = 0;
    for (const char* title : { "A", "B", "C" }) {
        auto box = f.boxFor(title);
        // The x is 768 - 15 - 300 = 453, and each slot is 116 points below the last (115 + 1): 145
        // + 116 = 261, then 377 and 493.
        EXPECT_EQ(box->frame(), Rect(768 - 15 - 300, expectedY[slot], 300, 115)) << title;
        EXPECT_EQ(box->positionIndex(), slot) << title;
        EXPECT_EQ(box->superview(), f.window);
        ++slot;
    }

    // B lasts 0.5 s fading in, 2 s shown and 0.2 s fading out, 2.7 s in all; at 2.69 s it still
    // shows, and at 2.71 s D has its slot 1 at y = 377.
    f.time.advance(2.69);
    EXPECT_EQ(f.shownTitles(), (std::vector<std::string> { "A", "B", "C" }));
    f.time.advance(0.02);
    EXPECT_EQ(f.shownTitles(), (std::vector<std::string> { "A", "C", "D" }));
    EXPECT_EQ(f.boxFor("D")->positionIndex(), 1);
    EXPECT_EQ(f.boxFor("D")->frame().origin.y, 377);
    EXPECT_EQ(f.manager().reusableButtonCount(), 0u) << "the freed box is reused for the queued message";

    // Ten more seconds outlast A and C at 5 s and D at 1 s, so every slot is freed and the window
    // is empty.
    f.time.advance(10);
    EXPECT_EQ(f.manager().displayedNotifications(), 0);
    EXPECT_TRUE(f.manager().occupiedPositions().empty());
    EXPECT_TRUE(f.window->subviews().empty());
}

TEST(ToastManager, APhoneShowsOneBoxAtATimeInArrivalOrderWithTheGivenTiming)
{
    ToastFixture f(DeviceIdiom::Phone);
    for (const char* title : { "1", "2", "3", "4", "5" })
        f.post(title, 2);
    EXPECT_EQ(f.shownTitles(), (std::vector<std::string> { "1" }));
    EXPECT_EQ(f.manager().queuedNotificationCount(), 4u);
    // 10 points from the right edge, its top 199 points above the bottom.
    EXPECT_EQ(f.boxFor("1")->frame(), Rect(320 - 10 - 300, 480 - 199, 300, 115));
    EXPECT_EQ(f.animations, (std::vector<std::string> { "fadeInAnimation@0.000000" }));

    // Fade-in 0.5 s, 2 s on screen, fade-out 0.2 s; the next box starts as one goes.
    f.time.advance(2.49);
    // At 2.49 s box 1 is still fully shown, because its fade-out starts at 0.5 + 2 = 2.5 s; 0.02 s
    // later the fade-out record reads 2.500000 and the alpha is 0.
    EXPECT_DOUBLE_EQ(f.boxFor("1")->alpha(), 1.0);
    f.time.advance(0.02);
    EXPECT_EQ(f.animations.back(), "fadeOutAnimation@2.500000");
    EXPECT_DOUBLE_EQ(f.boxFor("1")->alpha(), 0.0);
    // The fade-out ends at 2.7 s: box 1 still shows at 2.69 s, and by 2.71 s box 2 has begun
    // fading in, recorded at 2.700000.
    f.time.advance(0.18);
    EXPECT_EQ(f.shownTitles(), (std::vector<std::string> { "1" }));
    f.time.advance(0.02);
    EXPECT_EQ(f.shownTitles(), (std::vector<std::string> { "2" }));
    EXPECT_EQ(f.animations.back(), "fadeInAnimation@2.700000");

    for (const char* next : { "3", "4", "5" }) {
        f.time.advance(2.7);
        EXPECT_EQ(f.shownTitles(), (std::vector<std::string> { next }));
    }
    f.time.advance(2.7);
    EXPECT_TRUE(f.shownTitles().empty());
    EXPECT_EQ(f.manager().displayedNotifications(), 0);
    // The one box came back for reuse after each message and is kept once the queue is empty.
    EXPECT_EQ(f.manager().reusableButtonCount(), 1u) << "one box served all five messages";

    Application::shared().receiveMemoryWarning();
    EXPECT_EQ(f.manager().reusableButtonCount(), 0u) << "the application's memory warning empties the kept boxes";
}

TEST(ToastManager, TouchesHoldFadeAndTapABoxAndItIsRemovedExactlyOnce)
{
    struct Case {
        const char* what;
        std::function<void(ToastFixture&, const std::shared_ptr<ToastNotificationButton>&)> touch;
        double goneAfter; // seconds after the touch sequence by which the box is gone
        int taps;
    };
    // Each way of ending box A runs in a fresh phone fixture, where B waits in the queue: B must
    // take A's place, the tap count must match, and the displayed count must rise and fall once
    // per box.
    const Case cases[] = {
        { "held, then lifted inside",
            [](ToastFixture& f, const std::shared_ptr<ToastNotificationButton>& box) {
                TouchSynthesizer fingers(f.window);
                auto touch = fingers.touchDown(ToastFixture::emptyCorner(box));
                // Five seconds outlast A's 3 s display time, so only the held touch keeps the box
                // up.
                fingers.wait(5);
                EXPECT_EQ(f.boxFor("A"), box) << "a held box stays";
                fingers.lift(touch);
            },
            0.21, 1 },
        { "dragged off",
            [](ToastFixture& f, const std::shared_ptr<ToastNotificationButton>& box) {
                TouchSynthesizer fingers(f.window);
                auto touch = fingers.touchDown(ToastFixture::emptyCorner(box));
                // Moving to 10,10 takes the finger off the box, so the lift counts as no tap, yet
                // the box still goes.
                fingers.moveTo(touch, Point { 10, 10 });
                fingers.lift(touch);
            },
            0.21, 0 },
        { "cancelled by the system",
            [](ToastFixture& f, const std::shared_ptr<ToastNotificationButton>& box) {
                TouchSynthesizer fingers(f.window);
                auto touch = fingers.touchDown(ToastFixture::emptyCorner(box));
                fingers.wait(3);
                fingers.cancel({ touch });
            },
            0.21, 0 },
        { "close button",
            [](ToastFixture& f, const std::shared_ptr<ToastNotificationButton>& box) {
                TouchSynthesizer fingers(f.window);
                // The tap point is 10,10 in the close button's own coordinates, turned into window
                // coordinates.
                fingers.tap(box->closeButton()->convertPointToView(Point { 10, 10 }, nullptr));
                EXPECT_EQ(f.boxFor("A"), box);
                f.time.advance(0.19);
                EXPECT_DOUBLE_EQ(box->alpha(), 1.0) << "the close fade starts 0.2 s after the tap";
            },
            0.25, 0 },
        { "tapped again while fading out",
            [](ToastFixture&, const std::shared_ptr<ToastNotificationButton>& box) {
                // Two touch-up-inside events reach the delegate twice, but the displayed counts
                // below show the box is taken off only once.
                box->sendActionsForControlEvents(ControlEventTouchUpInside);
                box->sendActionsForControlEvents(ControlEventTouchUpInside);
            },
            0.21, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ToastFixture f(DeviceIdiom::Phone);
        std::vector<int> counts;
        // Records each new value of the displayed count, so a second removal of the same box would
        // show as an extra change.
        auto observation
            = f.manager().observeDisplayedNotifications([&](const PropertyChange<int>& change) { counts.push_back(change.newValue); });
        f.post("A", 3);
        f.post("B", 3);
        // At 0.6 s A's 0.5 s fade-in is over, so the box is fully up before the touch.
        f.time.advance(0.6);
        auto box = f.boxFor("A");
        ASSERT_TRUE(box);

        c.touch(f, box);
        // For most cases goneAfter is the 0.2 s fade-out plus 0.01; the close button needs 0.25
        // after its 0.19 s wait, because its fade starts 0.2 s after the tap and ends at 0.4 s.
        f.time.advance(c.goneAfter);
        EXPECT_EQ(f.shownTitles(), (std::vector<std::string> { "B" }));
        EXPECT_EQ(f.delegate->taps, c.taps);

        f.time.advance(10);
        EXPECT_EQ(f.manager().displayedNotifications(), 0);
        EXPECT_TRUE(f.manager().occupiedPositions().empty());
        // Each box counted on and off once: 1 (A), 0, 1 (B), 0.
        EXPECT_EQ(counts, (std::vector<int> { 1, 0, 1, 0 }));
    }
}

// A box holds its whole text: a long one makes it taller in its slot instead of being cut,
// and the box reused for a short text is the usual height again.
TEST(ToastManager, ABoxGrowsToHoldItsWholeText)
{
    ToastFixture f(DeviceIdiom::Tablet);
    const std::string longText = "Full screen editor mode deactivated. Tap again to activate it. " + std::string(3, ' ')
        + "Audio file exported successfully to /home/someone/.local/share/tellora/Documents/A rather long document title.mp3";
    auto notification = ToastNotification::initWithTitle_description_image_displaytime_gview_context_delegate(
        "Tellora Alert", longText, nullptr, 1, f.window, {}, f.delegate);
    f.manager().postNotification(notification);
    auto box = f.boxFor("Tellora Alert");
    ASSERT_TRUE(box);
    auto label = std::dynamic_pointer_cast<Label>(box->viewWithTag(ToastNotificationButton::DescriptionTag));
    const Rect text = label->frame();
    // Measures the text at the label's width to get the height that every line needs, the lower
    // bound for the label's frame.
    const Size needed = measureText(longText, label->font(), text.width());
    EXPECT_GE(text.height(), needed.height) << "the label holds every line";
    EXPECT_LE(text.maxY(), box->bounds().height()) << "inside the box";
    EXPECT_EQ(box->frame().origin.y, 261) << "in its slot";

    // After 10 s the long box has ended, so the short message shows whether the box it gets is
    // back to kHeight.
    f.time.advance(10);
    f.post("Short", 1);
    auto shortBox = f.boxFor("Short");
    ASSERT_TRUE(shortBox);
    EXPECT_EQ(shortBox->frame().size.height, ToastNotificationButton::kHeight);
}

// A window resized while boxes show: each keeps its distance from the edges it was placed
// by, so none is left past the window's new edge.
TEST(ToastManager, ABoxShownDuringAResizeKeepsItsPlaceFromTheEdges)
{
    struct Case {
        DeviceIdiom idiom;
        Rect before, after;
    };
    // The tablet cases switch between wide and tall frames; the phone case turns 480 x 320 into
    // 320 x 480.
    for (const Case& c : { Case { DeviceIdiom::Tablet, Rect(0, 0, 1365, 768), Rect(0, 0, 1024, 768) },
             Case { DeviceIdiom::Tablet, Rect(0, 0, 768, 1024), Rect(0, 0, 1365, 768) },
             Case { DeviceIdiom::Phone, Rect(0, 0, 480, 320), Rect(0, 0, 320, 480) } }) {
        ToastFixture f(c.idiom);
        f.window->setFrame(c.before);
        f.post("A", 5);
        auto box = f.boxFor("A");
        ASSERT_TRUE(box);
        // Distances from the right, top and bottom edges are taken before the resize and compared
        // after it.
        const double right = c.before.width() - box->frame().maxX();
        const double top = box->frame().minY();
        const double bottom = c.before.height() - box->frame().maxY();
        f.window->setFrame(c.after);
        EXPECT_DOUBLE_EQ(c.after.width() - box->frame().maxX(), right);
        // Tablet boxes keep their distance from the top and phone boxes their distance from the
        // bottom, matching where each idiom places its boxes.
        if (c.idiom == DeviceIdiom::Tablet)
            EXPECT_DOUBLE_EQ(box->frame().minY(), top);
        else
            EXPECT_DOUBLE_EQ(c.after.height() - box->frame().maxY(), bottom);
        EXPECT_EQ(c.after.intersection(box->frame()), box->frame()) << "inside the window";
        f.time.advance(10);
    }
}

// A box never lies over a bar the manager keeps clear: placed off it when shown, and moved
// off it when the bar comes under a box already shown (the panes rearranged).
TEST(ToastManager, BoxesKeepOffTheBarsInUseEvenWhenTheBarsMove)
{
    ToastFixture f(DeviceIdiom::Tablet);
    auto lowBar = View::create(Rect(0, 400, 768, 44));
    auto movingBar = View::create(Rect(0, 900, 768, 44));
    f.window->addSubview(lowBar);
    f.window->addSubview(movingBar);
    // lowBar covers y 400 to 444, inside where slot 1 (377 to 492) would fall, so B must be placed
    // somewhere else.
    f.manager().keepClearOf(lowBar);
    f.manager().keepClearOf(movingBar);
    f.post("A", 5);
    f.post("B", 5);
    auto a = f.boxFor("A");
    auto b = f.boxFor("B");
    EXPECT_EQ(a->frame().minY(), 261) << "slot 0 is clear";
    EXPECT_FALSE(b->frame().intersects(lowBar->frame())) << "slot 1 would cover the bar at 400";
    EXPECT_FALSE(b->frame().intersects(a->frame()));

    // At y 300 to 344 the bar now lies over slot 0 (261 to 376); after 0.15 s neither box may
    // cover either bar or the other box.
    movingBar->setFrame(Rect(0, 300, 768, 44));
    f.time.advance(0.15);
    for (const auto& box : { a, b }) {
        EXPECT_FALSE(box->frame().intersects(movingBar->frame())) << box->frame().minY();
        EXPECT_FALSE(box->frame().intersects(lowBar->frame())) << box->frame().minY();
    }
    EXPECT_FALSE(a->frame().intersects(b->frame()));

    movingBar->setHidden(true);
    // Ten seconds outlast both 5 s boxes, so none remains shown.
    f.time.advance(10);
    EXPECT_TRUE(f.shownTitles().empty());
}
