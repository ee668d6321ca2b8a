// The lenient JSON reader on bytes from anywhere. The first byte picks how the rest is
// given: as it stands (the reader finds UTF-8, UTF-16 or UTF-32 itself), or as UTF-8 text
// re-encoded as UTF-16 with a byte-order mark, which must read to the same value.
// Whatever reads must come back unchanged through the writer, and every refusal must say
// why.

#include "FuzzInput.h"

#include "platform/foundation/Encoding.h"
#include "utilities/LJSONDataSerializer.h"
#include "utilities/LJSONDeserializer.h"

#include <cstdlib>

using platform::Data;
using platform::Error;

namespace {

std::optional<platform::Value> read(const Data& data)
{
    Error error;
    auto value = LJSONDeserializer::deserializer()->deserialize_error(data, &error);
    if (!value && error.domain().empty())
        std::abort(); // refused without saying why
    return value;
}

void checkRoundTrip(const platform::Value& value)
{
    auto written = LJSONDataSerializer::serializer()->serializeObject_error(value, nullptr);
    if (!written)
        return; // a number the writer cannot give (not finite)
    auto again = read(*written);
    if (!again || !(*again == value))
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    std::uint8_t mode = input.byte();
    std::string_view text = input.rest();
    Data bytes(text.begin(), text.end());

    auto value = read(bytes);
    if (value)
        checkRoundTrip(*value);
    LJSONDeserializer::deserializer()->deserializeAsDictionary_error(bytes, nullptr);
    LJSONDeserializer::deserializer()->deserializeAsArray_error(bytes, nullptr);

    if (mode & 1) {
        auto encoding = (mode & 2) ? platform::StringEncoding::UTF16BigEndian : platform::StringEncoding::UTF16LittleEndian;
        auto wide = platform::encoding::encode(text, encoding);
        // Only text without NUL and without a mark of its own reads the same both ways.
        if (!wide.ok() || text.find('\0') != std::string_view::npos || text.starts_with("\xEF\xBB\xBF"))
            return 0;
        Data marked = (mode & 2) ? Data { 0xFE, 0xFF } : Data { 0xFF, 0xFE };
        marked.insert(marked.end(), wide->begin(), wide->end());
        auto wideValue = read(marked);
        if (wideValue.has_value() != value.has_value() || (value && !(*wideValue == *value)))
            std::abort();
    }
    return 0;
}
