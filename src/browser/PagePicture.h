#pragma once

// The picture at a page's image address, fetched while the user waits, as the image
// commands of the hold menus ask. Only http and https are fetched, within a time-out and a
// size bound; anything else, a failure or undecodable bytes give no picture.

#include "platform/graphics/Image.h"

#include <memory>
#include <string>

namespace browser {

std::shared_ptr<platform::Image> fetchPagePicture(const std::string& address);

}
