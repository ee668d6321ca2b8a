/*
 * Fetches the picture at a page address for the hold menus' image commands, then finishes those
 * commands with it. fetchPagePicture starts a bounded download, has the body decoded on a worker,
 * and hands the picture or nothing to the caller's callback. saveFetchedPicture and
 * copyFetchedPicture take that result and answer the notice to show; the copy goes through
 * copyPagePicture.
 */
#include "browser/PagePicture.h"

#include "browser/BodyDownload.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/services/Pasteboard.h"
#include "platform/services/PhotoLibrary.h"

namespace browser {

namespace {

// The byte bound handed to the download: 16 MiB.
constexpr std::size_t kMaxPictureBytes = 16 * 1024 * 1024;
constexpr double kPictureTimeout = 20.0;

}

std::shared_ptr<BodyDownload> fetchPagePicture(const std::string& address, PictureArrived arrived)
{
    using namespace platform;
    auto url = net::URL::parse(address);
    std::shared_ptr<BodyDownload> fetch;
    // A parse failure or any scheme but http and https leaves `fetch` empty, so the check below
    // reports no picture.
    if (url && (url->scheme() == "http" || url->scheme() == "https")) {
        net::URLRequest request(*url);
        request.setTimeoutInterval(kPictureTimeout);
        // The picture is decoded on a worker; it reaches `arrived` only while the caller
        // still holds the fetch, as a cancelled fetch's completion never runs either.
        auto held = std::make_shared<std::weak_ptr<BodyDownload>>();
        fetch = BodyDownload::start(request, kMaxPictureBytes, [arrived, held](std::optional<Data> body) {
            // A download that gave no body ends here with no picture, and nothing is decoded.
            if (!body) {
                arrived(nullptr);
                return;
            }
            Image::decodeElsewhere(std::move(*body), PictureUse::Page, *held, arrived);
        });
        *held = fetch;
    }
    // This also covers BodyDownload::start returning nothing, so every case without a fetch runs
    // `arrived` before the return.
    if (!fetch)
        arrived(nullptr);
    return fetch;
}

void saveFetchedPicture(
    const std::shared_ptr<platform::Image>& picture, std::weak_ptr<const void> guard, std::function<void(const std::string&)> told)
{
    using namespace platform;
    if (!picture) {
        told(kPictureNotDownloadedNotice);
        return;
    }
    log(format("Saving picture in Photo %fx%f", picture->size().width, picture->size().height));
    PhotoLibrary::saveImage(picture, [guard = std::move(guard), told = std::move(told)](std::optional<Error> error) {
        // Once the guard has expired, the result is dropped and `told` never runs.
        if (guard.expired())
            return;
        if (error)
            log("The picture could not be saved: " + error->localizedDescription());
        told(error ? kPictureNotSavedNotice : kPictureSavedNotice);
    });
}

std::string copyFetchedPicture(const std::shared_ptr<platform::Image>& picture, const std::string& address)
{
    copyPagePicture(picture, address);
    // The notice follows the picture: with none, only the address went to the pasteboard.
    return picture ? kPictureCopiedNotice : kPictureAddressCopiedNotice;
}

void copyPagePicture(const std::shared_ptr<platform::Image>& picture, const std::string& address)
{
    using namespace platform;
    PasteboardItem item { { kPasteboardTypeUTF8PlainText, address } };
    // Without a picture, the item holds the address text alone.
    if (picture)
        item.emplace(kPasteboardTypePNG, std::shared_ptr<const Image>(picture));
    Pasteboard::general().setItems({ std::move(item) });
}

}
