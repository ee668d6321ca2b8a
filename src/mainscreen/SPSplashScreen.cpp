/*
 * Shows the launch picture full screen and takes itself away once it has appeared. The picture is
 * the one the start-up preparation read, or else loaded by name, and is kept until the view
 * unloads. Each appearance step is reported to the delegate's optional callbacks through a weak
 * reference; after appearing, a zero-delay run-loop call hides the screen, bringing the status bar
 * back when asked, and the destructor cancels that call.
 */
#include "mainscreen/SPSplashScreen.h"

#include "mainscreen/StartupPreparation.h"

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

using namespace platform;

SPSplashScreen::~SPSplashScreen()
{
    // Drops the pending "hide" call aimed at this object, so the run loop no longer holds work for
    // it.
    RunLoop::main()->cancelPrevious(this);
}

const char* SPSplashScreen::launchImageName()
{
    bool pad = Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad;
    // A pad takes the portrait launch picture's name, any other device the plain one.
    return pad ? "Default-Portrait.png" : "Default.png";
}

std::shared_ptr<const Image> SPSplashScreen::splashImage()
{
    if (!m_splashImage) {
        // Read, and perhaps decoded already, by the start-up preparation when a window shows.
        m_splashImage = mainscreen::takePreparedLaunchPicture(launchImageName());
        // When the preparation has no picture ready, it is loaded by name here instead.
        if (!m_splashImage)
            m_splashImage = Image::named(launchImageName());
    }
    return m_splashImage;
}

void SPSplashScreen::loadView()
{
    auto imageView = std::make_shared<ImageView>(Screen::main().bounds());
    imageView->setImage(splashImage());
    imageView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    imageView->setContentMode(ContentMode::Center);
    setView(imageView);
}

void SPSplashScreen::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    if (auto delegate = m_delegate.lock(); delegate && delegate->splashScreenDidAppear)
        delegate->splashScreenDidAppear(*this);
    std::weak_ptr<Responder> weak = weak_from_this();
    // A delay of 0 defers hide to a later run-loop turn, after viewDidAppear and the delegate's
    // callback have returned; the weak pointer skips it if the screen is gone by then.
    RunLoop::main()->performAfter(0, weak, "hide", Value(), [weak] {
        if (auto self = std::static_pointer_cast<SPSplashScreen>(weak.lock()))
            self->hide();
    });
}

void SPSplashScreen::hide()
{
    if (m_showsStatusBarOnDismissal)
        Application::shared().setStatusBarHidden(false, StatusBarAnimation::Fade);
    dismissModalViewControllerAnimated(true);
}

void SPSplashScreen::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    if (auto delegate = m_delegate.lock(); delegate && delegate->splashScreenWillDisappear)
        delegate->splashScreenWillDisappear(*this);
}

void SPSplashScreen::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    if (auto delegate = m_delegate.lock(); delegate && delegate->splashScreenDidDisappear)
        delegate->splashScreenDidDisappear(*this);
}

void SPSplashScreen::viewDidUnload()
{
    // Freeing the picture on unload; splashImage reads it again when the view is next loaded.
    m_splashImage.reset();
    ViewController::viewDidUnload();
}
