// The avatar's views in motion as whole views, apart from the deformation of the face:
// flipping the parent, minimizing to a small face and back, the layers' transforms, the
// drift of the background on the head timer and the neck's small swing.

#include "speech/avatar/MVMorphProject.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

#include <cmath>

using namespace platform;

namespace {

constexpr double kMotionTransitionSeconds = 2.0;
constexpr double kMinimizedFaceScale = 0.45;
constexpr Point kMinimizedFaceShift { 115, -85 };
constexpr Point kRotatedFaceShift { 123, -95 };
constexpr Point kFaceCentre { 164, 153 };
constexpr double kHeadTimerInterval = 1.0 / 12;
constexpr double kDriftLeftBound = -50;
constexpr double kDriftRightBound = 15;
constexpr double kNeckReach = 2;

void setHiddenIfAny(const std::shared_ptr<View>& view, bool hidden)
{
    if (view)
        view->setHidden(hidden);
}

}

void MVMorphProject::avatarTransition()
{
    if (mview)
        Animation::transition(mview, kMotionTransitionSeconds, AnimationOptionTransitionFlipFromLeft, [] {});
}

void MVMorphProject::maximizeADI()
{
    minimized = false;
    auto face = avatarView;
    auto neck = neckView;
    auto background = backgroundView;
    auto show = [face, neck, background] {
        setHiddenIfAny(face, false);
        setHiddenIfAny(neck, false);
        setHiddenIfAny(background, false);
        // The small face of the minimized ticks is a transform of the face view; full size
        // undoes it along with the layer's own.
        if (face)
            face->setTransform(AffineTransform::identity());
    };
    if (avatarMainView)
        Animation::transition(avatarMainView, kMotionTransitionSeconds, AnimationOptionTransitionCrossDissolve, show);
    else
        show();
    deleteAvatarTransform();
}

void MVMorphProject::minimizeADI()
{
    auto face = avatarView;
    auto neck = neckView;
    auto background = backgroundView;
    auto hide = [face, neck, background] {
        setHiddenIfAny(face, true);
        setHiddenIfAny(neck, true);
        setHiddenIfAny(background, true);
    };
    if (avatarMainView)
        Animation::transition(avatarMainView, kMotionTransitionSeconds, AnimationOptionTransitionCrossDissolve, hide);
    else
        hide();
    minimized = true;
}

// Run by every frame while minimized: the face shows small in a corner without its neck.
void MVMorphProject::showMinimizedFace()
{
    if (avatarView) {
        avatarView->setHidden(false);
        avatarView->setTransform(AffineTransform::makeScale(kMinimizedFaceScale, kMinimizedFaceScale)
                                     .concat(AffineTransform::makeTranslation(kMinimizedFaceShift.x, kMinimizedFaceShift.y)));
    }
    setHiddenIfAny(neckView, true);
}

AffineTransform MVMorphProject::getAvatarTransform() const
{
    return avatarView ? avatarView->transform() : AffineTransform::identity();
}

AffineTransform MVMorphProject::getAvatar3DTransform() const
{
    return avatarView ? avatarView->layer().affineTransform() : AffineTransform::identity();
}

AffineTransform MVMorphProject::getNeck3DTransform() const
{
    return neckView ? neckView->layer().affineTransform() : AffineTransform::identity();
}

void MVMorphProject::transformNeck(const AffineTransform& transform)
{
    if (neckView)
        neckView->layer().setAffineTransform(transform);
}

void MVMorphProject::transformAvatar(const AffineTransform& transform)
{
    if (!avatarView)
        return;
    if (auto parent = avatarView->superview())
        parent->bringSubviewToFront(avatarView);
    avatarView->layer().setAffineTransform(transform);
}

void MVMorphProject::rotateFace()
{
    if (!avatarView)
        return;
    avatarView->setBounds(Rect(69, 30, 194, 243));
    avatarView->setCenter(kFaceCentre);
    if (minimized) {
        avatarView->setCenter(Point { kFaceCentre.x + kRotatedFaceShift.x, kFaceCentre.y + kRotatedFaceShift.y });
        setHiddenIfAny(neckView, true);
    }
}

// ---- The background's drift ----

void MVMorphProject::setbkgUpdate_yAccel_zAccel_length(double xAccel, double, double, double)
{
    bkgDrift = xAccel * 10;
}

void MVMorphProject::timerHeadStart()
{
    if (!m_headTimer)
        m_headTimer = std::make_unique<Timer>();
    std::weak_ptr<MVMorphProject> weak = weak_from_this();
    m_headTimer->start(
        kHeadTimerInterval, RunLoop::Repeats::Yes,
        [weak] {
            if (auto self = weak.lock())
                self->bkgUpdate();
        },
        RunLoop::main());
}

void MVMorphProject::bkgUpdate()
{
    if (minimized)
        return;
    bkgDriftTotal += bkgDrift;
    // Beyond a bound the background stays where it is and the total rests on the bound.
    if (bkgDriftTotal < kDriftLeftBound) {
        bkgDriftTotal = kDriftLeftBound;
        return;
    }
    if (bkgDriftTotal > kDriftRightBound) {
        bkgDriftTotal = kDriftRightBound;
        return;
    }
    if (!backgroundView)
        return;
    Rect frame = backgroundView->frame();
    frame.origin.x += bkgDrift;
    backgroundView->setFrame(frame);
}

// ---- The neck's swing ----

void MVMorphProject::moveNeck()
{
    if (tick % getRandomWith_and(5, 15) == 0) {
        for (auto [offset, direction] : { std::pair { &neckOffsetX, &neckDirX }, std::pair { &neckOffsetY, &neckDirY } }) {
            *offset += *direction;
            if (std::fabs(*offset) >= kNeckReach)
                *direction = -*direction;
        }
    }
    if (!speaking && avatarView)
        avatarView->setTransform(AffineTransform::makeTranslation(std::sin(neckOffsetX) / 20, std::sin(neckOffsetY) / 20));
}
