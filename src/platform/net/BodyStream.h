#pragma once

// BodyStream: where a request body comes from when it is not held in memory. The engine
// pulls bytes from it as the connection can take them. A read of 0 bytes ends the body.

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform::net {

class BodyStream {
public:
    virtual ~BodyStream() = default;
    // Up to `capacity` bytes into `buffer`; 0 at the end.
    virtual Result<std::size_t> read(std::uint8_t* buffer, std::size_t capacity) = 0;
    // The whole length when known in advance.
    virtual std::optional<std::uint64_t> length() const { return std::nullopt; }

    static std::unique_ptr<BodyStream> fromData(Data data);
    // Opens the file now; fails when it cannot be read.
    static Result<std::unique_ptr<BodyStream>> fromFile(const std::string& path);
};

}
