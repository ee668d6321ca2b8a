#include "mainscreen/ThumbImageView.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Touch.h"

#include <cmath>

using namespace platform;

ThumbImageView::ThumbImageView(Rect frame) : ImageView(frame)
{
    // Kept as a picture: its name and details are drawn once, not again on each frame the
    // launcher slides or its row is drawn anew around it.
    layer().setShouldRasterize(true);
}

void ThumbImageView::nameForScreenReader(const std::string& title)
{
    Accessibility icon;
    icon.name = title;
    icon.role = AccessibleRole::ListItem;
    icon.holdOpensMenu = true;
    setAccessibility(*this, std::move(icon));
}

std::shared_ptr<ThumbImageView> ThumbImageView::initWithImage(std::shared_ptr<const Image> image)
{
    auto icon = std::make_shared<ThumbImageView>();
    icon->setImage(image);
    icon->sizeToFit();
    icon->setUserInteractionEnabled(true);
    icon->setExclusiveTouch(true);
    return icon;
}

void ThumbImageView::report(Report which)
{
    // The delegate may rebuild the row and drop this icon; keep it alive for the call.
    auto self = std::static_pointer_cast<ThumbImageView>(shared_from_this());
    if (auto delegate = m_delegate.lock()) {
        if (auto& call = (*delegate).*which)
            call(*self);
    }
}

void ThumbImageView::setLifted(bool lifted)
{
    Animation::animate(kLiftDuration, [this, lifted] {
        // The block runs at once, inside this call.
        setAlpha(lifted ? 0.8 : 1.0);
        setTransform(lifted ? AffineTransform::makeScale(1.1, 1.1) : AffineTransform::makeScale(1.0, 1.0));
    });
}

void ThumbImageView::moveByOffset(Point offset)
{
    // Moving the centre moves the frame's origin by the same offset and leaves the size
    // alone, also while the icon is scaled up under the finger.
    setCenter(Point { center().x + offset.x, center().y + offset.y });
    report(&ThumbImageViewDelegate::thumbImageViewMoved);
}

void ThumbImageView::goHome()
{
    const Rect current = frame();
    const float dx = static_cast<float>(current.origin.x - m_home.origin.x);
    const float dy = static_cast<float>(current.origin.y - m_home.origin.y);
    const float distance = std::sqrt(dx * dx + dy * dy);
    const double duration = 0.1 + 0.001 * static_cast<double>(distance);
    const Rect home = m_home;
    Animation::animate(duration, [this, home] { setFrame(home); });
}

void ThumbImageView::tapAndHoldAction()
{
    m_contextualMenuTimer.stop();
    report(&ThumbImageViewDelegate::thumbImageViewTapAndHold);
}

void ThumbImageView::touchesBegan(const TouchSet& touches, const Event&)
{
    if (touches.empty())
        return;
    m_touchLocation = touches.front()->locationInView(this);
    m_contextualMenuTimer.stop();
    std::weak_ptr<View> weak = std::static_pointer_cast<View>(shared_from_this());
    m_contextualMenuTimer.start(
        kHoldDelay, RunLoop::Repeats::No,
        [weak] {
            if (auto self = std::static_pointer_cast<ThumbImageView>(weak.lock()))
                self->tapAndHoldAction();
        },
        RunLoop::main());
    setLifted(true);
}

void ThumbImageView::touchesMoved(const TouchSet& touches, const Event&)
{
    if (touches.empty())
        return;
    const Point location = touches.front()->locationInView(this);
    if (m_dragging) {
        moveByOffset(Point { location.x - m_touchLocation.x, 0 });
        return;
    }
    const double distance = std::hypot(location.x - m_touchLocation.x, location.y - m_touchLocation.y);
    if (distance > kDragThreshold) {
        m_contextualMenuTimer.stop();
        m_touchLocation = location;
        m_dragging = true;
    }
}

void ThumbImageView::touchesEnded(const TouchSet& touches, const Event&)
{
    auto self = shared_from_this();
    m_contextualMenuTimer.stop();
    if (!touches.empty())
        m_touchLocation = touches.front()->locationInView(this);
    report(&ThumbImageViewDelegate::thumbImageViewStartedTracking);
    setLifted(false);
    if (m_dragging) {
        Rect rect = frame();
        rect.origin = Point { rect.origin.x - 11.0, 0 };
        setFrame(rect);
        goHome();
        m_dragging = false;
    } else if (!touches.empty() && touches.front()->tapCount() == 1) {
        report(&ThumbImageViewDelegate::thumbImageViewWasTapped);
    }
    report(&ThumbImageViewDelegate::thumbImageViewStoppedTracking);
}

void ThumbImageView::touchesCancelled(const TouchSet&, const Event&)
{
    auto self = shared_from_this();
    m_contextualMenuTimer.stop();
    // The icon comes back to its normal size before it goes home, so that setting its
    // frame to its slot does not happen under the lifted scale.
    setLifted(false);
    goHome();
    m_dragging = false;
    report(&ThumbImageViewDelegate::thumbImageViewStoppedTracking);
}
