#pragma once

// ScrollView: a window onto content larger than itself. The content offset is the
// bounds' origin, so the subviews' coordinates stay those of the content. A finger that
// drags on the scroll view itself (not on a subview that takes touches) pans the content
// within its size while scrolling is enabled.

#include "platform/ui/View.h"

#include <memory>
#include <optional>

namespace platform {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) { }
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) { }
    virtual void scrollViewWillBeginDragging(ScrollView&) { }
    virtual void scrollViewDidEndDragging_willDecelerate(ScrollView&, bool) { }
};

class ScrollView : public View {
public:
    explicit ScrollView(Rect frame = {});

    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size) { m_contentSize = size; }
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset);
    // Animated: the offset changes at once; the end of the scrolling animation is reported
    // to the delegate after a short while on the main run loop.
    void setContentOffset(Point offset, bool animated);
    EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(EdgeInsets insets) { m_contentInset = insets; }
    // Scrolls the least distance that shows the rectangle (in content coordinates).
    void scrollRectToVisible(const Rect& rect, bool animated);
    // The largest offset the content allows.
    Point maximumContentOffset() const;

    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool paging) { m_paging = paging; }
    bool canCancelContentTouches() const { return m_canCancelContentTouches; }
    void setCanCancelContentTouches(bool cancels) { m_canCancelContentTouches = cancels; }
    bool delaysContentTouches() const { return m_delaysContentTouches; }
    void setDelaysContentTouches(bool delays) { m_delaysContentTouches = delays; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontal; }
    void setShowsHorizontalScrollIndicator(bool shows) { m_showsHorizontal = shows; }
    bool showsVerticalScrollIndicator() const { return m_showsVertical; }
    void setShowsVerticalScrollIndicator(bool shows) { m_showsVertical = shows; }
    bool isDragging() const { return m_dragging; }

    std::shared_ptr<ScrollViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { m_delegate = std::move(delegate); }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

    static constexpr double kScrollAnimationDuration = 0.3;

protected:
    // After every change of the offset, before the delegate hears of it (a table lays out
    // the rows that came into view).
    virtual void contentOffsetDidChange() { }

private:
    Point clamp(Point offset) const;

    Size m_contentSize;
    EdgeInsets m_contentInset;
    bool m_scrollEnabled { true };
    bool m_bounces { true };
    bool m_paging { false };
    bool m_canCancelContentTouches { true };
    bool m_delaysContentTouches { true };
    bool m_showsHorizontal { true };
    bool m_showsVertical { true };
    bool m_dragging { false };
    std::weak_ptr<ScrollViewDelegate> m_delegate;
};

}
