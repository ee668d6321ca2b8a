#include "mainscreen/HaloMenuViewController.h"

#include "mainscreen/MainInterface.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"

using namespace platform;

std::shared_ptr<View> HaloMenuView::hitTest(Point point, const Event* event)
{
    if (!m_takesTouches || !m_takesTouches())
        return nullptr;
    return View::hitTest(point, event);
}

std::shared_ptr<HaloMenuViewController> HaloMenuViewController::create(std::weak_ptr<HaloMenuViewControllerDelegate> delegate)
{
    auto controller = std::make_shared<HaloMenuViewController>();
    controller->setDelegate(std::move(delegate));
    return controller;
}

HaloMenuViewController::~HaloMenuViewController()
{
    RunLoop::main()->cancelPrevious(this);
}

bool HaloMenuViewController::isPad()
{
    return Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad;
}

void HaloMenuViewController::loadView()
{
    mainscreen::registerInterfaces();
    auto self = sharedAs<HaloMenuViewController>();
    auto loaded = InterfaceBuilder::load(kInterfaceName, self, self);
    if (!loaded.ok()) {
        platform::log("Could not load the halo menu: " + loaded.error().localizedDescription());
        ViewController::loadView();
    }
    if (auto menuView = std::dynamic_pointer_cast<HaloMenuView>(view())) {
        std::weak_ptr<HaloMenuViewController> weak = self;
        menuView->setTakesTouches([weak] {
            auto controller = weak.lock();
            return controller && controller->isMenuVisible();
        });
    }
}

bool HaloMenuViewController::setOutlet(const std::string& name, const InterfaceObject& object)
{
    if (name == "view") {
        setView(object.as<View>());
        return true;
    }
    if (name == "bgButton") {
        m_bgButton = object.as<Button>();
        return true;
    }
    return false;
}

Bindable::Action HaloMenuViewController::actionNamed(const std::string& name)
{
    if (name == "didPressDismissMenu") {
        std::weak_ptr<HaloMenuViewController> weak = sharedAs<HaloMenuViewController>();
        return [weak](const InterfaceObject&) {
            if (auto self = weak.lock())
                self->didPressDismissMenu();
        };
    }
    return {};
}

void HaloMenuViewController::didPressDismissMenu()
{
    dismissCurrentMenu(true);
    dispatchEvent(std::nullopt);
}

void HaloMenuViewController::dismissCurrentMenu(bool)
{
    m_isMenuVisible = false;
}

void HaloMenuViewController::dispatchEvent(const std::optional<Dictionary>& item)
{
    auto menuView = view();
    Animation::animate(Animation::kDefaultDuration, [menuView] { menuView->setAlpha(0); });
    std::weak_ptr<HaloMenuViewController> weak = sharedAs<HaloMenuViewController>();
    RunLoop::main()->performAfter(kDispatchDelay, weak, "haloMenuDidFinished", item ? Value(*item) : Value(), [weak, item] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto delegate = self->delegate())
            delegate->haloMenuDidFinished(item);
    });
}

void HaloMenuViewController::orientationDidChange(bool horizontal)
{
    m_isOrientationHorizontal = horizontal;
    if (m_isMenuVisible) {
        dismissCurrentMenu(true);
        dispatchEvent(std::nullopt);
    }
}
