#pragma once

// SHRActivityIndicator: the process-wide activity display, a small box with a spinner and
// a message shown over the key window while sharing and cloud store commands work.
//
// NOTE: the box's look, its completion mark and the timed hiding land with the sharing
// core; this keeps the message and the box on screen.

#include <memory>
#include <string>

namespace platform {
class ActivityIndicator;
class Label;
class View;
}

class SHRActivityIndicator {
public:
    static SHRActivityIndicator& currentIndicator();
    // A fresh shared display (tests).
    static void resetCurrentIndicator();

    static constexpr double kFadeInDuration = 0.3;

    // Shows the spinner and the message, fading in when the box is not on screen.
    void displayActivity(const std::string& message);
    void hide();

    bool isShown() const { return m_shown; }
    const std::string& message() const { return m_message; }
    const std::shared_ptr<platform::View>& view() const { return m_view; }

private:
    void buildView();

    bool m_shown { false };
    std::string m_message;
    std::shared_ptr<platform::View> m_view;
    std::shared_ptr<platform::Label> m_label;
    std::shared_ptr<platform::ActivityIndicator> m_spinner;
};
