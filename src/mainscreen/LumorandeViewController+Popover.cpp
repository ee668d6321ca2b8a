// The main screen's side of the drawn popovers: its own look, and what it does when a
// popover the user touched away has gone (the voice list, the text-style picker or the
// photo picker).

#include "mainscreen/LumorandeViewController.h"

std::shared_ptr<PVPopoverContainerViewProperties> LumorandeViewController::improvedContainerViewProperties()
{
    auto look = std::make_shared<PVPopoverContainerViewProperties>();
    look->bgImageName = "popoverBg.png";
    look->upArrowImageName = "popoverArrowUp.png";
    look->downArrowImageName = "popoverArrowDown.png";
    look->leftArrowImageName = "popoverArrowLeft.png";
    look->rightArrowImageName = "popoverArrowRight.png";
    look->leftBgMargin = 4;
    look->rightBgMargin = 4;
    look->topBgMargin = 8;
    look->bottomBgMargin = 4;
    look->leftBgCapSize = 38;
    look->topBgCapSize = 38;
    look->leftContentMargin = 4;
    look->rightContentMargin = 3;
    look->topContentMargin = 4;
    look->bottomContentMargin = 12;
    look->arrowMargin = 2;
    return look;
}

bool LumorandeViewController::popoverControllerShouldDismissPopover(PVPopoverController&)
{
    return true;
}

void LumorandeViewController::popoverControllerDidDismissPopover(PVPopoverController& popover)
{
    // The photo picker's popover is kept for the next load.
    if (popovers.textStylePopover.get() == &popover)
        popovers.textStylePopover.reset();
    else if (sketch.photoPopover.get() != &popover)
        popovers.popoverController.reset();
    hideCortain();
}
