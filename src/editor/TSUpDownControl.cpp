/*
 * Implements a stepper that draws itself as two halves. The touch handlers forward the first
 * touch's location to the tracking methods, but only while m_tracking is set. Beginning a touch
 * picks the half and refuses a step past a bound. Ending it applies the step through
 * processTouchUp if the touch lifts inside the control. Tracking and drawRect share m_selected,
 * m_touchNeedsDisplay and m_lastDrawnHalf, so even a tap quicker than a redraw shows the pressed
 * half briefly.
 */
#include "editor/TSUpDownControl.h"

#include "platform/foundation/Format.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextMeasure.h"
#include "platform/ui/Touch.h"

using namespace platform;

namespace {

// Takes a level on a 0–255 scale and turns it into a fraction; for example, 214 becomes about
// 0.84.
Color grey255(double level)
{
    return Color::grey(level / 255.0);
}

// The save, clip and restore keep the gradient inside the area and leave the caller's clip
// unchanged afterwards.
void verticalGradient(GraphicsContext& context, const Rect& area, double top, double bottom)
{
    context.saveState();
    context.clipToRect(area);
    context.drawLinearGradient(Gradient::evenlySpaced({ grey255(top), grey255(bottom) }), Point(0, area.minY()), Point(0, area.maxY()));
    context.restoreState();
}

}

TSUpDownControl::TSUpDownControl(Rect frame) : Control(frame)
{
}

bool TSUpDownControl::contains(Point location) const
{
    return bounds().contains(location);
}

bool TSUpDownControl::beginTrackingWithTouch_withEvent(Point location)
{
    // The upper half is strictly above the middle: on a control 40 high, y 19 is upper and y 20 is
    // lower.
    m_topHalfSelected = location.y < bounds().height() / 2;
    // A tap past a bound is refused, e.g. value 72 with maximum 72 and an upper tap. touchesBegan
    // then stores false in m_tracking, so the moves and the lift that follow are ignored.
    if ((m_topHalfSelected && m_value >= m_maximum) || (!m_topHalfSelected && m_value <= m_minimum))
        return false;
    m_selected = true;
    // Marks the press as not yet drawn, so the next drawRect shows it even if the touch has
    // already ended.
    m_touchNeedsDisplay = true;
    setNeedsDisplay();
    return true;
}

bool TSUpDownControl::continueTrackingWithTouch_withEvent(Point location)
{
    // Dragging out of the control clears the pressed look and dragging back restores it; the half
    // chosen at the start is kept.
    bool inside = contains(location);
    if (inside && !m_selected) {
        m_selected = true;
        setNeedsDisplay();
    } else if (!inside && m_selected) {
        m_selected = false;
        setNeedsDisplay();
    }
    return true;
}

void TSUpDownControl::endTrackingWithTouch_withEvent(Point location)
{
    // A step happens only when the touch lifts inside the control's bounds.
    if (contains(location))
        processTouchUp();
    m_selected = false;
    setNeedsDisplay();
    if (m_touchNeedsDisplay) {
        // The pressed look was never drawn: draw it now and the normal look a moment later.
        m_lastDrawnHalf = m_topHalfSelected ? 1 : -1;
        m_touchNeedsDisplay = false;
        // After 0.1 seconds, one redraw with the half reset to 0 puts back the unpressed look.
        m_redraw.start(0.1, RunLoop::Repeats::No, [this] {
            // The timer is a member, so it cannot outlive the control.
            m_lastDrawnHalf = 0;
            setNeedsDisplay();
        });
    }
}

void TSUpDownControl::cancelTrackingWithEvent()
{
    m_selected = false;
    setNeedsDisplay();
}

// Checks the bounds again, so the value never goes past a bound and no event is sent when nothing
// changed.
void TSUpDownControl::processTouchUp()
{
    bool changed = false;
    if (m_topHalfSelected && m_value < m_maximum) {
        ++m_value;
        changed = true;
    } else if (!m_topHalfSelected && m_value > m_minimum) {
        --m_value;
        changed = true;
    }
    if (changed) {
        setNeedsDisplay();
        sendActionsForControlEvents(ControlEventValueChanged);
    }
}

void TSUpDownControl::drawRect(GraphicsContext& context, const Rect&)
{
    int pressed = 0;
    // A press that has not been drawn takes precedence and is used up here, so only the first draw
    // after it is forced to look pressed.
    if (m_touchNeedsDisplay) {
        pressed = m_topHalfSelected ? 1 : -1;
        m_touchNeedsDisplay = false;
    } else if (m_selected) {
        pressed = m_topHalfSelected ? 1 : -1;
    }
    // Records what was drawn, for pressedHalf.
    m_lastDrawnHalf = pressed;

    Rect area = bounds();
    double half = area.height() / 2;
    context.saveState();
    context.beginPath();
    context.addRoundedRect(area, 4, 4);
    // Clipping to the rounded rect gives every gradient below rounded corners.
    context.clip();
    verticalGradient(context, area, 214, 252);
    // A pressed lower half gets a lighter gradient and a pressed upper half a darker one; when the
    // upper half is not pressed, a highlight line is drawn at y 1.5.
    if (pressed < 0)
        verticalGradient(context, Rect(0, half, area.width(), area.height() - half), 225, 252);
    if (pressed > 0) {
        verticalGradient(context, Rect(0, 0, area.width(), half), 200, 233);
    } else {
        context.setStrokeColor(grey255(234));
        context.setLineWidth(1);
        context.beginPath();
        context.moveTo(Point(2, 1.5));
        context.addLineTo(Point(area.width() - 2, 1.5));
        context.strokePath();
    }
    context.restoreState();

    context.setLineWidth(1);
    context.setStrokeColor(grey255(244));
    context.beginPath();
    context.addRoundedRect(area.insetBy(1, 1), 4, 4);
    context.strokePath();
    context.setStrokeColor(grey255(184));
    context.beginPath();
    context.addRoundedRect(area.insetBy(0.5, 0.5), 4, 4);
    // Draws the divider only under the arrows, from 30 points left of the right edge out to the
    // edge.
    context.moveTo(Point(area.width() - 30, half));
    context.addLineTo(Point(area.width(), half));
    context.strokePath();

    // Arrows sit 15 points from the right edge at a quarter and three quarters of the height. On a
    // control 40 high, the up arrow's base is at y 14 and its tip at y 6. The first pass draws a
    // white copy 1 point lower as a shadow.
    auto arrow = [&](bool up, bool enabled) {
        double x = area.width() - 15;
        double y = up ? half / 2 : half + half / 2;
        double dy = up ? -4 : 4;
        for (int pass = 0; pass < 2; ++pass) {
            double shift = pass == 0 ? 1 : 0;
            context.setFillColor(pass == 0
                    ? Color::white()
                    : (enabled ? Color::rgb(105 / 255.0, 109 / 255.0, 114 / 255.0) : Color::rgb(195 / 255.0, 199 / 255.0, 204 / 255.0)));
            context.beginPath();
            context.moveTo(Point(x - 5, y - dy + shift));
            context.addLineTo(Point(x + 5, y - dy + shift));
            context.addLineTo(Point(x, y + dy + shift));
            context.closePath();
            context.fillPath();
        }
    };
    // An arrow is drawn dimmed when its direction is blocked by a bound.
    arrow(true, m_value < m_maximum);
    arrow(false, m_value > m_minimum);

    Font number = Font::systemFont(36);
    Font unit = Font::systemFont(14);
    std::string text = format("%d", m_value);
    Size numberSize = measureText(text, number);
    Size unitSize = measureText("pt", unit);
    // Centres the number vertically; "pt" sits 3 points to its right, with its bottom 5 points
    // above the number's bottom.
    double top = (area.height() - numberSize.height) / 2;
    context.setFillColor(grey255(66));
    context.drawText(text, Point(10, top), number);
    context.drawText("pt", Point(10 + numberSize.width + 3, top + numberSize.height - 5 - unitSize.height), unit);
}

void TSUpDownControl::touchesBegan(const TouchSet& touches, const Event&)
{
    // Uses only the first touch, and a disabled control never starts tracking.
    if (!touches.empty() && isEnabled())
        m_tracking = beginTrackingWithTouch_withEvent(touches.front()->locationInView(this));
}

void TSUpDownControl::touchesMoved(const TouchSet& touches, const Event&)
{
    if (m_tracking && !touches.empty())
        continueTrackingWithTouch_withEvent(touches.front()->locationInView(this));
}

void TSUpDownControl::touchesEnded(const TouchSet& touches, const Event&)
{
    if (m_tracking && !touches.empty())
        endTrackingWithTouch_withEvent(touches.front()->locationInView(this));
    // Tracking always ends here, whether or not the step was applied.
    m_tracking = false;
}

void TSUpDownControl::touchesCancelled(const TouchSet&, const Event&)
{
    if (m_tracking)
        cancelTrackingWithEvent();
    m_tracking = false;
}
