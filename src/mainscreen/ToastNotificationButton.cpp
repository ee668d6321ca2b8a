/*
 * Builds the on-screen box for one notification. The box is a custom button with stretchable
 * background images, an icon, title and description labels that are found later by tag, and a
 * small close button. The factory stores the notification before building the subviews.
 * fitDescription can later grow the description label and report the box height it needs. A tap on
 * the close button reaches the box's delegate through tappedCloseButton.
 */
#include "mainscreen/ToastNotificationButton.h"

#include "mainscreen/ToastNotification.h"

#include "platform/graphics/Image.h"
#include "platform/graphics/TextMeasure.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ToolTip.h"

#include <algorithm>

using namespace platform;

namespace {

// The box's background stretches from its middle so its rounded corners keep their shape.
std::shared_ptr<const Image> stretchedFromMiddle(const char* name)
{
    auto image = Image::named(name);
    if (!image)
        return nullptr;
    // The stretch point is half the image's width and height, truncated: a 41 by 31 image gives 20
    // and 15.
    return image->stretchable(static_cast<int>(image->size().width / 2), static_cast<int>(image->size().height / 2));
}

std::shared_ptr<Label> makeLabel(Rect frame, Font font, long tag)
{
    auto label = Label::create(frame);
    label->setBackgroundColor(Color::clear());
    label->setOpaque(false);
    label->setTextAlignment(TextAlignment::Left);
    label->setTextColor(Color::white());
    label->setShadowColor(Color::black());
    label->setShadowOffset(Size { 0, 1 });
    label->setFont(std::move(font));
    label->setTag(tag);
    return label;
}

}

ToastNotificationButton::ToastNotificationButton(Rect frame) : Button(frame, ButtonType::Custom)
{
}

ToastNotificationButton::~ToastNotificationButton() = default;

std::shared_ptr<ToastNotificationButton> ToastNotificationButton::initWithFrame_notification(
    Rect frame, std::shared_ptr<ToastNotification> notification)
{
    auto button = std::make_shared<ToastNotificationButton>(frame);
    button->setNotification(std::move(notification));
    // Subviews are built after make_shared, so the box is already held by a shared pointer when
    // buildContents takes a weak reference to itself.
    button->buildContents();
    return button;
}

void ToastNotificationButton::buildContents()
{
    setBackgroundImage(stretchedFromMiddle("toast-box.png"), ControlStateNormal);
    setBackgroundImage(stretchedFromMiddle("toast-box-highlighted.png"), ControlStateHighlighted);

    // The 30-point icon sits in the lower left, from y 78 to 108 of the 115-point box.
    auto icon = ImageView::create(Rect(9, 78, 30, 30));
    icon->setBackgroundColor(Color::clear());
    icon->setOpaque(false);
    icon->setContentMode(ContentMode::ScaleToFill);
    icon->setTag(IconTag);
    addSubview(icon);

    auto title = makeLabel(Rect(35, 5, 243, 22), Font("Verdana-Bold", 16), TitleTag);
    title->setNumberOfLines(1);
    title->setAdjustsFontSizeToFitWidth(true);
    title->setMinimumFontSize(10);
    addSubview(title);

    auto description = makeLabel(Rect(35, 24, 240, 76), Font("Verdana", 14), DescriptionTag);
    description->setMinimumFontSize(10);
    description->setNumberOfLines(4);
    addSubview(description);

    m_closeButton = Button::create(ButtonType::Custom, Rect(7, 7, 20, 20));
    m_closeButton->setImage(Image::named("toast-close-button.png"), ControlStateNormal);
    // The handler holds the box weakly because the box owns the close button, and a strong capture
    // would keep both alive; once the box is gone a tap does nothing.
    std::weak_ptr<ToastNotificationButton> weak = sharedAs<ToastNotificationButton>();
    m_closeButton->addTarget(
        weak, "tappedCloseButton",
        [weak](Control&) {
            if (auto self = weak.lock())
                self->tappedCloseButton();
        },
        ControlEventTouchUpInside);
    setToolTip(*m_closeButton, "Close the message");
    addSubview(m_closeButton);
}

double ToastNotificationButton::fitDescription()
{
    constexpr double kDescriptionHeight = 76;
    auto description = std::dynamic_pointer_cast<Label>(viewWithTag(DescriptionTag));
    if (!description)
        return kHeight;
    Rect frame = description->frame();
    const double needed = measureText(description->text(), description->font(), frame.width()).height;
    frame.size.height = std::max(kDescriptionHeight, needed);
    description->setFrame(frame);
    // Zero lines lets the label wrap over as many lines as its taller frame allows.
    description->setNumberOfLines(0);
    // The box grows by what the label gained: text needing 100 points gives 115 + 24 = 139, and
    // text needing 50 keeps 76 and gives 115.
    return kHeight + (frame.height() - kDescriptionHeight);
}

void ToastNotificationButton::tappedCloseButton()
{
    auto delegate = m_delegate.lock();
    // Nothing is sent when the delegate is gone or leaves the function empty.
    if (delegate && delegate->didTapOnCloseButton)
        delegate->didTapOnCloseButton(sharedAs<ToastNotificationButton>());
}
