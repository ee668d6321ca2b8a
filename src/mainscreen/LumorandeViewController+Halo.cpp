// The halo menu's delegate side: what the controller does when a menu closes.
//
// NOTE: the command dispatch keyed by the chosen item's title lands with the halo
// commands; a choice now only takes the menu's view off the main view, as every dispatch
// starts by doing.

#include "mainscreen/LumorandeViewController.h"

#include "platform/ui/View.h"

using namespace platform;

void LumorandeViewController::haloMenuDidFinished(const std::optional<Dictionary>&)
{
    shell.isHaloMenuVisible = false;
    if (halo.haloMenuVC && halo.haloMenuVC->isViewLoaded())
        halo.haloMenuVC->view()->removeFromSuperview();
}

void LumorandeViewController::haloMenuDidViewSubmenu(const Dictionary&)
{
}

void LumorandeViewController::haloMenuDidPressDisabledOption(const Dictionary&)
{
}

void LumorandeViewController::didPressScribelContextTextMenu()
{
    // FIXME: opens the document's text halo once the halo triggers land.
}

void LumorandeViewController::didPressLumorandeContextTextMenu()
{
    // FIXME: opens the page text halo once the halo triggers land.
}
