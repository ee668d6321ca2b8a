/*
 * Maps the test screen's expression buttons to expression names and plays the chosen one on the
 * avatar, which must already be set in prj.
 */
#include "speech/avatar/MVViewController.h"

#include "speech/avatar/MVMorphProject.h"

#include <array>

std::string MVViewController::expressionForButton(int button)
{
    static constexpr std::array<const char*, 12> items = { "happiness_1", "happiness_2", "anger_1", "anger_2", "surprise_1", "surprise_2",
        "Disgust_1", "Disgust_2", "Sadness_1", "Sadness_2", "Fear_1", "Fear_2" };
    // Button numbers outside 1-12, such as 21-28, give an empty name, which actionButton ignores.
    if (button < 1 || button > static_cast<int>(items.size()))
        return {};
    return items[static_cast<std::size_t>(button - 1)];
}

void MVViewController::actionButton(int button)
{
    std::string item = expressionForButton(button);
    if (item.empty() || !prj)
        return;
    // The recenter flag is raised only for this one playAU call and lowered straight after it.
    prj->recenter(true);
    prj->playAU(item);
    prj->recenter(false);
}
