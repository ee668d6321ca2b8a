#pragma once

// TSColourBlockView: a rounded block of one colour (black until told otherwise), as the
// text style picker shows the text colour.

#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

class TSColourBlockView : public platform::View {
public:
    explicit TSColourBlockView(platform::Rect frame = {});

    const platform::Color& colour() const { return m_colour; }
    void setColour(platform::Color colour);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);

    bool hasCustomDrawing() const override { return true; }
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;

private:
    platform::Color m_colour { platform::Color::black() };
    double m_cornerRadius { 7 };
};
