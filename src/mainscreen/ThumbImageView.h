#pragma once

// ThumbImageView: one launcher icon, the picture of one library record. The icon does no
// library work of its own: it follows the finger (a lift is a tap, a still finger for 0.4
// seconds is a hold, a move of more than 5 points starts a sideways drag), moves and
// animates itself, and reports each of these to its delegate, the main screen controller.
//
// The view's tag is the record's order index in its table; `home` is the slot the icon
// belongs in, to which goHome animates it back.

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageView.h"

#include <memory>
#include <string>

class ThumbImageView;

// Every report is optional: a delegate that leaves one empty does not hear it.
struct ThumbImageViewDelegate {
    std::function<void(ThumbImageView&)> thumbImageViewStartedTracking;
    std::function<void(ThumbImageView&)> thumbImageViewMoved;
    std::function<void(ThumbImageView&)> thumbImageViewStoppedTracking;
    std::function<void(ThumbImageView&)> thumbImageViewWasTapped;
    std::function<void(ThumbImageView&)> thumbImageViewTapAndHold;
};

class ThumbImageView : public platform::ImageView {
public:
    static constexpr double kHoldDelay = 0.4;
    static constexpr double kDragThreshold = 5.0;
    static constexpr double kLiftDuration = 0.3;

    // The icon made from its frame (the row builder adds the picture as a child).
    explicit ThumbImageView(platform::Rect frame = {});
    // The designated form: sized to the picture, taking touches, one finger at a time.
    static std::shared_ptr<ThumbImageView> initWithImage(std::shared_ptr<const platform::Image> image);

    std::shared_ptr<ThumbImageViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ThumbImageViewDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::string& type() const { return m_type; }
    void setType(std::string type) { m_type = std::move(type); }
    const std::string& imageName() const { return m_imageName; }
    void setImageName(std::string name) { m_imageName = std::move(name); }
    bool isEditable() const { return m_isEditable; }
    void setIsEditable(bool editable) { m_isEditable = editable; }
    platform::Rect home() const { return m_home; }
    void setHome(const platform::Rect& home) { m_home = home; }
    platform::Point touchLocation() const { return m_touchLocation; }
    void setTouchLocation(platform::Point location) { m_touchLocation = location; }
    bool isDragging() const { return m_dragging; }
    bool holdTimerPending() const { return m_contextualMenuTimer.isActive(); }

    // What a screen reader says of the icon: the record's title; a hold opens its menu.
    void nameForScreenReader(const std::string& title);

    void moveByOffset(platform::Point offset);
    void goHome();
    void tapAndHoldAction();

    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesCancelled(const platform::TouchSet& touches, const platform::Event& event) override;

private:
    using Report = std::function<void(ThumbImageView&)> ThumbImageViewDelegate::*;
    void report(Report which);
    void setLifted(bool lifted);

    std::weak_ptr<ThumbImageViewDelegate> m_delegate;
    std::string m_type;
    std::string m_imageName;
    bool m_isEditable { false };
    platform::Rect m_home;
    bool m_dragging { false };
    platform::Point m_touchLocation;
    platform::Timer m_contextualMenuTimer;
};
