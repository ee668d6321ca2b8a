// The main screen's side of the drawn popovers: its look, and what it does when a popover
// the user touched away has gone (the voice list, the text-style picker or the photo
// picker).

#include "mainscreen/LumorandeViewController.h"

#include "editor/Sketch.h"
#include "editor/TextStylePicking.h"
#include "mainscreen/Popovers.h"

std::shared_ptr<PVPopoverContainerViewProperties> LumorandeViewController::improvedContainerViewProperties()
{
    return Popovers::look();
}

bool LumorandeViewController::popoverControllerShouldDismissPopover(PVPopoverController&)
{
    return true;
}

void LumorandeViewController::popoverControllerDidDismissPopover(PVPopoverController& popover)
{
    // The photo picker's popover is kept for the next load.
    if (!textStylePicking().popoverDismissed(popover) && sketch().photoPopover().get() != &popover)
        m_popovers.takeShown();
    hideCortain();
}
