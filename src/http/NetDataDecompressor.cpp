#include "http/NetDataDecompressor.h"

#include "http/NetHTTPRequest.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

using namespace platform;

namespace {

constexpr std::size_t kFileChunkSize = 262144;
constexpr std::size_t kMinimumStep = 64;

Error decompressionError(const std::string& description, const Error* underlying = nullptr)
{
    return NetHTTPRequest::errorWithCode(NetCompressionError, description, underlying);
}

}

struct NetDataDecompressor::Stream {
    z_stream z {};
};

NetDataDecompressor::NetDataDecompressor(std::uint64_t maximumOutput)
    : m_stream(std::make_unique<Stream>())
    , m_maximumOutput(maximumOutput)
{
}

NetDataDecompressor::~NetDataDecompressor()
{
    (void)closeStream();
}

std::unique_ptr<NetDataDecompressor> NetDataDecompressor::decompressor(std::uint64_t maximumOutput)
{
    std::unique_ptr<NetDataDecompressor> made(new NetDataDecompressor(maximumOutput));
    (void)made->setupStream();
    return made;
}

Error NetDataDecompressor::inflateErrorWithCode(int code)
{
    return decompressionError(format("Decompression of data failed with code %hi", code));
}

std::optional<Error> NetDataDecompressor::setupStream()
{
    if (m_streamReady)
        return std::nullopt;
    m_stream->z = z_stream {};
    int status = inflateInit2(&m_stream->z, 47);
    if (status != Z_OK)
        return inflateErrorWithCode(status);
    m_streamReady = true;
    return std::nullopt;
}

std::optional<Error> NetDataDecompressor::closeStream()
{
    if (!m_streamReady)
        return std::nullopt;
    m_streamReady = false;
    int status = inflateEnd(&m_stream->z);
    if (status != Z_OK)
        return inflateErrorWithCode(status);
    return std::nullopt;
}

std::optional<Data> NetDataDecompressor::uncompressBytes_length_error(const std::uint8_t* bytes, std::size_t length, Error* error)
{
    if (length == 0)
        return std::nullopt;
    if (!m_streamReady) {
        if (auto failed = setupStream()) {
            if (error)
                *error = *failed;
            return std::nullopt;
        }
    }
    const std::size_t step = std::max(length / 2, kMinimumStep);
    Data output(length + step);
    std::size_t produced = 0;
    z_stream& z = m_stream->z;
    z.next_in = const_cast<Bytef*>(bytes);
    z.avail_in = static_cast<uInt>(length);
    while (z.avail_in > 0) {
        if (produced == output.size())
            output.resize(output.size() + step);
        z.next_out = output.data() + produced;
        z.avail_out = static_cast<uInt>(output.size() - produced);
        int status = inflate(&z, Z_NO_FLUSH);
        std::size_t before = produced;
        produced = output.size() - z.avail_out;
        if (m_produced + produced > m_maximumOutput) {
            if (error)
                *error = decompressionError(format("Decompression of data failed: the data inflates to more than %llu bytes",
                    static_cast<unsigned long long>(m_maximumOutput)));
            return std::nullopt;
        }
        if (status == Z_STREAM_END) {
            m_reachedEnd = true;
            break; // What follows the end of the compressed stream is ignored.
        }
        if (status == Z_BUF_ERROR && produced == before && z.avail_out > 0)
            break; // No progress possible with this input.
        if (status != Z_OK && status != Z_BUF_ERROR) {
            if (error)
                *error = inflateErrorWithCode(status);
            return std::nullopt;
        }
    }
    output.resize(produced);
    m_produced += produced;
    return output;
}

std::optional<Data> NetDataDecompressor::uncompressData_error(const Data& data, Error* error, std::uint64_t maximumOutput)
{
    auto decompressor = NetDataDecompressor::decompressor(maximumOutput);
    auto result = decompressor->uncompressBytes_length_error(data.data(), data.size(), error);
    if (result && !decompressor->reachedEnd()) {
        // A cut stream is no success: its end and check sum are missing.
        if (error)
            *error = inflateErrorWithCode(Z_BUF_ERROR);
        result.reset();
    }
    (void)decompressor->closeStream();
    return result;
}

bool NetDataDecompressor::uncompressDataFromFile_toFile_error(const std::string& sourcePath, const std::string& destinationPath,
    Error* error, std::uint64_t maximumOutput)
{
    auto fail = [&](Error failure) {
        if (error)
            *error = std::move(failure);
        return false;
    };
    std::FILE* destination = std::fopen(destinationPath.c_str(), "wb");
    if (!destination)
        return fail(decompressionError(format("Decompression of %@ failed because we were to create a file at %@", sourcePath, destinationPath)));
    if (!FileManager::fileExists(sourcePath)) {
        std::fclose(destination);
        return fail(decompressionError(format("Decompression of %@ failed the file does not exist", sourcePath)));
    }
    std::FILE* source = std::fopen(sourcePath.c_str(), "rb");
    auto decompressor = NetDataDecompressor::decompressor(maximumOutput);
    auto abandon = [&](Error failure) {
        (void)decompressor->closeStream();
        if (source)
            std::fclose(source);
        std::fclose(destination);
        return fail(std::move(failure));
    };
    if (!source) {
        auto underlying = Error::fromErrno("open " + sourcePath, errno);
        return abandon(decompressionError(format("Decompression of %@ failed because we were unable to read from the source data file", sourcePath), &underlying));
    }
    std::vector<std::uint8_t> buffer(kFileChunkSize);
    while (decompressor->streamReady()) {
        std::size_t got = std::fread(buffer.data(), 1, buffer.size(), source);
        if (got == 0 && std::ferror(source)) {
            auto underlying = Error::fromErrno("read " + sourcePath, errno);
            return abandon(decompressionError(format("Decompression of %@ failed because we were unable to read from the source data file", sourcePath), &underlying));
        }
        if (got == 0) {
            if (!decompressor->reachedEnd())
                return abandon(inflateErrorWithCode(Z_BUF_ERROR));
            std::fclose(source);
            source = nullptr;
            bool written = std::fclose(destination) == 0;
            auto closed = decompressor->closeStream();
            if (closed)
                return fail(*closed);
            if (!written)
                return fail(decompressionError(format("Decompression of %@ failed because we were unable to write to the destination data file at %@", sourcePath, destinationPath)));
            return true;
        }
        Error failure;
        auto output = decompressor->uncompressBytes_length_error(buffer.data(), got, &failure);
        if (!output)
            return abandon(failure);
        if (!output->empty() && std::fwrite(output->data(), 1, output->size(), destination) != output->size()) {
            auto underlying = Error::fromErrno("write " + destinationPath, errno);
            return abandon(decompressionError(format("Decompression of %@ failed because we were unable to write to the destination data file at %@", sourcePath, destinationPath), &underlying));
        }
    }
    return abandon(decompressionError(format("Decompression of %@ failed", sourcePath)));
}
