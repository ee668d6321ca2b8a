#pragma once

// TSUpDownControl: an integer with the unit "pt" that a tap on the upper half raises by
// one and a tap on the lower half lowers by one, within an inclusive range. Each step
// sends the value-changed event; at a bound a tap is refused and nothing is sent. The
// control draws itself.

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Control.h"

class TSUpDownControl : public platform::Control {
public:
    explicit TSUpDownControl(platform::Rect frame = {});

    int value() const { return m_value; }
    void setValue(int value) { m_value = value; }
    int minimumAllowedValue() const { return m_minimum; }
    void setMinimumAllowedValue(int value) { m_minimum = value; }
    int maximumAllowedValue() const { return m_maximum; }
    void setMaximumAllowedValue(int value) { m_maximum = value; }

    // Touch tracking with the touch's location in the control; begin answers whether the
    // control tracks the touch.
    bool beginTrackingWithTouch_withEvent(platform::Point location);
    bool continueTrackingWithTouch_withEvent(platform::Point location);
    void endTrackingWithTouch_withEvent(platform::Point location);
    void cancelTrackingWithEvent();
    void processTouchUp();

    bool hasCustomDrawing() const override { return true; }
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;

    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesCancelled(const platform::TouchSet& touches, const platform::Event& event) override;

    // Which half looks pressed when drawn: 1 upper, -1 lower, 0 none.
    int pressedHalf() const { return m_lastDrawnHalf; }

private:
    bool contains(platform::Point location) const;

    int m_value { 0 };
    int m_minimum { 0 };
    int m_maximum { 0 };
    bool m_selected { false };
    bool m_topHalfSelected { false };
    bool m_touchNeedsDisplay { false };
    bool m_tracking { false };
    int m_lastDrawnHalf { 0 };
    platform::Timer m_redraw;
};
