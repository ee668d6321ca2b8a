// The halo menu's view definition: a clear view over the whole screen holding the
// background button, whose tap closes the ring. The menu registers it before it loads.

#include "mainscreen/HaloMenuViewController.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceBuilder.h"
#include "platform/ui/Screen.h"

#include <mutex>

using namespace platform;

namespace {

Result<void> defineHaloMenu(InterfaceBuilder& builder)
{
    Rect area = Screen::main().boundsForOrientation();
    auto view = std::make_shared<HaloMenuView>(area);
    view->setBackgroundColor(Color::clear());
    view->setOpaque(false);
    auto background = Button::create(ButtonType::Custom, Rect(0, 0, area.width(), area.height()));
    background->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // A tap anywhere around the ring closes it; a screen reader closes it by its middle button.
    Accessibility curtain;
    curtain.role = AccessibleRole::Hidden;
    setAccessibility(*background, std::move(curtain));
    view->addSubview(background);
    builder.add("view", InterfaceObject { view, nullptr });
    builder.add("bgButton", InterfaceObject { background, nullptr });
    TRY(builder.connectOutlet(InterfaceBuilder::kOwner, "view", "view"));
    TRY(builder.connectOutlet(InterfaceBuilder::kOwner, "bgButton", "bgButton"));
    TRY(builder.connectAction("bgButton", ControlEventTouchUpInside, InterfaceBuilder::kOwner, "didPressDismissMenu"));
    return {};
}

}

void HaloMenuViewController::registerInterface()
{
    static std::once_flag once;
    std::call_once(once, [] { InterfaceBuilder::registerInterface(kInterfaceName, defineHaloMenu); });
}
