#pragma once

// NetRequestBody: what a request sends, collected in memory or in a file (streamed from
// disk), finished once before sending (the file closed, the body compressed when asked)
// and then read out by the request's body stream. It owns the temporary files it made.

#include "platform/foundation/Error.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

class NetRequestBody {
public:
    NetRequestBody() = default;
    ~NetRequestBody();
    NetRequestBody(const NetRequestBody&) = delete;
    NetRequestBody& operator=(const NetRequestBody&) = delete;

    const platform::Data& bytes() const { return m_bytes; }
    void setBytes(platform::Data body);
    bool streamsFromDisk() const { return m_streamsFromDisk; }
    void setStreamsFromDisk(bool stream) { m_streamsFromDisk = stream; }
    const std::optional<std::string>& filePath() const { return m_filePath; }
    void setFilePath(std::optional<std::string> path) { m_filePath = std::move(path); }
    bool compresses() const { return m_compresses; }
    void setCompresses(bool compress) { m_compresses = compress; }
    // Whether anything was put in the body (bytes in memory or a file).
    bool hasContent() const { return !m_bytes.empty() || m_filePath.has_value(); }
    // Whether the body's file is one this body made (and removes once sent).
    bool madeTemporaryFile() const { return m_madeTemporaryFile; }
    void forgetTemporaryFile() { m_madeTemporaryFile = false; }

    // Appends to the body: to its file when it streams from disk (an error when the file
    // cannot be written), else to memory. A file that cannot be read adds nothing.
    std::optional<platform::Error> append(const platform::Data& data);
    std::optional<platform::Error> appendFromFile(const std::string& path);

    // Closes the body's file and compresses the body when asked: the number of bytes that
    // will be sent, or why the body cannot be.
    platform::Result<std::uint64_t> finish();

    // What the stream sends: the file (its compressed copy when there is one), or the
    // bytes in memory (compressed when asked). Neither for an empty body.
    std::optional<std::string> fileToSend() const;
    const platform::Data* bytesToSend() const;

    // A redirect that turns the request into a GET sends no body.
    void dropForRedirect();

    // Removes the body's file or its compressed copy; the path is forgotten either way.
    platform::Result<void> removeFile();
    platform::Result<void> removeCompressedFile();

    // What a copy of the request (a retry, a redirect) starts from: the body as the caller
    // gave it, never the temporary files of this one's sending.
    void copySettingsInto(NetRequestBody& target) const;

private:
    void prepareForAppending();
    std::optional<platform::Error> writeToFile(const platform::Data& data);

    platform::Data m_bytes;
    bool m_hasBytes { false };
    std::optional<platform::Data> m_compressedBytes;
    bool m_streamsFromDisk { false };
    bool m_compresses { false };
    std::optional<std::string> m_filePath;
    std::optional<std::string> m_compressedFilePath;
    bool m_madeTemporaryFile { false };
    std::FILE* m_writeStream { nullptr };
};
