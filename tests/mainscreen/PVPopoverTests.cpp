/*
 * Checks popover geometry and life cycle. The container tests build a PVPopoverContainerView
 * straight from a background size and an anchor and check how it picks an arrow direction, slides
 * to stay in its display area and shortens to fit. The fixture tests present a PVPopoverController
 * over a root view and step virtual time through its fade of about 0.4 seconds, recording the
 * content's appearance calls and the delegate's questions and reports.
 */
#include "editor/TextStylePicking.h"
#include "mainscreen/Popovers.h"
#include "mainscreen/StartUpEnvironment.h"
#include "views/PVPopoverBarButtonItem.h"
#include "views/PVPopoverContainerView.h"
#include "views/PVPopoverController.h"

#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/MainScreenUnderTest.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// The display area container() uses unless told otherwise: its 768 width is what the right-edge
// test slides against and its 1004 bottom is where the shortened popover ends.
const Rect kScreen(0, 0, 768, 1004);

// The default look's margins: 6 on every side for the background, 2 for the content;
// its arrows are 24 x 12 (up, down) and 12 x 24 (left, right).
Size contentFor(double correctedWidth, double correctedHeight)
{
    // 6 plus 2 points on each side is 8 per side and 16 per axis, so a 200 by 100 background asks
    // for 184 by 84 of content.
    return Size { correctedWidth - 16, correctedHeight - 16 };
}

// Takes the background size, not the content size; the frame adds the arrow's depth on its side,
// so 200 by 100 gives a 200 by 106 frame for an up arrow.
std::shared_ptr<PVPopoverContainerView> container(Size corrected, Rect anchor, unsigned directions, Rect area = kScreen)
{
    return PVPopoverContainerView::initWithSize_anchorRect_displayArea_permittedArrowDirections_properties(
        contentFor(corrected.width, corrected.height), anchor, area, directions, PVPopoverController::defaultContainerViewProperties());
}

// The geometry tests hard-code these arrow sizes, so a changed image fails here first; every image
// the main screen's look names must also exist.
TEST(PVPopoverContainerView, TheDefaultLooksArrowsHaveTheSizesTheseTestsAssume)
{
    auto look = PVPopoverController::defaultContainerViewProperties();
    for (auto [name, size] : { std::pair { look->upArrowImageName, Size { 24, 12 } }, { look->downArrowImageName, Size { 24, 12 } },
             { look->leftArrowImageName, Size { 12, 24 } }, { look->rightArrowImageName, Size { 12, 24 } } }) {
        auto image = Image::named(name);
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->size(), size) << name;
    }
    auto main = Popovers::look();
    for (auto& name : { main->bgImageName, main->upArrowImageName, main->downArrowImageName, main->leftArrowImageName,
             main->rightArrowImageName, look->bgImageName })
        EXPECT_TRUE(Image::named(name)) << name;
}

TEST(PVPopoverContainerView, AnUpArrowNearTheRightEdgeSlidesThePopoverLeftAndTheArrowRight)
{
    // Anchor point (720, 120): unmoved the popover would end at 820, 52 points too far.
    auto view = container({ 200, 100 }, Rect(700, 100, 40, 20), PVPopoverArrowDirectionUp);
    EXPECT_EQ(view->arrowDirection(), PVPopoverArrowDirectionUp);
    // Sliding left by 52 moves the left edge from 620 to 568 so the right edge meets 768; y is the
    // anchor's bottom 120 plus the 6-point arrow offset.
    EXPECT_EQ(view->offset(), (Point { 568, 126 }));
    EXPECT_EQ(view->frame(), Rect(568, 120, 200, 106));
    // The arrow stands 6 points into the frame's top and still points at x = 720.
    EXPECT_EQ(view->arrowOffset(), (Point { 0, 6 }));
    // The arrow's middle stays at 720 - 568 = 152 within the frame, and 152 - 12 gives its left
    // edge of 140.
    EXPECT_EQ(view->arrowRect(), Rect(140, 0, 24, 12));
    EXPECT_EQ(view->frame().minX() + view->arrowRect().midX(), 720);
    EXPECT_EQ(view->bgRect(), Rect(0, 6, 200, 100));
    // The content sits 8 points inside the background on each side: x 0 + 8, y 6 + 8.
    EXPECT_EQ(view->contentRect(), Rect(8, 14, 184, 84));
    EXPECT_TRUE(view->arrowImage());

    // Further right the arrow stops short of the background's corner.
    auto corner = container({ 200, 100 }, Rect(750, 100, 18, 20), PVPopoverArrowDirectionUp);
    // The anchor's middle, 759, would put the arrow at 759 - 568 - 12 = 179; it is held at 169,
    // the background's width less its 6 margin, 1 more point and the arrow's 24.
    EXPECT_EQ(corner->arrowRect().origin.x, 200 - 6 - 1 - 24);
    auto leftCorner = container({ 200, 100 }, Rect(0, 100, 4, 20), PVPopoverArrowDirectionUp);
    // At the left edge the frame starts at 0 and the arrow, which would sit at 2 - 12 = -10, is
    // held 7 points in.
    EXPECT_EQ(leftCorner->offset().x, 0);
    EXPECT_EQ(leftCorner->arrowRect().origin.x, 6 + 1);
}

TEST(PVPopoverContainerView, APopoverTallerThanTheSpaceBelowIsShortenedAndItsArrowRisesFourPoints)
{
    auto view = container({ 200, 500 }, Rect(300, 580, 40, 20), PVPopoverArrowDirectionUp);
    // Below y = 606 only 398 of the 500 points fit.
    EXPECT_EQ(view->offset().y, 606);
    EXPECT_EQ(view->bgRect().height(), 398);
    // With the offset still at 606 and the arrow offset now 10, the frame starts at 596, four
    // points above the anchor's bottom edge.
    EXPECT_EQ(view->arrowOffset().y, 10) << "the arrow stands at -10 instead of -6";
    EXPECT_EQ(view->frame().maxY(), 1004);
    EXPECT_EQ(view->contentRect().height(), 398 - 16);
}

TEST(PVPopoverContainerView, ALaterDirectionWinsUnlessItShowsLessOrLeavesANarrowerMargin)
{
    struct Case {
        const char* what;
        Rect anchor;
        unsigned directions;
        unsigned chosen;
    };
    const Case cases[] = {
        // In the middle every direction shows all and leaves 344 points: the last wins.
        { "ties", Rect(450, 450, 100, 100), PVPopoverArrowDirectionAny, PVPopoverArrowDirectionRight },
        { "ties among up and down", Rect(450, 450, 100, 100), PVPopoverArrowDirectionUp | PVPopoverArrowDirectionDown,
            PVPopoverArrowDirectionDown },
        // Near the top: down would be cut, left and right leave less room above.
        { "near the top", Rect(450, 100, 100, 20), PVPopoverArrowDirectionAny, PVPopoverArrowDirectionUp },
        { "one permitted", Rect(450, 450, 100, 100), PVPopoverArrowDirectionLeft, PVPopoverArrowDirectionLeft },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The anchor spans 450 to 550 in a 1000-point area, so every side has 450 points, which a
        // 100-point popover and its 6-point arrow offset reduce to the 344 the comment cites.
        auto view = container({ 100, 100 }, c.anchor, c.directions, Rect(0, 0, 1000, 1000));
        EXPECT_EQ(view->arrowDirection(), c.chosen);
    }

    auto none = container({ 100, 100 }, Rect(450, 450, 100, 100), 0, Rect(0, 0, 1000, 1000));
    EXPECT_EQ(none->arrowDirection(), PVPopoverArrowDirectionUnknown);
    EXPECT_TRUE(none->frame().isEmpty());
    EXPECT_FALSE(none->arrowImage());
}

// A content controller that says how large it is and hears its appearance messages.
class RecordingContent : public ViewController {
public:
    Size contentSizeForViewInPopover() const override { return { 184, 84 }; }
    void viewWillAppear(bool) override { heard.push_back("willAppear"); }
    void viewDidAppear(bool) override { heard.push_back("didAppear"); }
    void viewWillDisappear(bool) override { heard.push_back("willDisappear"); }
    void viewDidDisappear(bool) override { heard.push_back("didDisappear"); }
    std::vector<std::string> heard;
};

// answer is what the popover gets back when it asks whether to dismiss; asked counts those
// questions and told counts reports of a finished dismissal.
struct RecordingDelegate : PVPopoverControllerDelegate {
    bool answer { true };
    int asked { 0 };
    int told { 0 };
    bool popoverControllerShouldDismissPopover(PVPopoverController&) override
    {
        ++asked;
        return answer;
    }
    void popoverControllerDidDismissPopover(PVPopoverController&) override { ++told; }
};

class PVPopoverTest : public ::testing::Test {
protected:
    // Each test gets a reset application, a fresh key window with a root view that fills it, and a
    // new popover on the fixture's content controller and delegate.
    void SetUp() override
    {
        Application::shared().reset();
        window = std::make_shared<Window>(Rect(0, 0, 768, 1024));
        window->makeKeyAndVisible();
        root = View::create(Rect(0, 0, 768, 1024));
        window->addSubview(root);
        popover = PVPopoverController::initWithContentViewController(content);
        popover->setDelegate(delegate);
    }

    void TearDown() override
    {
        // The controller goes before the application is reset; a later test shows that releasing
        // it takes its views off the root.
        popover.reset();
        Application::shared().reset();
    }

    void present(Rect anchor = Rect(300, 100, 40, 20))
    {
        popover->presentPopoverFromRect_inView_permittedArrowDirections_animated(anchor, root, PVPopoverArrowDirectionUp, true);
    }

    testsupport::VirtualTime time;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> root;
    std::shared_ptr<RecordingContent> content { std::make_shared<RecordingContent>() };
    std::shared_ptr<RecordingDelegate> delegate { std::make_shared<RecordingDelegate>() };
    std::shared_ptr<PVPopoverController> popover;
};

TEST_F(PVPopoverTest, PresentsOverAFullScreenCatcherAndIsVisibleOnceFadedIn)
{
    present();
    auto shown = popover->view();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(popover->backgroundView());
    EXPECT_EQ(popover->backgroundView()->superview(), root) << "the key window's first subview";
    EXPECT_EQ(popover->backgroundView()->frame(), root->bounds());
    EXPECT_EQ(shown->superview(), popover->backgroundView());
    EXPECT_EQ(shown->contentView(), content->view());
    EXPECT_EQ(content->view()->frame(), shown->contentRect());
    EXPECT_EQ(popover->popoverArrowDirection(), PVPopoverArrowDirectionUp);
    EXPECT_TRUE(shown->isFirstResponder());
    // The display area is the application frame below the status bar: the popover hangs
    // from the anchor's bottom edge, its arrow on the anchor's middle.
    EXPECT_EQ(shown->frame().minY(), 120);
    EXPECT_EQ(shown->frame().minX() + shown->arrowRect().midX(), 320);

    // Visibility turns on only when the fade in ends, between 0.39 and 0.41 seconds, even though
    // alpha already reads 1 straight after presenting.
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(shown->alpha(), 1);
    time.advance(0.39);
    EXPECT_FALSE(popover->isPopoverVisible());
    time.advance(0.02);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(content->heard, (std::vector<std::string> { "willAppear", "didAppear" }));
}

TEST_F(PVPopoverTest, ATouchOutsideAsksTheDelegateFadesOutAndTellsItOnce)
{
    present();
    time.advance(0.4);
    TouchSynthesizer touches(window);

    // Inside the content the popover keeps its touch.
    touches.tap({ 320, 160 });
    EXPECT_EQ(delegate->asked, 0);

    delegate->answer = false;
    // A refused question leaves the popover shown; each outside tap asks once.
    touches.tap({ 600, 800 });
    EXPECT_EQ(delegate->asked, 1);
    EXPECT_TRUE(popover->isPopoverVisible());

    delegate->answer = true;
    auto shown = popover->view();
    auto catcher = popover->backgroundView();
    // Touches that take no time, so the fade's clock starts at this one.
    auto instantTap = [&](Point p) { touches.lift(touches.touchDown(p)); };
    instantTap({ 600, 800 });
    EXPECT_EQ(delegate->asked, 2);
    EXPECT_FALSE(popover->isPopoverVisible());
    // Alpha drops and interaction goes off at once, before the fade's time has passed, so the
    // popover takes no touches while it fades.
    EXPECT_EQ(shown->alpha(), 0);
    EXPECT_FALSE(shown->isUserInteractionEnabled());
    // A second touch during the fade asks nobody.
    instantTap({ 600, 800 });
    EXPECT_EQ(delegate->asked, 2);
    // The report waits for the fade: none at 0.39 seconds, one at 0.41, when both views leave
    // their superviews and the content hears both disappearance calls; a further second adds no
    // second report.
    time.advance(0.39);
    EXPECT_EQ(delegate->told, 0);
    EXPECT_TRUE(popover->view());
    time.advance(0.02);
    EXPECT_EQ(delegate->told, 1);
    EXPECT_FALSE(popover->view());
    EXPECT_FALSE(shown->superview());
    EXPECT_FALSE(catcher->superview());
    EXPECT_EQ(content->heard, (std::vector<std::string> { "willAppear", "didAppear", "willDisappear", "didDisappear" }));
    time.advance(1);
    EXPECT_EQ(delegate->told, 1);
}

TEST_F(PVPopoverTest, PassthroughViewsKeepTheirTouchesWhileThePopoverIsShown)
{
    // The button spans (600, 900) to (700, 960) and its inner view (610, 910) to (630, 930), so
    // the first tap lands on the inner view and still presses the button.
    auto button = Button::create(ButtonType::Custom, Rect(600, 900, 100, 60));
    root->addSubview(button);
    auto inner = View::create(Rect(10, 10, 20, 20));
    button->addSubview(inner);
    int pressed = 0;
    button->addTarget(
        {}, "press", [&](Control&) { ++pressed; }, ControlEventTouchUpInside);
    popover->setPassthroughViews({ button });
    present();
    time.advance(0.4);

    TouchSynthesizer touches(window);
    touches.tap({ 620, 920 }); // on the button's subview
    touches.tap({ 690, 950 });
    EXPECT_EQ(pressed, 2);
    EXPECT_EQ(delegate->asked, 0);
    EXPECT_TRUE(popover->isPopoverVisible());

    // With forwarding off the catcher takes even those.
    popover->backgroundView()->setTouchForwardingDisabled(true);
    touches.tap({ 690, 950 });
    EXPECT_EQ(pressed, 2);
    // The catcher now keeps the touch: the button is not pressed and the delegate is asked
    // instead.
    EXPECT_EQ(delegate->asked, 1);
}

TEST_F(PVPopoverTest, DismissingFromCodeNeverTellsTheDelegate)
{
    // Each pass presents the same controller again, so the second pass also shows that a dismissed
    // controller can be presented anew.
    for (bool animated : { true, false }) {
        SCOPED_TRACE(animated);
        present();
        time.advance(0.4);
        popover->dismissPopoverAnimated(animated);
        EXPECT_FALSE(popover->isPopoverVisible());
        time.advance(0.5);
        EXPECT_FALSE(popover->view());
        EXPECT_FALSE(popover->backgroundView());
        EXPECT_TRUE(root->subviews().empty());
    }
    EXPECT_EQ(delegate->told, 0);
    EXPECT_EQ(delegate->asked, 0);
}

TEST_F(PVPopoverTest, ANewPresentationReplacesOneStillFadingOutAndTheOldFadeLeavesItAlone)
{
    present();
    time.advance(0.4);
    TouchSynthesizer touches(window);
    // The outside tap is answered yes by default and starts a 0.4-second fade; the new
    // presentation comes 0.1 seconds into it.
    touches.tap({ 600, 800 });
    time.advance(0.1);
    present(Rect(100, 300, 40, 20));
    auto replacement = popover->view();
    ASSERT_TRUE(replacement);
    EXPECT_EQ(root->subviews().size(), 1u) << "the fading popover went at once";
    // The old fade would have ended within these 0.4 seconds; it leaves the replacement in place
    // and sends no report.
    time.advance(0.4);
    EXPECT_EQ(popover->view(), replacement);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(replacement->superview(), popover->backgroundView());
    EXPECT_EQ(delegate->told, 0) << "the replaced popover's dismissal was not the user's to finish";

    // Letting the controller go takes its popover away.
    std::weak_ptr<View> catcher = popover->backgroundView();
    // Releasing the last reference removes the catcher from the root and frees it, which the
    // expired weak pointer shows.
    popover.reset();
    EXPECT_TRUE(root->subviews().empty());
    EXPECT_TRUE(catcher.expired());
}

TEST_F(PVPopoverTest, PresentsFromABarItemAndRepositionsForANewAnchor)
{
    auto bar = Toolbar::create(Rect(0, 980, 768, 44));
    root->addSubview(bar);
    auto left = BarButtonItem::withTitle("Left");
    auto voices = BarButtonItem::withTitle("Voices");
    bar->setItems({ left, BarButtonItem::withSystemItem(BarButtonSystemItem::FlexibleSpace), voices });
    bar->layoutIfNeeded();
    EXPECT_EQ(PVPopoverBarButtonItem::superview(*voices), bar);
    Rect itemFrame = PVPopoverBarButtonItem::frameInView(*voices, root.get());
    EXPECT_EQ(itemFrame, bar->convertRectToView(bar->frameForItem(voices.get()), root.get()));

    // Not animated, so visibility and the frame hold at once, with no time advanced.
    popover->presentPopoverFromBarButtonItem_permittedArrowDirections_animated(*voices, PVPopoverArrowDirectionDown, false);
    auto shown = popover->view();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(popover->isPopoverVisible()) << "shown at once without animation";
    EXPECT_EQ(popover->popoverArrowDirection(), PVPopoverArrowDirectionDown);
    // The arrow's tip touches the item's top edge.
    EXPECT_EQ(shown->frame().maxY(), itemFrame.minY());

    // Repositioning keeps the same container view: it now hangs from the new anchor's bottom at
    // 120, and the content view is laid out again to the new content rect.
    popover->repositionPopoverFromRect_inView_permittedArrowDirections(Rect(100, 100, 40, 20), root, PVPopoverArrowDirectionUp);
    EXPECT_EQ(popover->popoverArrowDirection(), PVPopoverArrowDirectionUp);
    EXPECT_EQ(shown->frame().minY(), 120);
    EXPECT_EQ(shown->contentView()->frame(), shown->contentRect());
}

TEST(PVPopoverMainScreen, AnOutsideTouchOnTheVoiceListClearsItAndLiftsTheCurtain)
{
    mainscreentest::StartUpEnvironment env;
    auto window = std::make_shared<Window>(Rect(0, 0, 768, 1024));
    window->makeKeyAndVisible();
    testsupport::MainScreenUnderTest screen;
    window->addSubview(screen.view());

    auto list = PVPopoverController::initWithContentViewController(std::make_shared<RecordingContent>());
    list->setContainerViewProperties(Popovers::look());
    // The main screen's popover delegate answers for the list, and the list is registered as the
    // screen's popover controller, so the outside tap's dismissal reaches the screen.
    list->setDelegate(std::weak_ptr<PVPopoverControllerDelegate>(screen.popoverDelegate()));
    screen.popovers().setPopoverController(list);
    screen.tapCurtain()->setHidden(false);
    list->presentPopoverFromRect_inView_permittedArrowDirections_animated(
        Rect(300, 100, 40, 20), screen.view(), PVPopoverArrowDirectionUp, true);
    env.time.advance(0.4);

    // After the 0.4-second fade the screen's delegate has cleared its popover controller and
    // hidden the curtain shown above.
    TouchSynthesizer(window).tap({ 600, 800 });
    env.time.advance(0.4);
    EXPECT_FALSE(screen.popovers().popoverController());
    EXPECT_TRUE(screen.tapCurtain()->isHidden());

    // The text style picker's popover outlives the list's report and goes with its own.
    screen.textStylePicking().open();
    auto picker = screen.textStylePicking().popover();
    ASSERT_TRUE(picker);
    // A report naming the already dismissed list leaves the picker's popover in place; only the
    // report naming the picker clears it.
    screen.popoverDelegate()->popoverControllerDidDismissPopover(*list);
    EXPECT_EQ(screen.textStylePicking().popover(), picker);
    picker->dismissPopoverAnimated(false);
    screen.popoverDelegate()->popoverControllerDidDismissPopover(*picker);
    EXPECT_FALSE(screen.textStylePicking().popover());
}

}
