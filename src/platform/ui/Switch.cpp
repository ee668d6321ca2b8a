/*
 * The frame is forced to 79 by 27; setOn changes the state silently, while a tap toggles it and
 * sends value-changed.
 */
#include "platform/ui/Switch.h"

namespace platform {

Switch::Switch(Rect frame) : Control(Rect(frame.origin, Size { 79, 27 }))
{
}

void Switch::setOn(bool on, bool)
{
    m_on = on;
    setNeedsDisplay();
}

void Switch::didTouchUpInside()
{
    m_on = !m_on;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventValueChanged);
}

}
