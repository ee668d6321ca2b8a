#include "mainscreen/MainInterface.h"

#include "mainscreen/LumorandeAppDelegate.h"
#include "mainscreen/LumorandeViewController.h"
#include "mainscreen/MainInterfaceAreas.h"
#include "mainscreen/MyWindow.h"
#include "mainscreen/SPSplashScreen.h"
#include "mainscreen/StartupPreparation.h"

#include "platform/ui/AdBanner.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/InterfaceBuilder.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"

#include <mutex>
#include <string>

using namespace platform;

namespace mainscreen {

namespace {

constexpr double kBannerHeight = 66;

// The main screen, its areas in the order they lie on top of each other: the document
// under the panes, the panes and the main tool bar, the sketch, the tap curtain, the
// launcher, the bars that slide up from below, the speech tool bar and the shell's
// labels and banner.
Result<void> defineController(InterfaceBuilder& builder)
{
    Rect area = mainViewFrame();
    InterfaceLayout layout;
    layout.width = area.width();
    layout.height = area.height();
    layout.pad = Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad;
    layout.landscape = isLandscape(Device::current().orientation());
    InterfaceTree tree(builder, layout);

    auto root = tree.outlet("view", View::create(area), nullptr);
    root->setBackgroundColor(Color::white());
    root->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);

    auto document = defineDocument(tree, root);
    BrowserArea browsers = definePanes(tree, root);
    defineSketch(tree, browsers);

    auto curtain = tree.outlet("transparentCortain", View::create(Rect(0, 0, layout.width, layout.height)), root, Visibility::Hidden);
    curtain->setBackgroundColor(Color::clear());
    curtain->setOpaque(false);
    curtain->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Its grain spreads over the whole screen each time the launcher or an address bar
    // comes: drawn once into a picture, not again for each showing.
    curtain->layer().setShouldRasterize(true);

    defineLauncher(tree, root);
    defineAddressBars(tree, root);
    defineKeyboardBar(tree, document);
    defineFoldedDocumentButton(tree, root);
    defineSpeech(tree, root, browsers);

    auto memory
        = tree.outlet("memoryMonitor", Label::create(Rect(layout.width - 100, layout.height - 30, 90, 20)), root, Visibility::Hidden);
    memory->setBackgroundColor(Color::clear());
    memory->setOpaque(false);
    tree.outlet("bannerView", std::make_shared<AdBanner>(Rect(0, layout.height - kBannerHeight, layout.width, kBannerHeight)), root);
    return tree.finish();
}

// The main interface's owner is the application: its one outlet is the delegate.
class ApplicationOwner final : public Bindable {
public:
    bool setOutlet(const std::string& name, const InterfaceObject& object) override
    {
        if (name != "delegate")
            return false;
        auto delegate = object.as<LumorandeAppDelegate>();
        if (!delegate)
            return false;
        Application::shared().setDelegate(delegate);
        m_delegate = delegate;
        return true;
    }
    Action actionNamed(const std::string&) override { return {}; }

    std::shared_ptr<LumorandeAppDelegate> m_delegate;
};

Result<void> defineMainWindow(InterfaceBuilder& builder)
{
    auto window = std::make_shared<MyWindow>(Screen::main().bounds());
    window->setBackgroundColor(Color::black());
    builder.add("window", InterfaceObject { window, nullptr });
    builder.add("delegate", InterfaceObject { std::make_shared<LumorandeAppDelegate>(), nullptr });
    builder.add("viewController", InterfaceObject { std::make_shared<LumorandeViewController>(), nullptr });
    builder.add("splashScreen", InterfaceObject { std::make_shared<SPSplashScreen>(), nullptr });
    TRY(builder.connectOutlet("delegate", "window", "window"));
    TRY(builder.connectOutlet("delegate", "viewController", "viewController"));
    TRY(builder.connectOutlet("delegate", "splashScreen", "splashScreen"));
    TRY(builder.connectOutlet(InterfaceBuilder::kOwner, "delegate", "delegate"));
    return {};
}

}

Rect mainViewFrame()
{
    // The screen less the status bar at its top, in the orientation now.
    Rect screen = Screen::main().boundsForOrientation();
    if (Application::shared().isStatusBarHidden())
        return screen;
    return Rect(0, 20, screen.width(), screen.height() - 20);
}

void registerInterfaces()
{
    static std::once_flag once;
    std::call_once(once, [] {
        InterfaceBuilder::registerInterface(kMainInterfaceName, defineMainWindow);
        InterfaceBuilder::registerInterface(LumorandeViewController::kInterfaceName, defineController);
    });
}

Result<std::shared_ptr<LumorandeAppDelegate>> loadMainInterface()
{
    prepareInBackground();
    registerInterfaces();
    auto owner = std::make_shared<ApplicationOwner>();
    auto objects = InterfaceBuilder::load(kMainInterfaceName, owner, owner);
    if (!objects.ok())
        return objects.releaseError();
    if (!owner->m_delegate)
        return Error::withDescription("The main interface has no application delegate");
    return owner->m_delegate;
}

}
