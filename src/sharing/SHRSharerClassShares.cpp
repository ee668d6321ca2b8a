/*
 * Builds a share item of a given kind, hands it to a sharer looked up by id and starts that share,
 * returning the sharer, or null when no sharer has that id. A separate check reports whether a
 * named service is authorised.
 */
#include "sharing/SHRItem.h"
#include "sharing/SHRSharer.h"

// The class conveniences: each makes its own sharer, gives it a fresh item and starts the
// share. Unlike shareItem they are not a choice from a menu, so the favourites stay.

namespace {

// This is the common path of every share helper. It looks the sharer up, assigns the item before
// share() is called, and returns the running sharer. An unknown id returns nullptr and the item
// goes unused.
std::shared_ptr<SHRSharer> startClassShare(const std::string& sharerId, std::shared_ptr<SHRItem> item)
{
    auto sharer = SHRSharer::sharerNamed(sharerId);
    if (!sharer)
        return nullptr;
    sharer->item = std::move(item);
    sharer->share();
    return sharer;
}

}

std::shared_ptr<SHRSharer> SHRSharer::shareURL(const std::string& sharerId, const platform::net::URL& url)
{
    // This is shareURL_title with no title.
    return shareURL_title(sharerId, url, std::nullopt);
}

std::shared_ptr<SHRSharer> SHRSharer::shareURL_title(
    const std::string& sharerId, const platform::net::URL& url, std::optional<std::string> title)
{
    return startClassShare(sharerId, SHRItem::URL_title(url, std::move(title)));
}

std::shared_ptr<SHRSharer> SHRSharer::shareImage_title(
    const std::string& sharerId, std::shared_ptr<platform::Image> image, std::optional<std::string> title)
{
    return startClassShare(sharerId, SHRItem::image_title(std::move(image), std::move(title)));
}

std::shared_ptr<SHRSharer> SHRSharer::shareText(const std::string& sharerId, std::string text)
{
    return startClassShare(sharerId, SHRItem::text(std::move(text)));
}

std::shared_ptr<SHRSharer> SHRSharer::shareFile_filename_mimeType_title(
    const std::string& sharerId, platform::Data data, std::string filename, std::string mimeType, std::optional<std::string> title)
{
    return startClassShare(
        sharerId, SHRItem::file_filename_mimeType_title(std::move(data), std::move(filename), std::move(mimeType), std::move(title)));
}

// Returns false both for an unknown id and for a known sharer that is not authorised. A fresh
// sharer is looked up on each call.
bool SHRSharer::isServiceAuthorized(const std::string& sharerId)
{
    auto sharer = sharerNamed(sharerId);
    return sharer && sharer->isAuthorized();
}
