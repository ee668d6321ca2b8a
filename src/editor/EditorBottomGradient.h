#pragma once

// EditorBottomGradient: a strip that fades from clear to the page's white, laid over the
// lower edge of the text so that the lines run out softly instead of being cut. It takes
// no touches: the text under it stays reachable.

#include "platform/ui/View.h"

class EditorBottomGradient : public platform::View {
public:
    static constexpr double kHeight = 24;

    explicit EditorBottomGradient(platform::Rect frame);
    bool hasCustomDrawing() const override { return true; }
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
};
