/*
 * A bar with a centred title label and optional controls at its left and right. setContent creates
 * the title label on its first call and only retitles it afterwards. It builds the side views from
 * bar button items (a custom view or a generated button) or from a back title with its callback,
 * puts them in the slots, and lays out at once. layoutSubviews keeps each side view's size, pins
 * it to its margin, centres it vertically, and fits the title between the two.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/graphics/TextMeasure.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ViewSlot.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The gap used at both bar edges and between a side view and the title.
constexpr double kMargin = 6;
constexpr double kButtonHeight = 30;
const Font kButtonFont = Font::boldSystemFont(12);

}

NavigationBar::NavigationBar(Rect frame) : View(frame)
{
    // Flexible width lets the bar stretch with its parent's width.
    setBackgroundColor(Color::rgb(0.43, 0.52, 0.63));
    setAutoresizingMask(AutoresizingFlexibleWidth);
}

std::string NavigationBar::titleForItem(const BarButtonItem& item)
{
    // Only these system items get fixed titles; any other system item falls through to the item's
    // own title.
    if (auto system = item.systemItem()) {
        switch (*system) {
        case BarButtonSystemItem::Done:
            return "Done";
        case BarButtonSystemItem::Cancel:
            return "Cancel";
        case BarButtonSystemItem::Edit:
            return "Edit";
        case BarButtonSystemItem::Save:
            return "Save";
        case BarButtonSystemItem::Add:
            return "+";
        default:
            break;
        }
    }
    return item.title();
}

void NavigationBar::setContent(Content content)
{
    if (!m_titleLabel) {
        m_titleLabel = Label::create();
        m_titleLabel->setFont(Font::boldSystemFont(20));
        m_titleLabel->setTextColor(Color::white());
        m_titleLabel->setShadowColor(Color::grey(0, 0.5));
        m_titleLabel->setTextAlignment(TextAlignment::Center);
        // The title shrinks from 20 points down to 12 to fit its width.
        m_titleLabel->setAdjustsFontSizeToFitWidth(true);
        m_titleLabel->setMinimumFontSize(12);
        addSubview(m_titleLabel);
    }
    m_titleLabel->setText(std::move(content.title));

    std::shared_ptr<View> left;
    // An explicit left item wins over a back button, and a back button needs both a title and a
    // callback; with neither, the left slot gets null.
    if (content.left)
        left = viewForItem(content.left);
    else if (content.backTitle && content.back)
        left = makeButton(*content.backTitle, false, std::move(content.back));
    replaceViewInSlot(*this, m_leftView, std::move(left));
    // Both sides are set on every call, so content without a right item passes null for that slot.
    replaceViewInSlot(*this, m_rightView, content.right ? viewForItem(content.right) : nullptr);
    setNeedsLayout();
    // Layout runs now rather than waiting, so frames are final when setContent returns.
    layoutSubviews();
}

std::shared_ptr<View> NavigationBar::viewForItem(const std::shared_ptr<BarButtonItem>& item)
{
    // A custom view is used as it is, and layout keeps its current size.
    if (item->customView())
        return item->customView();
    // The button holds the item only weakly, so it does not keep the item alive; once the item is
    // gone a press does nothing.
    std::weak_ptr<BarButtonItem> weak = item;
    auto button = makeButton(titleForItem(*item), item->style() == BarButtonItemStyle::Done, [weak] {
        if (auto pressed = weak.lock())
            pressed->press();
    });
    button->setEnabled(item->isEnabled());
    return button;
}

std::shared_ptr<Button> NavigationBar::makeButton(const std::string& title, bool prominent, std::function<void()> press)
{
    // The title's width rounded up, plus 20 points. Example: text 33.2 wide gives 34 + 20 = 54.
    double width = std::ceil(measureText(title, kButtonFont).width) + 20;
    auto button = Button::create(ButtonType::Custom, Rect(0, 0, width, kButtonHeight));
    button->setBackgroundColor(prominent ? Color::rgb(0.20, 0.40, 0.85) : Color::rgb(0.30, 0.38, 0.50));
    button->layer().setCornerRadius(5);
    button->layer().setBorderWidth(1);
    button->layer().setBorderColor(Color::grey(0.2, 0.6));
    button->titleLabel()->setFont(kButtonFont);
    button->titleLabel()->setTextColor(Color::white());
    button->setTitle(title, ControlStateNormal);
    // The callback runs on a touch that lifts inside the button.
    button->addTarget(
        {}, "press:", [press = std::move(press)](Control&) { press(); }, ControlEventTouchUpInside);
    return button;
}

void NavigationBar::layoutSubviews()
{
    Rect b = bounds();
    // Example: a bar 44 tall puts the 30-tall title at top (44 − 30) / 2 = 7.
    double top = std::round((b.height() - kButtonHeight) / 2);
    double leftEdge = kMargin;
    double rightEdge = b.width() - kMargin;
    if (m_leftView) {
        Size size = m_leftView->frame().size;
        m_leftView->setFrame(Rect(kMargin, std::round((b.height() - size.height) / 2), size.width, size.height));
        // Example: a 54-wide left view moves the left edge to 6 + 54 + 6 = 66.
        leftEdge = kMargin + size.width + kMargin;
    }
    if (m_rightView) {
        Size size = m_rightView->frame().size;
        double x = b.width() - kMargin - size.width;
        m_rightView->setFrame(Rect(x, std::round((b.height() - size.height) / 2), size.width, size.height));
        rightEdge = x - kMargin;
    }
    if (m_titleLabel) {
        // Centred on the bar while the buttons leave room, else between them.
        double side = std::max(leftEdge, b.width() - rightEdge);
        double width = std::max(0.0, b.width() - 2 * side);
        // Below 60 points of centred room, the title takes the space between the edges instead,
        // off-centre.
        if (width < 60)
            m_titleLabel->setFrame(Rect(leftEdge, top, std::max(0.0, rightEdge - leftEdge), kButtonHeight));
        else
            m_titleLabel->setFrame(Rect(side, top, width, kButtonHeight));
    }
}

}
