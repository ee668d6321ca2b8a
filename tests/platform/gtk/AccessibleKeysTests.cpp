// The keys of the window's accessible tree on a list that scrolls and builds its items as
// it goes (as the launcher's rows do): Tab and the arrows bring the focused item wholly
// into sight, an arrow at the last item in sight scrolls on to the next one, and the
// focused item's own keys (Enter, Shift+F10, F2) reach it.

#include "support/gui/GuiTestSupport.h"
#include "support/gui/XTestInput.h"

#include "platform/foundation/Text.h"
#include "platform/gtk/DesktopBackend.h"
#include "platform/gtk/WindowGtk.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Event.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>

using namespace platform;
using platform::gtk::DesktopBackend;
using platform::gtk::WindowGtk;

namespace {

constexpr double kKeysWait = 10;
constexpr double kPlaceWidth = 100;

// An item of the list: counts the fingers that came down on it and went up.
class ListedItem : public View {
public:
    using View::View;
    int began { 0 };
    int ended { 0 };

    void touchesBegan(const TouchSet&, const Event&) override { ++began; }
    void touchesEnded(const TouchSet&, const Event&) override { ++ended; }
    void touchesCancelled(const TouchSet&, const Event&) override { ++cancelled; }
    int cancelled { 0 };
};

// A row of `count` places of which only those in sight, and one place either side, have an
// item built.
class BuildingRow : public ScrollViewDelegate {
public:
    BuildingRow(const std::shared_ptr<ScrollView>& row, std::size_t count) : items(count)
    {
        row->setContentSize({ kPlaceWidth * double(count), row->bounds().height() });
        Accessibility list;
        list.name = "Row";
        list.role = AccessibleRole::List;
        setAccessibility(*row, list);
        build(*row);
    }

    void scrollViewDidScroll(ScrollView& row) override { build(row); }

    std::vector<std::shared_ptr<ListedItem>> items;

private:
    void build(ScrollView& row)
    {
        const Rect sight = row.bounds();
        for (std::size_t place = 0; place < items.size(); ++place) {
            const double x = kPlaceWidth * double(place);
            if (items[place] || x + kPlaceWidth < sight.minX() - kPlaceWidth || x > sight.maxX() + kPlaceWidth)
                continue;
            auto item = std::make_shared<ListedItem>(Rect(x, 10, kPlaceWidth, 100));
            item->setBackgroundColor(place % 2 ? Color::rgb(0.8, 0.8, 1) : Color::rgb(1, 0.8, 0.8));
            Accessibility said;
            said.name = "Item " + std::to_string(place);
            said.role = AccessibleRole::ListItem;
            said.holdOpensMenu = true;
            setAccessibility(*item, said);
            auto name = std::make_shared<TextField>(Rect(5, 70, 90, 25));
            name->setText(said.name);
            item->addSubview(name);
            // Added last, as a row that builds as it scrolls adds them: not in the order
            // they lie in.
            row.addSubview(item);
            items[place] = item;
        }
    }
};

class AccessibleKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        backend = std::make_unique<DesktopBackend>();
        window = std::make_shared<Window>(Rect(0, 0, 768, 1024));
        window->setBackgroundColor(Color::white());
        // Sight for three and a half items.
        row = std::make_shared<ScrollView>(Rect(50, 100, 350, 120));
        window->addSubview(row);
        building = std::make_shared<BuildingRow>(row, 12);
        row->setDelegate(building);
        shown = &backend->show(window);
        ASSERT_TRUE(backend->runLoop().runUntil([&] { return shown->framesDrawn() > 0 && shown->x11Window() != 0; }, kKeysWait));
        guitest::focusKeyboard(*shown);
    }

    bool waitFor(const std::function<bool()>& condition) { return backend->runLoop().runUntil(condition, kKeysWait); }

    // Where the focused widget lies, in window points.
    Rect focusedFrame() const
    {
        auto* gtkWindow = GTK_WIDGET(shown->nativeWindow());
        GtkWidget* focused = gtk_root_get_focus(GTK_ROOT(gtkWindow));
        graphene_rect_t bounds;
        if (!focused || !gtk_widget_compute_bounds(focused, gtkWindow, &bounds))
            return {};
        double surfaceX = 0, surfaceY = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(gtkWindow), &surfaceX, &surfaceY);
        const Point origin = shown->contentOrigin();
        const double scale = shown->contentScale();
        return Rect((bounds.origin.x + surfaceX - origin.x) / scale, (bounds.origin.y + surfaceY - origin.y) / scale,
            bounds.size.width / scale, bounds.size.height / scale);
    }

    // The place of the item whose proxy has the focus and lies over it wholly, or -1.
    int focusedPlace() const
    {
        const Rect on = focusedFrame();
        for (std::size_t place = 0; place < building->items.size(); ++place) {
            const auto& item = building->items[place];
            if (!item || on.isEmpty())
                continue;
            const Rect frame = item->convertRectToView(item->bounds(), nullptr);
            if (std::abs(frame.minX() - on.minX()) < 1.5 && std::abs(frame.maxX() - on.maxX()) < 1.5)
                return int(place);
        }
        return -1;
    }

    bool whollyInSight(int place) const
    {
        const auto& item = building->items[std::size_t(place)];
        const Rect frame = item->convertRectToView(item->bounds(), nullptr);
        const Rect sight = row->convertRectToView(row->bounds(), nullptr);
        return frame.minX() >= sight.minX() - 0.5 && frame.maxX() <= sight.maxX() + 0.5;
    }

    std::unique_ptr<DesktopBackend> backend;
    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> row;
    std::shared_ptr<BuildingRow> building;
    WindowGtk* shown { nullptr };
};

}

TEST_F(AccessibleKeysTest, TheFocusedItemOfAScrolledListComesIntoSightAndTheArrowsGoOnPastIt)
{
    ASSERT_FALSE(building->items.back()) << "the last item is not built yet";
    // The keyboard starts on the first item; Tab goes through the items in the order they
    // lie in; the half-shown fourth comes wholly into sight.
    ASSERT_TRUE(waitFor([&] { return focusedPlace() == 0; })) << "the keyboard starts on the first item, not on " << focusedPlace();
    for (int place = 1; place < 4; ++place) {
        guitest::pressKey("Tab");
        ASSERT_TRUE(waitFor([&] { return focusedPlace() == place && whollyInSight(place); }))
            << "Tab " << place + 1 << " is on item " << focusedPlace() << ", the row at " << row->contentOffset().x;
    }
    EXPECT_EQ(row->contentOffset().x, 50);

    // The arrows: back to the start, then on past the items built at first to the last.
    for (int place = 2; place >= 0; --place) {
        guitest::pressKey("Left");
        ASSERT_TRUE(waitFor([&] { return focusedPlace() == place && whollyInSight(place); })) << "Left to item " << place;
    }
    EXPECT_EQ(row->contentOffset().x, 0);
    for (int place = 1; place < 12; ++place) {
        guitest::pressKey("Right");
        ASSERT_TRUE(waitFor([&] { return focusedPlace() == place && whollyInSight(place); }))
            << "Right to item " << place << ": on " << focusedPlace() << ", the row at " << row->contentOffset().x;
    }
    EXPECT_EQ(row->contentOffset().x, row->maximumContentOffset().x);
}

TEST_F(AccessibleKeysTest, EnterShiftF10AndF2ReachTheFocusedItem)
{
    ASSERT_TRUE(waitFor([&] { return focusedPlace() == 0; })) << "the keyboard starts on the first item";
    guitest::pressKey("Right");
    ASSERT_TRUE(waitFor([&] { return focusedPlace() == 1; }));
    auto item = building->items[1];

    guitest::pressKey("Return");
    ASSERT_TRUE(waitFor([&] { return item->ended == 1; })) << "Enter taps the item";
    EXPECT_EQ(item->began, 1);

    // Its hold: a finger that stays down a while on it, and is then taken over rather than
    // lifted, so that the hold taps nothing.
    guitest::pressKeys({ "Shift_L", "F10" });
    ASSERT_TRUE(waitFor([&] { return item->began == 2; })) << "Shift+F10 puts a finger on the item";
    EXPECT_EQ(item->cancelled, 0) << "and holds it there";
    ASSERT_TRUE(waitFor([&] { return item->cancelled == 1; })) << "until the hold is over";
    EXPECT_EQ(item->ended, 1);

    // F2: its name takes the typing, all of it selected, so typing replaces it.
    auto name = std::dynamic_pointer_cast<TextField>(item->subviews().back());
    ASSERT_TRUE(name);
    guitest::pressKey("F2");
    ASSERT_TRUE(waitFor([&] { return name->isFirstResponder(); })) << "F2 edits the item's name";
    EXPECT_EQ(name->selectedRange().length, text::utf16Length("Item 1"));
    guitest::pressKey("z");
    EXPECT_TRUE(waitFor([&] { return name->text() == "z"; })) << name->text();
}
