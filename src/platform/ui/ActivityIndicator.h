/*
 * Declares the spinner view with its three styles and its animating and hide-when-stopped flags.
 * The view starts hidden and only startAnimating shows it.
 */
#pragma once

// ActivityIndicator: a spinner that turns while animating and hides when stopped.

#include "platform/ui/View.h"

namespace platform {

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

class ActivityIndicator : public View {
public:
    explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::White, Rect frame = {});
    ActivityIndicatorStyle style() const { return m_style; }
    // Changing the style later does not resize the view; the size comes from the style only at
    // construction.
    void setStyle(ActivityIndicatorStyle style) { m_style = style; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);

private:
    ActivityIndicatorStyle m_style;
    bool m_animating { false };
    bool m_hidesWhenStopped { true };
};

}
