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

// Starts the fetch; `arrived` runs once on this run loop with the picture or with nothing
// (a picture of more than 64 megapixels is none).
// For an address that cannot be fetched it runs before this returns, which then gives
// nothing. Dropping the returned fetch cancels it, and `arrived` never runs.
std::shared_ptr<BodyDownload> fetchPagePicture(const std::string& address, PictureArrived arrived);

// Puts the picture and its address as text on the general pasteboard, as one item so that
// the text does not replace the picture; the address alone without a picture.
void copyPagePicture(const std::shared_ptr<platform::Image>& picture, const std::string& address);

// The picture commands of the hold menus, finished with the fetched picture (or nothing):
// each does its work and answers the notice that says truly how it went.
inline constexpr const char* kPictureSavedNotice = "Image saved in your Photos Library";
inline constexpr const char* kPictureCopiedNotice = "Image copied to Pasteboard. You can paste it in other Apps";
inline constexpr const char* kPictureNotDownloadedNotice = "The picture could not be downloaded.";
inline constexpr const char* kPictureAddressCopiedNotice = "The picture could not be downloaded; its address was copied.";
inline constexpr const char* kPictureNotSavedNotice = "The picture could not be saved in your Photos Library.";
// Saving encodes and writes the picture on a worker: `told` gets the notice on this run loop
// once it is done, unless `guard` has expired by then (at once when nothing was fetched).
void saveFetchedPicture(
    const std::shared_ptr<platform::Image>& picture, std::weak_ptr<const void> guard, std::function<void(const std::string&)> told);
std::string copyFetchedPicture(const std::shared_ptr<platform::Image>& picture, const std::string& address);

}
