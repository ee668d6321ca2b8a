/*
 * Fills the view's bounds with one rounded rectangle of its colour; each setter stores its value
 * and asks for a redraw.
 */
#include "editor/TSColourBlockView.h"

#include "platform/graphics/GraphicsContext.h"

using namespace platform;

TSColourBlockView::TSColourBlockView(Rect frame) : View(frame)
{
    // Not opaque: the corners cut off by the rounding show what lies behind.
    setOpaque(false);
}

void TSColourBlockView::setColour(Color colour)
{
    m_colour = colour;
    setNeedsDisplay();
}

void TSColourBlockView::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    setNeedsDisplay();
}

void TSColourBlockView::drawRect(GraphicsContext& context, const Rect&)
{
    context.beginPath();
    context.addRoundedRect(bounds(), m_cornerRadius, m_cornerRadius);
    context.setFillColor(m_colour);
    context.fillPath();
}
