/*
 * A label's setters store the value and ask for a redraw, while fontForDrawing and sizeThatFits
 * derive the drawing font and the fitting size from the text, the font and the line count.
 */
#include "platform/ui/Label.h"

#include <cmath>

namespace platform {

Label::Label(Rect frame) : View(frame)
{
    // A label does not take touches and draws over whatever is behind it.
    setUserInteractionEnabled(false);
    setOpaque(false);
}

void Label::setText(std::string text)
{
    m_text = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(Font font)
{
    m_font = std::move(font);
    setNeedsDisplay();
}

Font Label::fontForDrawing() const
{
    if (!m_adjusts || m_lines != 1 || m_text.empty())
        return m_font;
    double width = bounds().width();
    double size = m_font.pointSize();
    // The minimum is clamped to 1 point so the loop ends even with a minimum of 0. Example:
    // 17-point text with minimum 12 tries 16, 15, and so on, stopping at 12 even if the text is
    // still too wide.
    double floor = std::max(m_minimumFontSize, 1.0);
    // Whole-point steps are what a reader can tell apart.
    while (size > floor && measureText(m_text, m_font.withSize(size)).width > width)
        size = std::max(floor, size - 1);
    return m_font.withSize(size);
}

Size Label::sizeThatFits(Size size) const
{
    if (m_text.empty())
        return { 0, 0 };
    // A one-line label measures its text unwrapped and ignores the proposed size.
    if (m_lines == 1)
        return measureText(m_text, m_font);
    // A proposed width of zero or less falls back to the label's current width.
    double width = size.width > 0 ? size.width : bounds().width();
    Size measured = measureText(m_text, m_font, width, LineBreak::WordWrap);
    if (m_lines > 0)
        measured.height = std::min(measured.height, m_lines * m_font.lineHeight());
    return measured;
}

}
