// The cloud store's strict JSON parser on answers from anywhere. The first byte picks how
// the rest is given: as UTF-8 text, or as UTF-16 bytes decoded to text first, as an answer
// in that encoding would be. What parses must write and parse again, and every refusal
// must leave an error in the trace.

#include "FuzzInput.h"

#include "cloudstore/CSJsonParser.h"
#include "cloudstore/CSJsonWriter.h"
#include "platform/foundation/Encoding.h"

#include <cstdlib>

namespace {

// What the writer writes must parse; once written and read, a value writes the same text
// again (the first pass may normalise: "-0" reads as the integer 0).
void checkRoundTrip(const platform::Value& value)
{
    CSJsonWriter writer;
    auto written = writer.stringWithFragment(value);
    if (!written)
        return;
    CSJsonParser parser;
    auto again = parser.fragmentWithString(*written);
    if (!again)
        std::abort();
    auto rewritten = writer.stringWithFragment(*again);
    auto third = rewritten ? parser.fragmentWithString(*rewritten) : std::nullopt;
    if (!third || writer.stringWithFragment(*third) != rewritten)
        std::abort();
}

void read(std::string_view text)
{
    CSJsonParser parser;
    auto value = parser.fragmentWithString(text);
    if (!value && parser.errorTrace().empty())
        std::abort();
    if (value)
        checkRoundTrip(*value);
    if (!parser.objectWithString(text) && parser.errorTrace().empty())
        std::abort();
    parser.setMaxDepth(0);
    parser.fragmentWithString(text.substr(0, 1024)); // no nesting limit: keep the stack shallow
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    std::uint8_t mode = input.byte();
    std::string_view bytes = input.rest();
    if (mode & 1) {
        auto encoding = (mode & 2) ? platform::StringEncoding::UTF16BigEndian : platform::StringEncoding::UTF16LittleEndian;
        auto text = platform::encoding::decode(bytes, encoding);
        if (text.ok())
            read(*text);
        return 0;
    }
    read(bytes);
    return 0;
}
