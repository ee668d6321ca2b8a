#pragma once

// NavigationBar: the bar over a navigation controller's screens: the top screen's title in
// the middle, its left button (or the way back) and its right button, drawn as bordered
// buttons that a tap presses.

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class BarButtonItem;
class Button;
class Label;

class NavigationBar : public View {
public:
    explicit NavigationBar(Rect frame = {});
    static std::shared_ptr<NavigationBar> create(Rect frame = {}) { return std::make_shared<NavigationBar>(frame); }

    struct Content {
        std::string title;
        std::shared_ptr<BarButtonItem> left;
        // Shown on the left when there is no left item: the way back and its title.
        std::optional<std::string> backTitle;
        std::function<void()> back;
        std::shared_ptr<BarButtonItem> right;
    };
    void setContent(Content content);

    const std::shared_ptr<Label>& titleLabel() const { return m_titleLabel; }
    // The buttons that show now; a bar item with a view of its own shows that view instead.
    const std::shared_ptr<View>& leftView() const { return m_leftView; }
    const std::shared_ptr<View>& rightView() const { return m_rightView; }

    void layoutSubviews() override;

    static constexpr double kHeight = 44;
    // The text a bar item shows: its title, or the name of its system item.
    static std::string titleForItem(const BarButtonItem& item);

private:
    std::shared_ptr<View> viewForItem(const std::shared_ptr<BarButtonItem>& item);
    std::shared_ptr<Button> makeButton(const std::string& title, bool prominent, std::function<void()> press);

    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<View> m_leftView;
    std::shared_ptr<View> m_rightView;
};

}
