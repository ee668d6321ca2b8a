#pragma once

// Recognises a tap of a number of fingers repeated a number of times (1, 2 or 3). The
// tap counts come from the touches: each touch-down close in time and place to the last
// tap carries the next count. A finger that wanders more than 10 points fails the tap.

#include "platform/ui/GestureRecognizer.h"

namespace platform {

class TapGestureRecognizer : public GestureRecognizer {
public:
    int numberOfTapsRequired() const { return m_taps; }
    void setNumberOfTapsRequired(int taps) { m_taps = taps; }
    int numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(int touches) { m_touchesRequired = touches; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    int m_taps { 1 };
    int m_touchesRequired { 1 };
    Point m_start;
    int m_maxTouches { 0 };
};

}
