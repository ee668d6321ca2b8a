/*
 * Renders table views with ViewRenderer and checks single pixels against the table's own
 * background and separator colours, white row fill, a blue selection and checkmark ink.
 * GroupSource feeds both tests with a lone-row section and a three-row section. `at` reads a pixel
 * at truncated point coordinates. `near` accepts a pixel whose red, green and blue each lie within
 * 3 of the colour's component times 255, ignoring alpha. The grouped test pins the layout first,
 * with its 10-point insets and headers and footers, and then reads pixels at coordinates derived
 * from the row rectangles.
 */
#include "platform/graphics/Image.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// Two sections: one row alone, then a group of three with a checkmark on its first row.
class GroupSource : public TableViewDataSource {
public:
    std::optional<int> numberOfSectionsInTableView(TableView&) override { return 2; }
    // Section 0 has one row and every other section has three, so the grouped table's rows stack
    // as 10..54, then 74..118, 118..162 and 162..206.
    int tableView_numberOfRowsInSection(TableView&, int section) override { return section == 0 ? 1 : 3; }
    std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView&, const IndexPath& path) override
    {
        auto cell = TableViewCell::create(TableViewCellStyle::Default, "Cell");
        cell->textLabel()->setText(path.section == 0 ? "Alone" : "Row");
        // Only index path (1, 0) gets the checkmark; the grouped test scans that row's right end
        // for its ink.
        if (path == IndexPath { 1, 0 })
            cell->setAccessoryType(TableViewCellAccessoryType::Checkmark);
        return cell;
    }
};

RGBA8 at(const std::shared_ptr<Image>& image, double x, double y)
{
    // static_cast truncates, so a coordinate of 10.5 reads pixel 10; points are used as pixel
    // indices unchanged.
    return image->bitmap()->pixelAt(static_cast<int>(x), static_cast<int>(y));
}

bool near(RGBA8 pixel, Color colour)
{
    // For example, a component of 1.0 gives 255 and accepts channels 252..255, while 0.5 gives
    // 127.5 and accepts 125..130.
    auto close = [](int channel, double component) { return std::abs(channel - component * 255) <= 3; };
    return close(pixel.r, colour.red()) && close(pixel.g, colour.green()) && close(pixel.b, colour.blue());
}

}

TEST(TableViewRendering, AGroupedTableDrawsRoundedGroupsSeparatorsSelectionAndAccessories)
{
    auto source = std::make_shared<GroupSource>();
    auto table = TableView::create(Rect(0, 0, 300, 240), TableViewStyle::Grouped);
    table->setDataSource(source);
    table->layoutIfNeeded();
    // The selection is made without animation before rendering, so the image already holds the
    // blue that the check on row (1, 1) reads.
    table->selectRowAtIndexPath_animated_scrollPosition(IndexPath { 1, 1 }, false, TableViewScrollPosition::None);
    const Color background = *table->backgroundColor();
    const Color border = table->separatorColor();

    auto image = ViewRenderer::renderImage(*table);
    ASSERT_TRUE(image);
    // Section 0: its row alone at y 10..54, inset 10 points from each side.
    Rect alone = table->rectForRowAtIndexPath({ 0, 0 });
    // A 300-point width less a 10-point inset on each side gives 280; the rows are 44 high.
    ASSERT_EQ(alone, Rect(10, 10, 280, 44));
    EXPECT_TRUE(near(at(image, 5, 30), background)) << "outside the group";
    EXPECT_TRUE(near(at(image, 250, 30), Color::white())) << "inside the row";
    // Pixel (10, 10) is the row's exact corner, outside the rounded arc, so the table's background
    // shows there.
    EXPECT_TRUE(near(at(image, 10.5, 10.5), background)) << "the rounded corner leaves the table's colour";
    EXPECT_TRUE(near(at(image, 10, 30), border)) << "the group's border";
    EXPECT_TRUE(near(at(image, 150, 10), border)) << "a row alone has a top edge";

    // Section 1 below a 10-point footer and header: rows at 74, 118 and 162.
    Rect first = table->rectForRowAtIndexPath({ 1, 0 });
    // The value comes from 10 + 44 for section 0, plus a 10-point footer and a 10-point header,
    // which gives 74.
    ASSERT_EQ(first.minY(), 74);
    // maxY is 118, so the separator sits on pixel row 117, while row 115 is still white: the line
    // is thinner than 3 pixels.
    EXPECT_TRUE(near(at(image, 200, first.maxY() - 1), border)) << "the separator under the first row";
    EXPECT_TRUE(near(at(image, 200, first.maxY() - 3), Color::white()));
    // Row (1, 1) spans 118..162, so its middle line is 140.
    RGBA8 selected = at(image, 200, table->rectForRowAtIndexPath({ 1, 1 }).midY());
    EXPECT_GT(selected.b, 200);
    EXPECT_LT(selected.r, 40) << "the selected row is blue";
    // The checkmark stands in the last 30 points of the first row.
    int inked = 0;
    // With maxX = 290, the scan covers x 260..281 and y 82..109, keeping 8 points clear of the
    // row's edges.
    for (double x = first.maxX() - 30; x < first.maxX() - 8; ++x) {
        for (double y = first.minY() + 8; y < first.maxY() - 8; ++y) {
            RGBA8 pixel = at(image, x, y);
            // White and near-white pixels fail the red test, so only dark, bluish checkmark pixels
            // count.
            if (pixel.r < 120 && pixel.b > pixel.r)
                ++inked;
        }
    }
    EXPECT_GT(inked, 20) << "a checkmark was drawn";
    EXPECT_TRUE(near(at(image, first.maxX() - 20, first.minY() + 3), Color::white())) << "the checkmark stays inside its row";
    // The last row's rounded bottom corner.
    Rect last = table->rectForRowAtIndexPath({ 1, 2 });
    // The last row ends at 206, so pixel (10, 205) is its bottom-left corner, cut away by
    // rounding.
    EXPECT_TRUE(near(at(image, last.minX() + 0.5, last.maxY() - 0.5), background));
    EXPECT_TRUE(near(at(image, 150, last.maxY() - 1), border));
}

TEST(TableViewRendering, APlainTableSeparatesItsRowsAndASwitchShowsItsState)
{
    auto source = std::make_shared<GroupSource>();
    auto table = TableView::create(Rect(0, 0, 200, 200), TableViewStyle::Plain);
    table->setDataSource(source);
    // The switch gets a zero size at (100, 150); the later reads at (160, 163) and (110, 152) rely
    // on the switch taking its own size.
    auto toggle = std::make_shared<Switch>(Rect(100, 150, 0, 0));
    table->addSubview(toggle);
    table->layoutIfNeeded();
    auto image = ViewRenderer::renderImage(*table);
    ASSERT_TRUE(image);
    // Plain rows from the top: 0..44, 44..88; the separator is each row's last line.
    EXPECT_TRUE(near(at(image, 150, 43), table->separatorColor()));
    EXPECT_TRUE(near(at(image, 150, 42), Color::white()));
    // Column 5 on row 1's last line (87) shows that the plain separator has no left inset.
    EXPECT_TRUE(near(at(image, 5, 87), table->separatorColor())) << "plain separators run to the edge";

    // The pixel is read from the first image before the toggle; a second render is needed because
    // an image does not follow later changes to the switch.
    RGBA8 off = at(image, 160, 163);
    toggle->setOn(true);
    auto on = ViewRenderer::renderImage(*table);
    EXPECT_NE(off, at(on, 160, 163)) << "the switch draws its state";
    EXPECT_GT(at(on, 110, 152).b, 200) << "an on switch is blue";
}
