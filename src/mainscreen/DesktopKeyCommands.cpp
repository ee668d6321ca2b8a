#include "mainscreen/DesktopKeyCommands.h"

#include "mainscreen/LumorandeViewController.h"

#include "platform/ui/Button.h"

using namespace platform;

namespace mainscreen {

namespace {

using Controller = LumorandeViewController;

// The shared tool bar's buttons act on the current pane.
void pressBrowserButton(Controller& self, const std::shared_ptr<Button>& button)
{
    if (button)
        self.browserActions(*button);
}

}

std::vector<KeyCommand> desktopKeyCommands(const std::shared_ptr<Controller>& controller)
{
    std::weak_ptr<Controller> weak = controller;
    auto send = [weak](void (*run)(Controller&)) {
        return [weak, run] {
            if (auto self = weak.lock())
                run(*self);
        };
    };
    auto reload = send([](Controller& c) { pressBrowserButton(c, c.webPanes().views().browserReloadButton); });
    return {
        { "l", KeyModifierControl, send([](Controller& c) { pressBrowserButton(c, c.webPanes().views().browserNewURLButton); }) },
        { "f", KeyModifierControl, send([](Controller& c) { c.showFindOnPage(); }) },
        { "n", KeyModifierControl, send([](Controller& c) { c.createNewScribel(); }) },
        { "s", KeyModifierControl, send([](Controller& c) { c.saveScribel(); }) },
        { "p", KeyModifierControl, send([](Controller& c) { c.printScribel(); }) },
        { "r", KeyModifierControl, reload },
        { "F5", KeyModifierNone, reload },
        { "d", KeyModifierControl, send([](Controller& c) { pressBrowserButton(c, c.webPanes().views().browserAddFavoriteButton); }) },
        { "Left", KeyModifierAlt, send([](Controller& c) { pressBrowserButton(c, c.webPanes().views().browserBackButton); }) },
        { "Right", KeyModifierAlt, send([](Controller& c) { pressBrowserButton(c, c.webPanes().views().browserForwardButton); }) },
    };
}

}
