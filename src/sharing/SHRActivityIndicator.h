#pragma once

// SHRActivityIndicator: the process-wide activity display, a small translucent box in the
// middle of the key window with either a spinner and a message while something is under
// way, or a large check mark and a message once it has finished, after which it fades
// away by itself. It takes no touches. The instance is forgotten when it has faded out,
// so the next use makes a new one.

#include "platform/foundation/NotificationCenter.h"

#include <memory>
#include <string>

namespace platform {
class ActivityIndicator;
class Label;
class View;
}

class SHRActivityIndicator : public std::enable_shared_from_this<SHRActivityIndicator> {
public:
    static SHRActivityIndicator& currentIndicator();
    // Forgets the shared display, taking its box off the window (tests).
    static void resetCurrentIndicator();
    // Whether an instance exists now (without making one).
    static bool hasCurrentIndicator();

    static constexpr double kSize = 160;
    static constexpr double kFadeInDuration = 0.3;
    static constexpr double kPersistDuration = 0.1;
    static constexpr double kFadeOutDuration = 0.4;
    static constexpr double kHideDelay = 0.6;
    static constexpr double kRotationDuration = 0.3;
    // Posted by the device when it turns.
    static constexpr const char* kOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

    SHRActivityIndicator();

    void displayActivity(const std::string& message);
    void displayCompleted(const std::string& message);

    void show();
    void persist();
    void hide();
    void hideAfterDelay();
    void hidden();

    void showSpinner();
    void setCenterMessage(const std::string& text);
    void setSubMessage(const std::string& text);
    void setProperRotation() { setProperRotation(true); }
    void setProperRotation(bool animated);

    // On screen: in a window.
    bool isShown() const;
    // The message line, or nothing.
    std::string message() const;
    const std::shared_ptr<platform::View>& view() const { return m_view; }
    const std::shared_ptr<platform::Label>& centerMessageLabel() const { return m_centerMessageLabel; }
    const std::shared_ptr<platform::Label>& subMessageLabel() const { return m_subMessageLabel; }
    const std::shared_ptr<platform::ActivityIndicator>& spinner() const { return m_spinner; }

private:
    void build();

    std::shared_ptr<platform::View> m_view;
    std::shared_ptr<platform::Label> m_centerMessageLabel;
    std::shared_ptr<platform::Label> m_subMessageLabel;
    std::shared_ptr<platform::ActivityIndicator> m_spinner;
    platform::ObserverToken m_orientationObserver;
};
