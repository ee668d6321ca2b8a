#pragma once

// Recognises a quick stroke of a number of fingers in one of the allowed directions: the
// touches' centre travels at least 50 points that way within half a second of the first
// touch-down, straying sideways less than half as far. It recognises as soon as the
// stroke is long enough, before the fingers lift; a stroke too slow, too crooked or the
// wrong way fails.

#include "platform/ui/GestureRecognizer.h"

namespace platform {

enum SwipeDirection : unsigned {
    SwipeDirectionRight = 1 << 0,
    SwipeDirectionLeft = 1 << 1,
    SwipeDirectionUp = 1 << 2,
    SwipeDirectionDown = 1 << 3,
};

class SwipeGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kMinimumDistance = 50;
    static constexpr double kMaximumDuration = 0.5;

    unsigned direction() const { return m_direction; }
    void setDirection(unsigned direction) { m_direction = direction; }
    int numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(int touches) { m_touchesRequired = touches; }
    // The direction the recognised stroke went (one of the allowed ones).
    SwipeDirection recognizedDirection() const { return m_recognized; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    unsigned m_direction { SwipeDirectionRight };
    int m_touchesRequired { 1 };
    SwipeDirection m_recognized { SwipeDirectionRight };
    Point m_start;
    double m_startTime { 0 };
    int m_maxTouches { 0 };
};

}
