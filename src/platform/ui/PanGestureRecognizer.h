#pragma once

// Recognises a drag of a number of fingers: once the required fingers are down and their
// centre has moved 10 points the pan begins, every further move changes it, and it ends
// when a finger lifts. More fingers than allowed fail it.

#include "platform/ui/GestureRecognizer.h"

namespace platform {

class PanGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kHysteresis = 10;

    int minimumNumberOfTouches() const { return m_minimum; }
    void setMinimumNumberOfTouches(int touches) { m_minimum = touches; }
    int maximumNumberOfTouches() const { return m_maximum; }
    void setMaximumNumberOfTouches(int touches) { m_maximum = touches; }
    // How far the fingers' centre moved since the last finger came down, in a view's coordinates
    // (the window's for none).
    Point translationInView(const View* view) const;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

private:
    int m_minimum { 1 };
    int m_maximum { 10 };
    Point m_startInWindow;
    // The fingers' centre at the last touch-down or move: a lifted finger leaves it.
    Point m_currentInWindow;
};

}
