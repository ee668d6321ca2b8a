#pragma once

// NetDataCompressor: gzip compression of request bodies with zlib, as one block, chunk by
// chunk, or from one file to another. Each object holds one zlib stream; errors are in
// the request's error domain with code 11.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class NetDataCompressor {
public:
    static std::unique_ptr<NetDataCompressor> compressor();
    ~NetDataCompressor();
    NetDataCompressor(const NetDataCompressor&) = delete;
    NetDataCompressor& operator=(const NetDataCompressor&) = delete;

    // Initialises the stream once; nothing when it is ready already.
    std::optional<platform::Error> setupStream();
    std::optional<platform::Error> closeStream();
    bool streamReady() const { return m_streamReady; }

    // The compressed bytes this call produced; nothing (and no error) for empty input,
    // nothing with `error` set when zlib fails. `finish` ends the gzip stream.
    std::optional<platform::Data> compressBytes_length_error_shouldFinish(
        const std::uint8_t* bytes, std::size_t length, platform::Error* error, bool finish);

    static std::optional<platform::Data> compressData_error(const platform::Data& data, platform::Error* error);
    static bool compressDataFromFile_toFile_error(
        const std::string& sourcePath, const std::string& destinationPath, platform::Error* error);
    static platform::Error deflateErrorWithCode(int code);

private:
    NetDataCompressor();
    // Ends the gzip stream without further input.
    std::optional<platform::Data> finishStream(platform::Error* error);

    struct Stream;
    std::unique_ptr<Stream> m_stream;
    bool m_streamReady { false };
};
