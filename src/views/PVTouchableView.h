#pragma once

// PVTouchableView: the full-screen, see-through view behind a shown popover. A touch that
// begins on it tells its delegate (the popover controller, which then dismisses). Views
// named as passthrough views, and everything inside them, still get their touches: the
// hit test looks through this view at what lies under it.

#include "platform/ui/View.h"

#include <memory>
#include <vector>

class PVTouchableView;

class PVTouchableViewDelegate {
public:
    virtual ~PVTouchableViewDelegate() = default;
    virtual void viewWasTouched(PVTouchableView& view) = 0;
};

class PVTouchableView : public platform::View {
public:
    explicit PVTouchableView(platform::Rect frame = {}) : View(frame) { }

    const std::vector<std::shared_ptr<platform::View>>& passthroughViews() const { return m_passthroughViews; }
    void setPassthroughViews(std::vector<std::shared_ptr<platform::View>> views) { m_passthroughViews = std::move(views); }
    std::shared_ptr<PVTouchableViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PVTouchableViewDelegate> delegate) { m_delegate = std::move(delegate); }
    bool touchForwardingDisabled() const { return m_touchForwardingDisabled; }
    void setTouchForwardingDisabled(bool disabled) { m_touchForwardingDisabled = disabled; }

    std::shared_ptr<platform::View> hitTest(platform::Point point, const platform::Event* event) override;
    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;

private:
    bool isPassthroughView(const platform::View* view) const;

    std::vector<std::shared_ptr<platform::View>> m_passthroughViews;
    std::weak_ptr<PVTouchableViewDelegate> m_delegate;
    bool m_touchForwardingDisabled { false };
    // Set while this view asks its superview what lies under it.
    bool m_testHits { false };
};
