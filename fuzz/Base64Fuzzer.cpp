// Base64: decoding text from anywhere (the data elements of property lists), and encoding
// any bytes with the request signers' wrapped form, which must decode to the same bytes.

#include "FuzzInput.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/PropertyList.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::optional<platform::Data> decode(std::string_view base64)
{
    std::string document = "<plist version=\"1.0\"><data>";
    document += base64;
    document += "</data></plist>";
    platform::Value root;
    if (!platform::PropertyList::parse(document, root).ok() || !root.isData())
        return std::nullopt;
    return root.asData();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // Kept out of the markup so that only the data element's text varies.
    if (text.find_first_of("<&") == std::string_view::npos)
        decode(text);

    std::vector<char> encoded(size * 2 + 8);
    std::size_t encodedSize = encoded.size();
    if (!base64EncodeWrapped(data, size, encoded.data(), encodedSize))
        std::abort();
    auto decoded = decode(std::string_view(encoded.data(), encodedSize));
    if (!decoded || !std::equal(decoded->begin(), decoded->end(), data, data + size) || decoded->size() != size)
        std::abort();

    // Too little room is refused, never overrun.
    if (encodedSize > 0) {
        std::vector<char> small(encodedSize - 1);
        std::size_t smallSize = small.size();
        if (base64EncodeWrapped(data, size, small.data(), smallSize))
            std::abort();
    }
    return 0;
}
