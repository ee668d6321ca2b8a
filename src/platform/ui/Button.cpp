/*
 * Implements a button whose title, title colour, image and background image are kept in maps keyed
 * by the control's state bits. lookup resolves a state by falling back to its parts and then to
 * normal. Every setter and state change calls refresh, which pushes the current values into the
 * title label and image view. Those subviews are created lazily, the first time a title or image
 * to show is set. layoutSubviews then centres the image and title together in the bounds.
 */
#include "platform/ui/Button.h"

#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace platform {

Button::Button(Rect frame, ButtonType type) : Control(frame), m_type(type)
{
    // Not opaque, so whatever lies under the button shows through.
    setOpaque(false);
}

std::shared_ptr<Button> Button::create(ButtonType type, Rect frame)
{
    return std::make_shared<Button>(frame, type);
}

template<typename T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& map, unsigned state)
{
    // Example: for Highlighted|Selected with only Selected and Normal stored, the exact key
    // misses, Disabled is not in the state, and Selected matches. Disabled, then Selected, then
    // Highlighted is the order of precedence.
    auto it = map.find(state);
    if (it != map.end())
        return it->second;
    // Fall back from the combined state to its parts, then to normal.
    for (unsigned part : { ControlStateDisabled, ControlStateSelected, ControlStateHighlighted }) {
        if (state & part) {
            auto p = map.find(part);
            if (p != map.end())
                return p->second;
        }
    }
    auto normal = map.find(ControlStateNormal);
    if (normal != map.end())
        return normal->second;
    return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, unsigned state)
{
    // nullopt removes the state's entry so it falls back. An empty title is stored, but does not
    // create the label.
    bool shown = title && !title->empty();
    if (title)
        m_titles[state] = std::move(*title);
    else
        m_titles.erase(state);
    // A title to show needs its label, as the platform makes it when one is set.
    if (shown)
        titleLabel();
    refresh();
}

std::optional<std::string> Button::titleForState(unsigned state) const
{
    return lookup(m_titles, state);
}

void Button::setTitleColor(std::optional<Color> color, unsigned state)
{
    if (color)
        m_titleColors[state] = *color;
    else
        m_titleColors.erase(state);
    refresh();
}

std::optional<Color> Button::titleColorForState(unsigned state) const
{
    return lookup(m_titleColors, state);
}

void Button::setImage(std::shared_ptr<const Image> image, unsigned state)
{
    bool shown = image != nullptr;
    // A null image erases the state's entry, so that state falls back to another image.
    if (image)
        m_images[state] = std::move(image);
    else
        m_images.erase(state);
    if (shown)
        imageView();
    refresh();
}

std::shared_ptr<const Image> Button::imageForState(unsigned state) const
{
    // No image at all, not even for normal, gives null.
    return lookup(m_images, state).value_or(nullptr);
}

void Button::setBackgroundImage(std::shared_ptr<const Image> image, unsigned state)
{
    if (image)
        m_backgroundImages[state] = std::move(image);
    else
        m_backgroundImages.erase(state);
    refresh();
}

std::shared_ptr<const Image> Button::backgroundImageForState(unsigned state) const
{
    return lookup(m_backgroundImages, state).value_or(nullptr);
}

std::shared_ptr<Label> Button::titleLabel()
{
    if (!m_titleLabel) {
        // Created once, with a bold 15-point font and centred text, added above existing subviews,
        // then filled by refresh.
        m_titleLabel = Label::create();
        m_titleLabel->setFont(Font::boldSystemFont(15));
        m_titleLabel->setTextAlignment(TextAlignment::Center);
        addSubview(m_titleLabel);
        refresh();
    }
    return m_titleLabel;
}

std::shared_ptr<ImageView> Button::imageView()
{
    if (!m_imageView) {
        m_imageView = ImageView::create();
        // Index 0 puts the image view beneath the title label and every other subview.
        insertSubview(m_imageView, 0);
        refresh();
    }
    return m_imageView;
}

void Button::setEnabled(bool enabled)
{
    Control::setEnabled(enabled);
    refresh();
}

void Button::setSelected(bool selected)
{
    Control::setSelected(selected);
    refresh();
}

void Button::setHighlighted(bool highlighted)
{
    Control::setHighlighted(highlighted);
    refresh();
}

void Button::refresh()
{
    if (m_titleLabel) {
        m_titleLabel->setText(currentTitle().value_or(""));
        // With no colour found for the state, the label keeps the colour it had.
        if (auto color = titleColorForState(state()))
            m_titleLabel->setTextColor(*color);
        m_titleLabel->setEnabled(isEnabled());
    }
    if (m_imageView) {
        m_imageView->setImage(currentImage());
        // A disabled or pressed button dims its picture unless told not to.
        double alpha = 1;
        // Disabled takes precedence over highlighted: 0.35 when disabled, else 0.6 when pressed,
        // else 1.
        if (!isEnabled() && m_adjustsWhenDisabled)
            alpha = 0.35;
        else if (isHighlighted() && m_adjustsWhenHighlighted)
            alpha = 0.6;
        m_imageView->setAlpha(alpha);
    }
    setNeedsDisplay();
    // Changes to the title or image change the subviews' sizes, so layoutSubviews must run again.
    setNeedsLayout();
}

void Button::layoutSubviews()
{
    // Image on the left, title beside it, the pair centred; either alone is centred.
    Rect b = bounds();
    Size imageSize = currentImage() ? currentImage()->size() : Size {};
    Size titleSize = m_titleLabel ? m_titleLabel->sizeThatFits(b.size) : Size {};
    // Example: bounds 100 wide, image 20 and title 40 give x = (100 - 20 - 40) / 2 = 20, so the
    // image starts at 20 and the title at 40. The title is clamped to the width left after the
    // image, and to zero if the image is wider than the bounds.
    titleSize.width = std::min(titleSize.width, std::max(0.0, b.width() - imageSize.width));
    double x = b.minX() + (b.width() - imageSize.width - titleSize.width) / 2;
    if (m_imageView)
        m_imageView->setFrame(Rect(x, b.midY() - imageSize.height / 2, imageSize.width, imageSize.height));
    if (m_titleLabel)
        m_titleLabel->setFrame(Rect(x + imageSize.width, b.midY() - titleSize.height / 2, titleSize.width, titleSize.height));
}

}
