/*
 * Compresses data to gzip with one zlib deflate stream per object. The factory opens the stream;
 * compressBytes feeds one chunk and returns only what zlib emitted for it, growing its buffer as
 * needed, and ends the stream when told to finish. compressData_error does this once for a whole
 * block. The file path reads 256 KiB chunks, treats a short or empty read as the last one, writes
 * each output, then closes files and stream; any failure closes all three and reports a
 * compression error.
 */
#include "http/NetDataCompressor.h"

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
// The buffer grows by half the input, but never by less than this.
constexpr std::size_t kMinimumStep = 64;

// Wraps a message in the request error domain with the compression error code, chaining an
// optional underlying error.
Error compressionError(const std::string& description, const Error* underlying = nullptr)
{
    return NetHTTPRequest::errorWithCode(NetCompressionError, description, underlying);
}

}

// Keeps the zlib state out of the header.
struct NetDataCompressor::Stream {
    z_stream z {};
};

NetDataCompressor::NetDataCompressor() : m_stream(std::make_unique<Stream>())
{
}

// Frees the zlib state if still open; a failure there has nowhere to go.
NetDataCompressor::~NetDataCompressor()
{
    (void)closeStream();
}

// A setup failure is ignored here: compressBytes sets up again when the stream is not ready, and
// the file path stops when streamReady is false.
std::unique_ptr<NetDataCompressor> NetDataCompressor::compressor()
{
    std::unique_ptr<NetDataCompressor> made(new NetDataCompressor());
    (void)made->setupStream();
    return made;
}

Error NetDataCompressor::deflateErrorWithCode(int code)
{
    return compressionError(format("Compression of data failed with code %hi", code));
}

std::optional<Error> NetDataCompressor::setupStream()
{
    if (m_streamReady)
        return std::nullopt;
    m_stream->z = z_stream {};
    // Window bits 31 is zlib's 15-bit window plus 16, which writes a gzip header and trailer
    // instead of a zlib one.
    int status = deflateInit2(&m_stream->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    if (status != Z_OK)
        return deflateErrorWithCode(status);
    m_streamReady = true;
    return std::nullopt;
}

std::optional<Error> NetDataCompressor::closeStream()
{
    if (!m_streamReady)
        return std::nullopt;
    // The flag drops before deflateEnd, so a failing end is not attempted twice.
    m_streamReady = false;
    int status = deflateEnd(&m_stream->z);
    // A stream ended before its finish reports a data error; that is no failure here.
    if (status != Z_OK && status != Z_DATA_ERROR)
        return deflateErrorWithCode(status);
    return std::nullopt;
}

std::optional<Data> NetDataCompressor::compressBytes_length_error_shouldFinish(
    const std::uint8_t* bytes, std::size_t length, Error* error, bool finish)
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
    // Output grows in steps of half the input, at least 64 bytes: 1000 input bytes start with 500
    // and add 500 when full; 10 bytes start with 64.
    const std::size_t step = std::max(length / 2, kMinimumStep);
    Data output(step);
    std::size_t produced = 0;
    z_stream& z = m_stream->z;
    // zlib's input pointer is not const, but deflate only reads through it.
    z.next_in = const_cast<Bytef*>(bytes);
    z.avail_in = static_cast<uInt>(length);
    do {
        if (produced == output.size())
            output.resize(output.size() + step);
        z.next_out = output.data() + produced;
        z.avail_out = static_cast<uInt>(output.size() - produced);
        // Without finish deflate may keep input back, so a call can return empty data.
        int status = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
        produced = output.size() - z.avail_out;
        if (status == Z_STREAM_END)
            break;
        // Z_BUF_ERROR only means no progress was possible, not a failure.
        if (status != Z_OK && status != Z_BUF_ERROR) {
            if (error)
                *error = deflateErrorWithCode(status);
            return std::nullopt;
        }
    } while (z.avail_out == 0);
    output.resize(produced);
    return output;
}

// Feeds no input and asks for Z_FINISH until the stream ends, growing by 64 bytes, to flush what
// zlib held back and write the gzip trailer.
std::optional<Data> NetDataCompressor::finishStream(Error* error)
{
    Data output(kMinimumStep);
    std::size_t produced = 0;
    z_stream& z = m_stream->z;
    z.next_in = nullptr;
    z.avail_in = 0;
    for (;;) {
        if (produced == output.size())
            output.resize(output.size() + kMinimumStep);
        z.next_out = output.data() + produced;
        z.avail_out = static_cast<uInt>(output.size() - produced);
        int status = deflate(&z, Z_FINISH);
        produced = output.size() - z.avail_out;
        if (status == Z_STREAM_END)
            break;
        if (status != Z_OK && status != Z_BUF_ERROR) {
            if (error)
                *error = deflateErrorWithCode(status);
            return std::nullopt;
        }
    }
    output.resize(produced);
    return output;
}

// Empty data returns nothing with no error set.
std::optional<Data> NetDataCompressor::compressData_error(const Data& data, Error* error)
{
    auto compressor = NetDataCompressor::compressor();
    auto result = compressor->compressBytes_length_error_shouldFinish(data.data(), data.size(), error, true);
    (void)compressor->closeStream();
    return result;
}

bool NetDataCompressor::compressDataFromFile_toFile_error(const std::string& sourcePath, const std::string& destinationPath, Error* error)
{
    auto fail = [&](Error failure) {
        if (error)
            *error = std::move(failure);
        return false;
    };
    // The destination is created, or emptied, before the source is checked.
    std::FILE* destination = std::fopen(destinationPath.c_str(), "wb");
    if (!destination)
        return fail(
            compressionError(format("Compression of %@ failed because we were to create a file at %@", sourcePath, destinationPath)));
    if (!FileManager::fileExists(sourcePath)) {
        std::fclose(destination);
        return fail(compressionError(format("Compression of %@ failed the file does not exist", sourcePath)));
    }
    std::FILE* source = std::fopen(sourcePath.c_str(), "rb");
    auto compressor = NetDataCompressor::compressor();
    auto abandon = [&](Error failure) {
        (void)compressor->closeStream();
        if (source)
            std::fclose(source);
        std::fclose(destination);
        return fail(std::move(failure));
    };
    if (!source) {
        auto underlying = Error::fromErrno("open " + sourcePath, errno);
        return abandon(compressionError(
            format("Compression of %@ failed because we were unable to read from the source data file", sourcePath), &underlying));
    }
    std::vector<std::uint8_t> buffer(kFileChunkSize);
    bool finished = false;
    while (compressor->streamReady()) {
        std::size_t got = std::fread(buffer.data(), 1, buffer.size(), source);
        if (got == 0 && std::ferror(source)) {
            auto underlying = Error::fromErrno("read " + sourcePath, errno);
            return abandon(compressionError(
                format("Compression of %@ failed because we were unable to read from the source data file", sourcePath), &underlying));
        }
        std::optional<Data> output;
        Error failure;
        if (got == 0) {
            // The source ended on a whole chunk (or was empty): the gzip stream still
            // gets its end.
            if (!finished)
                output = compressor->finishStream(&failure);
            else
                output = Data {};
        } else {
            // A read shorter than the buffer marks the last chunk. For a 300000-byte file, 262144
            // bytes go in unfinished, then 37856 with finish. A file of exactly 262144 bytes, or
            // an empty one, ends on a zero read, handled by finishStream.
            finished = got < buffer.size();
            output = compressor->compressBytes_length_error_shouldFinish(buffer.data(), got, &failure, finished);
        }
        if (!output)
            return abandon(failure);
        if (!output->empty() && std::fwrite(output->data(), 1, output->size(), destination) != output->size()) {
            auto underlying = Error::fromErrno("write " + destinationPath, errno);
            return abandon(
                compressionError(format("Compression of %@ failed because we were unable to write to the destination data file at %@",
                                     sourcePath, destinationPath),
                    &underlying));
        }
        if (got == 0 || finished) {
            std::fclose(source);
            source = nullptr;
            // fclose flushes buffered writes, so its result decides whether everything reached the
            // destination.
            bool written = std::fclose(destination) == 0;
            auto closed = compressor->closeStream();
            if (closed)
                return fail(*closed);
            if (!written)
                return fail(
                    compressionError(format("Compression of %@ failed because we were unable to write to the destination data file at %@",
                        sourcePath, destinationPath)));
            return true;
        }
    }
    // Reached only when the stream was never ready, as when setup failed in the factory.
    return abandon(compressionError(format("Compression of %@ failed", sourcePath)));
}
