#include "browser/PagePicture.h"

#include "browser/BodyDownload.h"

#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/services/Pasteboard.h"

namespace browser {

namespace {

constexpr std::size_t kMaxPictureBytes = 16 * 1024 * 1024;
constexpr double kPictureTimeout = 20.0;

}

std::shared_ptr<BodyDownload> fetchPagePicture(const std::string& address, PictureArrived arrived)
{
    using namespace platform;
    auto url = net::URL::parse(address);
    std::shared_ptr<BodyDownload> fetch;
    if (url && (url->scheme() == "http" || url->scheme() == "https")) {
        net::URLRequest request(*url);
        request.setTimeoutInterval(kPictureTimeout);
        fetch = BodyDownload::start(request, kMaxPictureBytes, [arrived](std::optional<Data> body) {
            std::shared_ptr<Image> picture;
            if (body) {
                if (auto image = Image::decode(*body); image.ok())
                    picture = image.value();
            }
            arrived(std::move(picture));
        });
    }
    if (!fetch)
        arrived(nullptr);
    return fetch;
}

void copyPagePicture(const std::shared_ptr<platform::Image>& picture, const std::string& address)
{
    using namespace platform;
    PasteboardItem item { { kPasteboardTypeUTF8PlainText, address } };
    if (picture)
        item.emplace(kPasteboardTypePNG, std::shared_ptr<const Image>(picture));
    Pasteboard::general().setItems({ std::move(item) });
}

}
