#pragma once

// PVPopoverContainerViewProperties: the look of a drawn popover: the stretchable
// background picture and its four arrow pictures (bundle picture names), the transparent
// border of the background picture on each side, the caps that stay unstretched, the
// least distance between the arrow and a corner, and the inset of the content inside the
// background. Lengths are in points.

#include <string>

struct PVPopoverContainerViewProperties {
    std::string bgImageName;
    std::string upArrowImageName;
    std::string downArrowImageName;
    std::string leftArrowImageName;
    std::string rightArrowImageName;
    double leftBgMargin { 0 };
    double rightBgMargin { 0 };
    double topBgMargin { 0 };
    double bottomBgMargin { 0 };
    int leftBgCapSize { 0 };
    int topBgCapSize { 0 };
    double arrowMargin { 0 };
    double leftContentMargin { 0 };
    double rightContentMargin { 0 };
    double topContentMargin { 0 };
    double bottomContentMargin { 0 };
};
