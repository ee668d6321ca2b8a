#pragma once

// SPSplashScreen: the launch picture shown over the main screen while launching ends. It
// takes itself away on the turn of the run loop after it has appeared, so the change from
// the launch picture to the live main screen is a cross-fade.

#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>

namespace platform {
class Image;
}

class SPSplashScreen;

// All three messages are optional: an empty function means "not implemented".
class SPSplashScreenDelegate {
public:
    virtual ~SPSplashScreenDelegate() = default;
    std::function<void(SPSplashScreen&)> splashScreenDidAppear;
    std::function<void(SPSplashScreen&)> splashScreenWillDisappear;
    std::function<void(SPSplashScreen&)> splashScreenDidDisappear;
};

class SPSplashScreen : public platform::ViewController {
public:
    SPSplashScreen() = default;
    ~SPSplashScreen() override;

    // The picture, loaded on first use: "Default-Portrait.png" on a tablet, "Default.png"
    // on a phone.
    std::shared_ptr<const platform::Image> splashImage();
    // The bundle picture splashImage() loads on this device.
    static const char* launchImageName();
    void setSplashImage(std::shared_ptr<const platform::Image> image) { m_splashImage = std::move(image); }
    bool showsStatusBarOnDismissal() const { return m_showsStatusBarOnDismissal; }
    void setShowsStatusBarOnDismissal(bool shows) { m_showsStatusBarOnDismissal = shows; }
    std::shared_ptr<SPSplashScreenDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<SPSplashScreenDelegate> delegate) { m_delegate = std::move(delegate); }

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidUnload() override;
    void hide();

private:
    std::shared_ptr<const platform::Image> m_splashImage;
    bool m_showsStatusBarOnDismissal { false };
    std::weak_ptr<SPSplashScreenDelegate> m_delegate;
};
