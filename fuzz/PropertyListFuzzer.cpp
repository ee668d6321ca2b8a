// XML property lists from anywhere (bundle lists, user defaults). What reads must write,
// read back and write again to the same text. (The text, not the values, is compared: a
// real "nan" reads back as NaN, which equals nothing, itself included.)

#include "FuzzInput.h"

#include "platform/foundation/PropertyList.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::Value root;
    auto result = platform::PropertyList::parse(text, root);
    if (!result.ok()) {
        if (result.description.empty())
            std::abort();
        return 0;
    }
    auto written = platform::PropertyList::serialize(root);
    if (!written.ok())
        return 0; // a value the format cannot carry back (text with control characters)
    platform::Value again;
    if (!platform::PropertyList::parse(*written, again).ok())
        std::abort();
    auto rewritten = platform::PropertyList::serialize(again);
    if (!rewritten.ok() || *rewritten != *written)
        std::abort();
    return 0;
}
