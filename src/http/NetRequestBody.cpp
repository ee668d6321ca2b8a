/*
 * Holds a request body while it is built: bytes in memory, or, when streaming from disk, a file
 * opened for writing on the first append. finish() closes that file, compresses the file or the
 * bytes when compression is on, and returns the length to send. fileToSend() and bytesToSend()
 * then choose between the compressed copy and the original.
 */
#include "http/NetRequestBody.h"

#include "http/NetDataCompressor.h"
#include "http/NetHTTPRequest.h"
#include "http/NetHTTPRequestInternal.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"

#include <vector>

using namespace platform;

namespace {

// Files are copied into the body 256 KiB at a time.
constexpr std::size_t kBodyFileChunkSize = 262144;

Error bodyFileError(const std::string& description)
{
    return NetHTTPRequest::errorWithCode(NetFileManagementError, description);
}

}

NetRequestBody::~NetRequestBody()
{
    // A body destroyed mid-write still closes its file.
    if (m_writeStream)
        std::fclose(m_writeStream);
}

void NetRequestBody::setBytes(Data body)
{
    m_bytes = std::move(body);
    m_hasBytes = true;
}

void NetRequestBody::prepareForAppending()
{
    if (m_streamsFromDisk) {
        // With no path set, the body writes to a fresh temporary file it marks as its own. Opening
        // with "wb" empties any file already at the path. A failed open leaves m_writeStream null,
        // and writeToFile then reports the error.
        if (!m_filePath) {
            m_filePath = nethttp::temporaryFilePath();
            m_madeTemporaryFile = true;
        }
        if (!m_writeStream)
            m_writeStream = std::fopen(m_filePath->c_str(), "wb");
    } else if (!m_hasBytes) {
        m_bytes.clear();
        m_hasBytes = true;
    }
}

std::optional<Error> NetRequestBody::writeToFile(const Data& data)
{
    if (!m_writeStream || std::fwrite(data.data(), 1, data.size(), m_writeStream) != data.size())
        return bodyFileError(format("Failed to write file at path '%@'", m_filePath.value_or("")));
    return std::nullopt;
}

std::optional<Error> NetRequestBody::append(const Data& data)
{
    prepareForAppending();
    // Empty data still prepares the body, so a streamed body gets its file even when nothing is
    // written.
    if (data.empty())
        return std::nullopt;
    if (m_streamsFromDisk)
        return writeToFile(data);
    m_bytes.insert(m_bytes.end(), data.begin(), data.end());
    return std::nullopt;
}

std::optional<Error> NetRequestBody::appendFromFile(const std::string& path)
{
    prepareForAppending();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // An unreadable file is not an error: nothing is appended.
    if (!file)
        return std::nullopt;
    std::vector<std::uint8_t> buffer(kBodyFileChunkSize);
    std::optional<Error> failure;
    // Stops at end of file or at the first write error, which is returned after the file is
    // closed.
    while (!failure) {
        std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
        if (got == 0)
            break;
        failure = append(Data(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got)));
    }
    std::fclose(file);
    return failure;
}

Result<std::uint64_t> NetRequestBody::finish()
{
    if (m_filePath) {
        // The write stream is closed before the file is measured or compressed.
        if (m_writeStream) {
            std::fclose(m_writeStream);
            m_writeStream = nullptr;
        }
        std::string sent = *m_filePath;
        if (m_compresses) {
            // Compression runs once; a later finish reuses the compressed file already made.
            if (!m_compressedFilePath) {
                m_compressedFilePath = nethttp::temporaryFilePath();
                Error failure;
                if (!NetDataCompressor::compressDataFromFile_toFile_error(*m_filePath, *m_compressedFilePath, &failure))
                    return failure;
            }
            sent = *m_compressedFilePath;
        }
        auto size = FileManager::fileSize(sent);
        if (!size.ok())
            return bodyFileError(format("Failed to get attributes for file at path '%@'", sent));
        return size.value();
    }
    // In-memory bytes are compressed again on each finish. An empty body is sent as is, with
    // length 0.
    if (m_compresses && !m_bytes.empty()) {
        Error failure;
        auto compressed = NetDataCompressor::compressData_error(m_bytes, &failure);
        if (!compressed)
            return failure;
        m_compressedBytes = std::move(compressed);
        return m_compressedBytes->size();
    }
    return m_bytes.size();
}

std::optional<std::string> NetRequestBody::fileToSend() const
{
    // A file is sent only for a streamed body whose file exists.
    if (!m_streamsFromDisk || !m_filePath || !FileManager::fileExists(*m_filePath))
        return std::nullopt;
    if (m_compressedFilePath && FileManager::fileExists(*m_compressedFilePath))
        return m_compressedFilePath;
    return m_filePath;
}

const Data* NetRequestBody::bytesToSend() const
{
    if (m_bytes.empty())
        return nullptr;
    if (m_compresses && m_compressedBytes)
        return &*m_compressedBytes;
    return &m_bytes;
}

void NetRequestBody::dropForRedirect()
{
    // The file path is kept, but streaming is turned off, so fileToSend returns nothing
    // afterwards.
    m_bytes.clear();
    m_compressedBytes.reset();
    m_streamsFromDisk = false;
}

Result<void> NetRequestBody::removeFile()
{
    if (!m_filePath)
        return Ok {};
    auto removed = NetHTTPRequest::removeFileAtPath(*m_filePath);
    // The path is forgotten even when removal fails; the failure is still returned.
    m_filePath.reset();
    return removed;
}

Result<void> NetRequestBody::removeCompressedFile()
{
    if (!m_compressedFilePath)
        return Ok {};
    auto removed = NetHTTPRequest::removeFileAtPath(*m_compressedFilePath);
    m_compressedFilePath.reset();
    return removed;
}

void NetRequestBody::copySettingsInto(NetRequestBody& target) const
{
    // Copies the bytes, the streaming flag and the path, but not compression, the compressed copy
    // or the temporary-file flag.
    target.m_bytes = m_bytes;
    target.m_hasBytes = m_hasBytes;
    target.m_streamsFromDisk = m_streamsFromDisk;
    target.m_filePath = m_filePath;
}
