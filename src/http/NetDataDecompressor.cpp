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

// The file path's read size, and the window zlib inflates pieces into.
constexpr std::size_t kDecompressChunkSize = 262144;
// zlib counts its output room in 32 bits.
constexpr std::uint64_t kLargestStep = 1u << 30;

Error decompressionError(const std::string& description, const Error* underlying = nullptr)
{
    return NetHTTPRequest::errorWithCode(NetCompressionError, description, underlying);
}

// How large a whole gzip body will be once inflated, from the size its trailer states,
// so that the result is made once at its size. The trailer comes from outside: the guess
// is held to 64 times the body (far more than text or markup expands; a body that expands
// further just grows as it inflates) and to the output bound, and a wrong one only costs
// the reallocation it was meant to spare.
std::size_t expectedSize(const Data& data, std::uint64_t maximumOutput)
{
    if (data.size() < 18 || data[0] != 0x1f || data[1] != 0x8b)
        return 0;
    const std::uint8_t* trailer = data.data() + data.size() - 4;
    std::uint64_t stated
        = std::uint64_t(trailer[0]) | std::uint64_t(trailer[1]) << 8 | std::uint64_t(trailer[2]) << 16 | std::uint64_t(trailer[3]) << 24;
    constexpr std::uint64_t kMostExpected = 64;
    constexpr std::uint64_t kLargestGuess = 1ull << 30;
    return std::size_t(std::min({ stated, std::uint64_t(data.size()) * kMostExpected, maximumOutput, kLargestGuess }));
}

}

struct NetDataDecompressor::Stream {
    z_stream z {};
};

NetDataDecompressor::NetDataDecompressor(std::uint64_t maximumOutput) : m_stream(std::make_unique<Stream>()), m_maximumOutput(maximumOutput)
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
    Data output;
    if (!inflateInto(bytes, length, output, error))
        return std::nullopt;
    return output;
}

bool NetDataDecompressor::inflateInto(const std::uint8_t* bytes, std::size_t length, Data& output, Error* error)
{
    // Room made in the output beforehand (a whole body sized by its trailer) is inflated
    // into straight. Otherwise zlib writes into the window, and what it made is appended:
    // one copy at the size the piece inflated to, where growing the output in steps would
    // clear and copy more than that. Room made and left unused is cut off at the end.
    const std::size_t before = output.size();
    std::size_t filled = before;
    const std::uint64_t allowed = m_maximumOutput - std::min(m_maximumOutput, m_produced);
    z_stream& z = m_stream->z;
    z.next_in = const_cast<Bytef*>(bytes);
    z.avail_in = static_cast<uInt>(length);
    bool ok = true;
    // Until the input is used up and the output came back with room to spare: a full
    // output may leave more waiting inside zlib.
    do {
        if (filled == output.size() && output.capacity() > filled)
            output.resize(output.capacity());
        const bool intoOutput = filled < output.size();
        if (!intoOutput && !m_window)
            m_window = std::make_unique_for_overwrite<std::uint8_t[]>(kDecompressChunkSize);
        std::uint8_t* target = intoOutput ? output.data() + filled : m_window.get();
        const std::size_t space = intoOutput ? output.size() - filled : kDecompressChunkSize;
        // One byte past the bound is room enough to see it passed.
        const std::uint64_t left = allowed - std::min<std::uint64_t>(allowed, filled - before);
        const std::uint64_t budget = left == kUnlimited ? left : left + 1;
        const std::size_t room = std::size_t(std::min<std::uint64_t>({ space, budget, kLargestStep }));
        z.next_out = target;
        z.avail_out = static_cast<uInt>(room);
        int status = inflate(&z, Z_NO_FLUSH);
        const std::size_t made = room - z.avail_out;
        if (!intoOutput)
            output.insert(output.end(), target, target + made);
        filled += made;
        if (filled - before > allowed) {
            if (error)
                *error = decompressionError(format("Decompression of data failed: the data inflates to more than %llu bytes",
                    static_cast<unsigned long long>(m_maximumOutput)));
            ok = false;
            break;
        }
        if (status == Z_STREAM_END) {
            m_reachedEnd = true;
            break; // What follows the end of the compressed stream is ignored.
        }
        if (status == Z_BUF_ERROR && made == 0)
            break; // No progress possible with this input.
        if (status != Z_OK && status != Z_BUF_ERROR) {
            if (error)
                *error = inflateErrorWithCode(status);
            ok = false;
            break;
        }
    } while (z.avail_in > 0 || z.avail_out == 0);
    output.resize(filled);
    if (ok)
        m_produced += filled - before;
    return ok;
}

std::optional<Data> NetDataDecompressor::uncompressData_error(const Data& data, Error* error, std::uint64_t maximumOutput)
{
    auto decompressor = NetDataDecompressor::decompressor(maximumOutput);
    std::optional<Data> result;
    if (!data.empty()) {
        if (auto failed = decompressor->setupStream()) {
            if (error)
                *error = *failed;
            return std::nullopt;
        }
        result.emplace();
        result->reserve(expectedSize(data, maximumOutput));
        if (!decompressor->inflateInto(data.data(), data.size(), *result, error))
            result.reset();
    }
    if (result && !decompressor->reachedEnd()) {
        // A cut stream is no success: its end and check sum are missing.
        if (error)
            *error = inflateErrorWithCode(Z_BUF_ERROR);
        result.reset();
    }
    (void)decompressor->closeStream();
    return result;
}

bool NetDataDecompressor::uncompressDataFromFile_toFile_error(
    const std::string& sourcePath, const std::string& destinationPath, Error* error, std::uint64_t maximumOutput)
{
    auto fail = [&](Error failure) {
        if (error)
            *error = std::move(failure);
        return false;
    };
    std::FILE* destination = std::fopen(destinationPath.c_str(), "wb");
    if (!destination)
        return fail(
            decompressionError(format("Decompression of %@ failed because we were to create a file at %@", sourcePath, destinationPath)));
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
        return abandon(decompressionError(
            format("Decompression of %@ failed because we were unable to read from the source data file", sourcePath), &underlying));
    }
    std::vector<std::uint8_t> buffer(kDecompressChunkSize);
    while (decompressor->streamReady()) {
        std::size_t got = std::fread(buffer.data(), 1, buffer.size(), source);
        if (got == 0 && std::ferror(source)) {
            auto underlying = Error::fromErrno("read " + sourcePath, errno);
            return abandon(decompressionError(
                format("Decompression of %@ failed because we were unable to read from the source data file", sourcePath), &underlying));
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
                return fail(decompressionError(
                    format("Decompression of %@ failed because we were unable to write to the destination data file at %@", sourcePath,
                        destinationPath)));
            return true;
        }
        Error failure;
        auto output = decompressor->uncompressBytes_length_error(buffer.data(), got, &failure);
        if (!output)
            return abandon(failure);
        if (!output->empty() && std::fwrite(output->data(), 1, output->size(), destination) != output->size()) {
            auto underlying = Error::fromErrno("write " + destinationPath, errno);
            return abandon(
                decompressionError(format("Decompression of %@ failed because we were unable to write to the destination data file at %@",
                                       sourcePath, destinationPath),
                    &underlying));
        }
    }
    return abandon(decompressionError(format("Decompression of %@ failed", sourcePath)));
}
