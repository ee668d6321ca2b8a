/*
 * Builds the main screen's popover look as a new properties object on each call, naming the
 * background and the four arrow images and setting the background margins and cap sizes, the
 * content margins and the arrow margin.
 */
#include "mainscreen/Popovers.h"

#include "views/PVPopoverContainerViewProperties.h"

std::shared_ptr<PVPopoverContainerViewProperties> Popovers::look()
{
    // A fresh object per call, so a caller changing its copy leaves other popovers' looks
    // untouched.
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
