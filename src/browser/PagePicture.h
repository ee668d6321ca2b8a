#pragma once

// The picture at a page's image address, as the image commands of the hold menus ask for
// it, fetched without holding up the run loop. Only http and https are fetched, within a
// time-out and a size bound; anything else, a failure or undecodable bytes give no picture.

#include "platform/graphics/Image.h"

#include <functional>
#include <memory>
#include <string>

class BodyDownload;

namespace browser {

using PictureArrived = std::function<void(std::shared_ptr<platform::Image>)>;

// Starts the fetch; `arrived` runs once on this run loop with the picture or with nothing.
// For an address that cannot be fetched it runs before this returns, which then gives
// nothing. Dropping the returned fetch cancels it, and `arrived` never runs.
std::shared_ptr<BodyDownload> fetchPagePicture(const std::string& address, PictureArrived arrived);

// Puts the picture and its address as text on the general pasteboard, as one item so that
// the text does not replace the picture; the address alone without a picture.
void copyPagePicture(const std::shared_ptr<platform::Image>& picture, const std::string& address);

}
