#pragma once

// Label: one or more lines of text in a font, colour and alignment, with an optional
// shadow; text too wide for one line may shrink down to a minimum font size.

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextMeasure.h"
#include "platform/ui/View.h"

#include <optional>
#include <string>

namespace platform {

// Alignment comes from the text engine (TextMeasure.h).
class Label : public View {
public:
    explicit Label(Rect frame = {});
    static std::shared_ptr<Label> create(Rect frame = {}) { return std::make_shared<Label>(frame); }

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const Font& font() const { return m_font; }
    void setFont(Font font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(Color color)
    {
        m_textColor = color;
        setNeedsDisplay();
    }
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment)
    {
        m_alignment = alignment;
        setNeedsDisplay();
    }
    // 0 means as many lines as the text needs.
    int numberOfLines() const { return m_lines; }
    void setNumberOfLines(int lines)
    {
        m_lines = lines;
        setNeedsDisplay();
    }
    LineBreak lineBreakMode() const { return m_lineBreak; }
    void setLineBreakMode(LineBreak mode)
    {
        m_lineBreak = mode;
        setNeedsDisplay();
    }
    const std::optional<Color>& shadowColor() const { return m_shadowColor; }
    void setShadowColor(std::optional<Color> color)
    {
        m_shadowColor = color;
        setNeedsDisplay();
    }
    Size shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(Size offset)
    {
        m_shadowOffset = offset;
        setNeedsDisplay();
    }
    bool adjustsFontSizeToFitWidth() const { return m_adjusts; }
    void setAdjustsFontSizeToFitWidth(bool adjusts)
    {
        m_adjusts = adjusts;
        setNeedsDisplay();
    }
    double minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(double size)
    {
        m_minimumFontSize = size;
        setNeedsDisplay();
    }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled)
    {
        m_enabled = enabled;
        setNeedsDisplay();
    }
    // While highlighted (the label of a selected table row) the text takes the highlighted
    // colour, when there is one.
    const std::optional<Color>& highlightedTextColor() const { return m_highlightedTextColor; }
    void setHighlightedTextColor(std::optional<Color> color)
    {
        m_highlightedTextColor = color;
        setNeedsDisplay();
    }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted)
    {
        m_highlighted = highlighted;
        setNeedsDisplay();
    }
    // The colour the text is drawn in now.
    Color currentTextColor() const { return m_highlighted && m_highlightedTextColor ? *m_highlightedTextColor : m_textColor; }

    // The font the text is drawn in: the set font, or for a one-line label that shrinks to
    // fit, the largest size down to the minimum at which the text fits the width.
    Font fontForDrawing() const;
    Size sizeThatFits(Size size) const override;

private:
    std::string m_text;
    Font m_font { Font::systemFont(17) };
    Color m_textColor { Color::black() };
    TextAlignment m_alignment { TextAlignment::Left };
    int m_lines { 1 };
    LineBreak m_lineBreak { LineBreak::TruncateTail };
    std::optional<Color> m_shadowColor;
    Size m_shadowOffset { 0, -1 };
    bool m_adjusts { false };
    double m_minimumFontSize { 0 };
    bool m_enabled { true };
    std::optional<Color> m_highlightedTextColor;
    bool m_highlighted { false };
};

}
