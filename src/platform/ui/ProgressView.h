#pragma once

// ProgressView: a bar filled to a fraction between 0 and 1.

#include "platform/ui/View.h"

#include <algorithm>

namespace platform {

enum class ProgressViewStyle { Default, Bar };

class ProgressView : public View {
public:
    explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default, Rect frame = {}) : View(frame), m_style(style)
    {
        setUserInteractionEnabled(false);
    }
    ProgressViewStyle style() const { return m_style; }
    float progress() const { return m_progress; }
    // Values outside 0..1 are pinned to the nearer end.
    void setProgress(float progress, bool animated = false)
    {
        (void)animated;
        m_progress = std::clamp(progress, 0.0f, 1.0f);
        setNeedsDisplay();
    }

private:
    ProgressViewStyle m_style;
    float m_progress { 0 };
};

}
