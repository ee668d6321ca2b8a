/*
 * Lays out a toolbar's items in one row. setItems detaches the old items and their custom views,
 * attaches the new ones to this toolbar and lays them out again. frameForItem sums the fixed
 * widths and spacing, shares the rest evenly among flexible spaces, then walks left to right to
 * the asked item and centres it vertically. layoutSubviews places only custom views.
 */
#include "platform/ui/Toolbar.h"

#include "platform/graphics/Image.h"
#include "platform/graphics/TextMeasure.h"
#include "platform/ui/BarButtonItem.h"

namespace platform {

namespace {
constexpr double kMargin = 12;
constexpr double kSpacing = 10;
constexpr double kItemHeight = 30;
}

Toolbar::Toolbar(Rect frame) : View(frame)
{
}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool)
{
    for (auto& item : m_items) {
        if (item->customView())
            item->customView()->removeFromSuperview();
        item->setToolbar(nullptr);
    }
    m_items = std::move(items);
    auto self = sharedAs<Toolbar>();
    for (auto& item : m_items) {
        item->setToolbar(self);
        if (item->customView())
            addSubview(item->customView());
    }
    layoutSubviews();
}

double Toolbar::naturalWidth(const BarButtonItem& item)
{
    // Fixed spaces and items with a set width use that width; flexible spaces count 0 here because
    // frameForItem gives them their share.
    if (item.width() > 0 || item.isSpace())
        return item.isFlexibleSpace() ? 0 : item.width();
    if (item.customView())
        return item.customView()->frame().width();
    if (item.image())
        return item.image()->size().width + 20;
    if (!item.title().empty())
        return measureText(item.title(), Font::boldSystemFont(12)).width + 20;
    return 30;
}

Rect Toolbar::frameForItem(const BarButtonItem* item) const
{
    double available = bounds().width() - 2 * kMargin;
    std::size_t flexible = 0;
    double used = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->isFlexibleSpace())
            ++flexible;
        else
            used += naturalWidth(*m_items[i]);
        if (i > 0)
            used += kSpacing;
    }
    // Example: width 320 leaves 296; items of 60 and 50 around one flexible space use 110 plus 20
    // spacing, so the space gets 166, never below 0.
    double flexWidth = flexible ? std::max(0.0, (available - used) / static_cast<double>(flexible)) : 0;
    double x = bounds().minX() + kMargin;
    for (auto& candidate : m_items) {
        double width = candidate->isFlexibleSpace() ? flexWidth : naturalWidth(*candidate);
        if (candidate.get() == item) {
            double height = candidate->customView() ? candidate->customView()->frame().height() : kItemHeight;
            return Rect(x, bounds().minY() + (bounds().height() - height) / 2, width, height);
        }
        x += width + kSpacing;
    }
    // An item not in the toolbar gets an empty rectangle.
    return Rect();
}

void Toolbar::layoutSubviews()
{
    for (auto& item : m_items) {
        if (item->customView())
            item->customView()->setFrame(frameForItem(item.get()));
    }
}

}
