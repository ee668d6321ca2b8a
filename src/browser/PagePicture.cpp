#include "browser/PagePicture.h"

#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"

namespace browser {

namespace {

constexpr std::size_t kMaxPictureBytes = 16 * 1024 * 1024;
constexpr double kPictureTimeout = 20.0;

}

std::shared_ptr<platform::Image> fetchPagePicture(const std::string& address)
{
    using namespace platform;
    auto url = net::URL::parse(address);
    if (!url || (url->scheme() != "http" && url->scheme() != "https"))
        return nullptr;
    net::URLRequest request(*url);
    request.setTimeoutInterval(kPictureTimeout);
    request.setMaximumBodyLength(kMaxPictureBytes);
    auto result = net::URLConnection::sendSynchronousRequest(request);
    if (result.error || result.data.size() > kMaxPictureBytes)
        return nullptr;
    auto image = Image::decode(result.data);
    return image.ok() ? image.value() : nullptr;
}

}
