/*
 * Sets the colours of a launcher icon's name field: dark grey text alone, or white text on a dark
 * rounded plate.
 */
#include "mainscreen/LauncherIconName.h"

#include "platform/graphics/Color.h"
#include "platform/ui/Layer.h"

using namespace platform;

void setLauncherIconNameColours(TextField& name, bool darkText)
{
    name.setTextColor(darkText ? Color::darkGrayColor() : Color::white());
    // With dark text no background or corner is set, so the field keeps the ones it already has.
    if (darkText)
        return;
    name.setBackgroundColor(Color::grey(0, 0.55));
    name.layer().setCornerRadius(6);
}
