// URLs from anywhere: parsing, resolution of a reference against a base, and the
// accessors. An absolute string must parse again to itself; a resolved URL must be one.

#include "FuzzInput.h"

#include "platform/net/URL.h"

#include <cstdlib>

using platform::net::URL;

namespace {

void touch(const URL& url)
{
    if (!URL::parse(url.absoluteString()) || URL::parse(url.absoluteString())->absoluteString() != url.absoluteString())
        std::abort();
    url.resourceSpecifier();
    url.user();
    url.password();
    url.path();
    url.pathAndQuery();
    url.lastPathComponent();
    url.pathExtension();
    url.withoutFragment();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    std::string_view reference = input.part();
    std::string_view base = input.part();

    auto absolute = URL::parse(reference);
    if (absolute)
        touch(*absolute);
    if (auto baseURL = URL::parse(base)) {
        touch(*baseURL);
        if (auto resolved = URL::parse(reference, *baseURL))
            touch(*resolved);
    }
    URL::fileURL(reference);
    return 0;
}
