#pragma once

// The colours of the name under a launcher icon. Documents' names are dark on their light
// page; every other name is white on a dark plate of its own, so it reads whatever the
// icon's picture or the wallpaper behind it is.

#include "platform/ui/TextField.h"

void setLauncherIconNameColours(platform::TextField& name, bool darkText);
