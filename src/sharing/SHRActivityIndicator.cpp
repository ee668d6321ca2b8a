/*
 * Keeps one shared activity box that is built on first request, shows either a spinner or a check
 * mark with a message, and fades and discards itself. currentIndicator creates and builds the
 * instance in a function-local slot. displayActivity and displayCompleted swap the box's parts and
 * either fade it in or keep it up, and displayCompleted also queues a delayed hide on the main run
 * loop. hide fades the alpha to zero, and hidden then takes the view off the window and empties
 * the slot, so the next currentIndicator call builds a new box. Orientation changes rotate the box
 * through an observer that holds it weakly.
 */
#include "sharing/SHRActivityIndicator.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <numbers>

using namespace platform;

namespace {

std::shared_ptr<SHRActivityIndicator>& sharedSlot()
{
    // Function-local static, made on first call; the instance is owned by a shared_ptr, which is
    // why weak_from_this works in build and in the callbacks.
    static std::shared_ptr<SHRActivityIndicator> indicator;
    return indicator;
}

constexpr unsigned kFlexibleMargins = 1 | 4 | 8 | 32; // left, right, top, bottom

}

SHRActivityIndicator& SHRActivityIndicator::currentIndicator()
{
    auto& slot = sharedSlot();
    if (!slot) {
        slot = std::make_shared<SHRActivityIndicator>();
        // build runs after make_shared rather than in the constructor because weak_from_this is
        // empty until a shared_ptr owns the object.
        slot->build();
    }
    return *slot;
}

bool SHRActivityIndicator::hasCurrentIndicator()
{
    return sharedSlot() != nullptr;
}

void SHRActivityIndicator::resetCurrentIndicator()
{
    // The view leaves the window before the slot lets go; callbacks started by hide and
    // hideAfterDelay hold only weak references, so they do nothing once the instance is gone.
    if (auto& slot = sharedSlot(); slot && slot->m_view)
        slot->m_view->removeFromSuperview();
    sharedSlot().reset();
}

SHRActivityIndicator::SHRActivityIndicator() = default;

void SHRActivityIndicator::build()
{
    // Without a key window a 320 by 480 area is assumed; the box is centred with rounding, e.g.
    // that area with kSize 160 gives an origin of (80, 160).
    Rect area(0, 0, 320, 480);
    if (auto window = Application::shared().keyWindow())
        area = window->bounds();
    m_view = View::create(Rect(std::round(area.width() / 2 - kSize / 2), std::round(area.height() / 2 - kSize / 2), kSize, kSize));
    m_view->setBackgroundColor(Color::grey(0, 0.5));
    m_view->setOpaque(false);
    // Starts invisible; show and persist animate the alpha to 1.
    m_view->setAlpha(0);
    m_view->layer().setCornerRadius(10);
    // Touches pass through the box to the views beneath it.
    m_view->setUserInteractionEnabled(false);
    m_view->setAutoresizesSubviews(true);
    m_view->setAutoresizingMask(kFlexibleMargins);
    // The first rotation is applied without animation so the box appears already turned the right
    // way.
    setProperRotation(false);
    std::weak_ptr<SHRActivityIndicator> weak = weak_from_this();
    // The observer lambda captures a weak pointer so the notification center does not keep the box
    // alive after the slot lets go.
    m_orientationObserver = NotificationCenter::defaultCenter().addObserver(kOrientationDidChangeNotification, [weak](const Notification&) {
        if (auto self = weak.lock())
            self->setProperRotation(true);
    });
}

bool SHRActivityIndicator::isShown() const
{
    // A box that has faded out and been removed from its window counts as not shown.
    return m_view && m_view->superview() != nullptr;
}

std::string SHRActivityIndicator::message() const
{
    return m_subMessageLabel ? m_subMessageLabel->text() : std::string();
}

// MARK: Showing and hiding

void SHRActivityIndicator::show()
{
    auto window = Application::shared().keyWindow();
    // The box is added only when it is not already in the key window; with no key window it is not
    // added, but the fade-in still runs.
    if (window && m_view->superview() != window)
        window->addSubview(m_view);
    // Cancels a delayed hide queued by hideAfterDelay, so an earlier completion cannot fade out a
    // newer activity.
    RunLoop::main()->cancelPrevious(this, "hide", Value());
    Animation::animate(kFadeInDuration, [view = m_view] { view->setAlpha(1); });
}

void SHRActivityIndicator::persist()
{
    RunLoop::main()->cancelPrevious(this, "hide", Value());
    // Starting from the current state turns a fade-out that is under way back toward full opacity
    // instead of jumping.
    Animation::animate(kPersistDuration, 0, AnimationOptionBeginFromCurrentState, [view = m_view] { view->setAlpha(1); });
}

void SHRActivityIndicator::hide()
{
    std::weak_ptr<SHRActivityIndicator> weak = weak_from_this();
    Animation::animate(
        kFadeOutDuration, [view = m_view] { view->setAlpha(0); },
        [weak](bool) {
            if (auto self = weak.lock())
                self->hidden();
        });
}

void SHRActivityIndicator::hideAfterDelay()
{
    std::weak_ptr<SHRActivityIndicator> weak = weak_from_this();
    // Queued under the name "hide", the same name that show and persist pass to cancelPrevious.
    RunLoop::main()->performAfter(kHideDelay, weak, "hide", Value(), [weak] {
        if (auto self = weak.lock())
            self->hide();
    });
}

void SHRActivityIndicator::hidden()
{
    // Something may have brought the box back during the fade.
    if (m_view->alpha() > 0)
        return;
    // Only reached at zero alpha; the view leaves the window before the slot is cleared.
    m_view->removeFromSuperview();
    // An instance that is not the one in the slot is only detached.
    if (sharedSlot().get() == this)
        sharedSlot().reset(); // may destroy this object: nothing follows
}

void SHRActivityIndicator::displayActivity(const std::string& message)
{
    // The message and spinner are set first and the centre mark is then removed, so after this
    // call the box never shows spinner and check mark together.
    setSubMessage(message);
    showSpinner();
    if (m_centerMessageLabel) {
        m_centerMessageLabel->removeFromSuperview();
        m_centerMessageLabel.reset();
    }
    // Already on screen, a short persist keeps it up and cancels any pending hide; otherwise it
    // fades in fully.
    if (isShown())
        persist();
    else
        show();
}

void SHRActivityIndicator::displayCompleted(const std::string& message)
{
    // The check mark is text in the large centre label; the spinner is removed so it does not sit
    // beneath it.
    setCenterMessage("✓");
    setSubMessage(message);
    if (m_spinner) {
        m_spinner->removeFromSuperview();
        m_spinner.reset();
    }
    if (isShown())
        persist();
    else
        show();
    // Queued after the fade starts; a displayActivity before kHideDelay passes cancels it through
    // show or persist.
    hideAfterDelay();
}

// MARK: Parts

void SHRActivityIndicator::showSpinner()
{
    if (!m_spinner) {
        // Centred in the box from the spinner's own size, e.g. a spinner 40 wide in a 160 box gets
        // x = round(80 - 20) = 60.
        m_spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::WhiteLarge);
        Rect frame = m_spinner->frame();
        m_spinner->setFrame(
            Rect(std::round(kSize / 2 - frame.width() / 2), std::round(kSize / 2 - frame.height() / 2), frame.width(), frame.height()));
    }
    // Re-added only when detached; startAnimating runs on every call.
    if (m_spinner->superview() != m_view)
        m_view->addSubview(m_spinner);
    m_spinner->startAnimating();
}

namespace {

std::shared_ptr<Label> makeMessageLabel(Rect frame, double fontSize)
{
    auto label = Label::create(frame);
    label->setBackgroundColor(Color::clear());
    label->setTextColor(Color::white());
    label->setFont(Font::boldSystemFont(fontSize));
    label->setTextAlignment(TextAlignment::Center);
    label->setShadowColor(Color::darkGrayColor());
    label->setShadowOffset(Size(1, 1));
    // Long text shrinks to the label's width instead of being cut off.
    label->setAdjustsFontSizeToFitWidth(true);
    return label;
}

}

void SHRActivityIndicator::setCenterMessage(const std::string& text)
{
    if (!m_centerMessageLabel) {
        // The centre label is 50 high, centred vertically, with 12 points of margin on each side;
        // kSize 160 gives y = 55 and width 136.
        m_centerMessageLabel = makeMessageLabel(Rect(12, std::round(kSize / 2 - 25), kSize - 24, 50), 40);
        m_view->addSubview(m_centerMessageLabel);
    }
    m_centerMessageLabel->setText(text);
}

void SHRActivityIndicator::setSubMessage(const std::string& text)
{
    if (!m_subMessageLabel) {
        // The message label sits 45 points above the bottom edge: y = 115 and height 30 for kSize
        // 160.
        m_subMessageLabel = makeMessageLabel(Rect(12, kSize - 45, kSize - 24, 30), 17);
        m_view->addSubview(m_subMessageLabel);
    }
    m_subMessageLabel->setText(text);
}

void SHRActivityIndicator::setProperRotation(bool animated)
{
    double angle = 0;
    // Any orientation other than the four listed returns without changing the transform.
    switch (Device::current().orientation()) {
    case InterfaceOrientation::Portrait:
        angle = 0;
        break;
    case InterfaceOrientation::PortraitUpsideDown:
        angle = std::numbers::pi;
        break;
    case InterfaceOrientation::LandscapeLeft:
        angle = std::numbers::pi / 2;
        break;
    case InterfaceOrientation::LandscapeRight:
        angle = -std::numbers::pi / 2;
        break;
    default:
        return;
    }
    // The lambda copies the view pointer and the angle, so the same code serves the animated and
    // immediate paths.
    auto apply = [view = m_view, angle] { view->setTransform(AffineTransform::makeRotation(angle)); };
    if (animated)
        Animation::animate(kRotationDuration, apply);
    else
        apply();
}
