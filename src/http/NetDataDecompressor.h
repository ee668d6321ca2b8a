#pragma once

// NetDataDecompressor: inflates gzip or zlib response bodies with zlib, as one block,
// chunk by chunk while a response streams in, or from one file to another. Output is
// bounded: past `maximumOutput` bytes inflating fails with code 11, so a small
// compressed body cannot expand without limit.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

class NetDataDecompressor {
public:
    static constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

    static std::unique_ptr<NetDataDecompressor> decompressor(std::uint64_t maximumOutput = kUnlimited);
    ~NetDataDecompressor();
    NetDataDecompressor(const NetDataDecompressor&) = delete;
    NetDataDecompressor& operator=(const NetDataDecompressor&) = delete;

    std::optional<platform::Error> setupStream();
    std::optional<platform::Error> closeStream();
    bool streamReady() const { return m_streamReady; }
    // Whether the compressed stream's end has been read (a truncated body never gets
    // there).
    bool reachedEnd() const { return m_reachedEnd; }

    // The bytes inflated from this chunk; nothing for empty input, nothing with `error`
    // set when the data is not a valid stream or the output bound is passed.
    std::optional<platform::Data> uncompressBytes_length_error(const std::uint8_t* bytes, std::size_t length, platform::Error* error);

    static std::optional<platform::Data> uncompressData_error(
        const platform::Data& data, platform::Error* error, std::uint64_t maximumOutput = kUnlimited);
    static bool uncompressDataFromFile_toFile_error(const std::string& sourcePath, const std::string& destinationPath,
        platform::Error* error, std::uint64_t maximumOutput = kUnlimited);
    static platform::Error inflateErrorWithCode(int code);

private:
    explicit NetDataDecompressor(std::uint64_t maximumOutput);
    // Appends what `bytes` inflate to to `output`; false (with `error`) as above.
    bool inflateInto(const std::uint8_t* bytes, std::size_t length, platform::Data& output, platform::Error* error);

    struct Stream;
    std::unique_ptr<Stream> m_stream;
    // Where pieces are inflated before they are appended, made at the first piece.
    std::unique_ptr<std::uint8_t[]> m_window;
    bool m_streamReady { false };
    std::uint64_t m_maximumOutput;
    std::uint64_t m_produced { 0 };
    bool m_reachedEnd { false };
};
