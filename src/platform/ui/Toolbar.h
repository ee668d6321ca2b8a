#pragma once

// Toolbar: a bar of items laid out left to right with 12 points of margin and 10 between
// items; flexible spaces share what is left; a custom view keeps its width and sits in
// the item's place.

#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <vector>

namespace platform {

class BarButtonItem;

enum class BarStyle { Default, Black, BlackTranslucent };

class Toolbar : public View {
public:
    explicit Toolbar(Rect frame = {});
    static std::shared_ptr<Toolbar> create(Rect frame = {}) { return std::make_shared<Toolbar>(frame); }

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return m_items; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle style) { m_barStyle = style; }
    std::optional<Color> tintColor() const { return m_tint; }
    void setTintColor(std::optional<Color> tint) { m_tint = tint; }

    // The item's frame in the toolbar's coordinates.
    Rect frameForItem(const BarButtonItem* item) const;
    void layoutSubviews() override;

    static double naturalWidth(const BarButtonItem& item);

private:
    std::vector<std::shared_ptr<BarButtonItem>> m_items;
    BarStyle m_barStyle { BarStyle::Default };
    std::optional<Color> m_tint;
};

}
