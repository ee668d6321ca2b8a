/*
 * Checks a five-row table view shown in a real desktop window. SetUp builds the window, the table,
 * and a Rows object that is both data source and delegate. showTable shows the window and runs the
 * backend's loop until a frame is drawn and an X11 window exists. The tests then read pixels from
 * window captures and send XTest mouse and key input. Delegate callbacks recorded in Rows,
 * together with the table's selected row, show whether that input reached the table.
 */
#include "support/gui/GuiTestSupport.h"
#include "support/gui/XTestInput.h"

#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Image.h"
#include "platform/gtk/DesktopBackend.h"
#include "platform/gtk/WindowGtk.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include <string>
#include <vector>

using namespace platform;
using platform::gtk::DesktopBackend;

namespace {

// Seconds allowed for each runUntil wait in these tests.
constexpr double kTableWait = 10;

class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    // Every path passed to didSelect, in call order, so tests can check both how many selections
    // arrived and which rows they were.
    std::vector<IndexPath> selected;
    int tableView_numberOfRowsInSection(TableView&, int) override { return 5; }
    std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView& table, const IndexPath& path) override
    {
        // A dequeued cell is reused when one is available; the text is set on every call so a
        // reused cell shows its new row.
        auto cell = table.dequeueReusableCellWithIdentifier("Cell");
        if (!cell)
            cell = TableViewCell::create(TableViewCellStyle::Default, "Cell");
        cell->textLabel()->setText("Row " + std::to_string(path.row));
        return cell;
    }
    void tableView_didSelectRowAtIndexPath(TableView&, const IndexPath& path) override { selected.push_back(path); }
};

// A captured pixel's channels (the capture holds native-endian ARGB words).
RGBA8 tablePixelAt(const Image& image, Point point)
{
    const auto& bitmap = *image.bitmap();
    std::uint32_t word = 0;
    // Row-major, four bytes per pixel: point (300, 143) in a bitmap 768 wide is at (143 × 768 +
    // 300) × 4 = 440496.
    auto offset = (std::size_t(point.y) * std::size_t(bitmap.width()) + std::size_t(point.x)) * 4;
    std::memcpy(&word, bitmap.argb32().data() + offset, 4);
    // Red is bits 16–23, green 8–15, blue 0–7, alpha the top byte of the word.
    return RGBA8 { std::uint8_t(word >> 16), std::uint8_t(word >> 8), std::uint8_t(word), std::uint8_t(word >> 24) };
}

// Pixels much darker than the white rows: the rows' text.
int darkPixels(const Image& image, const Rect& area)
{
    int dark = 0;
    // Steps one pixel at a time; no bounds check is made, so the area must lie inside the capture.
    for (double y = area.minY(); y < area.maxY(); ++y) {
        for (double x = area.minX(); x < area.maxX(); ++x) {
            RGBA8 pixel = tablePixelAt(image, { x, y });
            if (pixel.r < 100 && pixel.g < 100 && pixel.b < 100)
                ++dark;
        }
    }
    return dark;
}

// A table of five rows in a window on the desktop.
class TableViewGtk : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        // Created only after REQUIRE_DISPLAY, so no backend is built without a display.
        backend = std::make_unique<DesktopBackend>();
        window->setBackgroundColor(Color::white());
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
    }

    gtk::WindowGtk& showTable()
    {
        auto& shown = backend->show(window);
        // Captures and XTest input need a drawn frame and a real X11 window; this is only an
        // EXPECT, so the test goes on after a timeout.
        EXPECT_TRUE(backend->runLoop().runUntil([&] { return shown.framesDrawn() > 0 && shown.x11Window() != 0; }, kTableWait));
        return shown;
    }

    std::unique_ptr<DesktopBackend> backend;
    std::shared_ptr<Window> window { std::make_shared<Window>(Rect(0, 0, 768, 1024)) };
    std::shared_ptr<Rows> rows { std::make_shared<Rows>() };
    std::shared_ptr<TableView> table { TableView::create(Rect(100, 100, 300, 300)) };
};

}

TEST_F(TableViewGtk, ATableShowsItsRowsInTheWindowAndAClickSelectsOne)
{
    auto& shown = showTable();
    auto picture = shown.capture();
    ASSERT_TRUE(picture);
    // Each row's text is drawn inside it; the separator is the row's last line.
    for (int row = 0; row < 5; ++row) {
        // Rows are 44 tall from y = 100. The area starts 4 below each row's top and is 36 tall,
        // spanning x 110 to 310.
        Rect area(110, 100 + 44 * row + 4, 200, 36);
        EXPECT_GT(darkPixels(*picture, area), 30) << "row " << row;
    }
    // y = 143 is the last line of row 0.
    RGBA8 separator = tablePixelAt(*picture, { 300, 100 + 44 - 1 });
    EXPECT_LT(separator.r, 240);
    // y = 324 is below the fifth row, so any text there would mean a sixth row.
    EXPECT_EQ(darkPixels(*picture, Rect(110, 100 + 44 * 5 + 4, 200, 36)), 0) << "no sixth row";

    // A click on the third row selects it, and the window shows the selection.
    Point third = table->convertPointToView({ 250, 44 * 2 + 22 }, nullptr);
    guitest::moveMouse(shown, third);
    guitest::mouseButton(true);
    guitest::mouseButton(false);
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return !rows->selected.empty(); }, kTableWait));
    EXPECT_EQ(rows->selected, (std::vector<IndexPath> { { 0, 2 } }));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath { 0, 2 }));
    EXPECT_TRUE(backend->runLoop().runUntil(
        [&] {
            auto now = shown.capture();
            // A failed capture yields a default pixel, which fails the test, so the wait tries
            // again.
            RGBA8 pixel = now ? tablePixelAt(*now, { third.x + 30, third.y }) : RGBA8 {};
            return pixel.b > 200 && pixel.r < 60;
        },
        kTableWait))
        << "the selected row is drawn blue";
}

// The rows are a list to the keyboard: Tab reaches them, the arrows go from row to row, and
// Enter chooses one as a click does (the voice list, the share sheet's More...).
TEST_F(TableViewGtk, RowsAreChosenByKeyboard)
{
    auto& shown = showTable();
    guitest::moveMouse(shown, { 600, 900 });
    guitest::focusKeyboard(shown);

    guitest::pressKey("Tab");
    guitest::pressKey("Return");
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return rows->selected.size() == 1; }, kTableWait)) << "Enter chose a row";
    // Tab may focus any row. It must be below row 4 so that Down has a next row to reach.
    const int first = rows->selected[0].row;
    ASSERT_LT(first, 4);
    guitest::pressKey("Down");
    guitest::pressKey("Return");
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return rows->selected.size() == 2; }, kTableWait)) << "and the next one after Down";
    // Down moves exactly one row further.
    EXPECT_EQ(rows->selected[1], (IndexPath { 0, first + 1 }));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath { 0, first + 1 }));
}
