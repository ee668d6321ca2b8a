// Avatar model files from anywhere: the blob table and the project record. A record that
// reads must write back to bytes that read to the same record.

#include "FuzzInput.h"

#include "speech/avatar/AvatarModelFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::Data bytes(data, data + size);

    auto parse = avatar::parseProjectRecord(bytes);
    if (parse.ok) {
        platform::Data written = avatar::serializeProjectRecord(parse.record);
        auto again = avatar::parseProjectRecord(written);
        if (!again.ok || avatar::serializeProjectRecord(again.record) != written)
            std::abort();
    } else if (parse.description.empty() || parse.offset > size) {
        std::abort();
    }

    // The same bytes as a whole file: blobs at a few offsets, the first four bytes naming one.
    std::uint32_t named
        = size >= 4 ? std::uint32_t(data[0]) << 24 | std::uint32_t(data[1]) << 16 | std::uint32_t(data[2]) << 8 | data[3] : 0;
    for (std::uint32_t offset : { 0u, 4u, named % (std::uint32_t(size) + 8), avatar::kProjectRecordOffset }) {
        auto blob = avatar::blobAt(bytes, offset);
        if (blob.ok() && blob->size() + 4 > size)
            std::abort();
    }
    return 0;
}
