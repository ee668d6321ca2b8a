// Request bodies: collected in memory or in a file, finished once (compressed when
// asked, with its length), and read out through a NetInputStream.

#include "http/NetHTTPRequest.h"

#include "http/NetDataCompressor.h"
#include "http/NetHTTPRequestInternal.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"

#include <vector>

using namespace platform;

namespace {

constexpr std::size_t kFileChunkSize = 262144;

}

void NetHTTPRequest::setPostBody(Data body)
{
    m_postBody = std::move(body);
    m_hasPostBody = true;
}

void NetHTTPRequest::setPostBodyFilePath(std::optional<std::string> path)
{
    m_postBodyFilePath = std::move(path);
}

void NetHTTPRequest::setupPostBody()
{
    if (m_shouldStreamPostDataFromDisk) {
        if (!m_postBodyFilePath) {
            m_postBodyFilePath = nethttp::temporaryFilePath();
            m_didCreateTemporaryPostDataFile = true;
        }
        if (!m_postBodyWriteStream)
            m_postBodyWriteStream = std::fopen(m_postBodyFilePath->c_str(), "wb");
    } else if (!m_hasPostBody) {
        m_postBody.clear();
        m_hasPostBody = true;
    }
}

void NetHTTPRequest::appendPostData(const Data& data)
{
    setupPostBody();
    if (data.empty())
        return;
    if (m_shouldStreamPostDataFromDisk) {
        if (!m_postBodyWriteStream || std::fwrite(data.data(), 1, data.size(), m_postBodyWriteStream) != data.size())
            failWithError(
                errorWithCode(NetFileManagementError, format("Failed to write file at path '%@'", m_postBodyFilePath.value_or(""))));
        return;
    }
    m_postBody.insert(m_postBody.end(), data.begin(), data.end());
}

void NetHTTPRequest::appendPostDataFromFile(const std::string& path)
{
    setupPostBody();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return;
    std::vector<std::uint8_t> buffer(kFileChunkSize);
    for (;;) {
        std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
        if (got == 0)
            break;
        appendPostData(Data(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got)));
    }
    std::fclose(file);
}

void NetHTTPRequest::buildPostBody()
{
    if (m_haveBuiltPostBody)
        return;
    if (m_postBodyFilePath) {
        if (m_postBodyWriteStream) {
            std::fclose(m_postBodyWriteStream);
            m_postBodyWriteStream = nullptr;
        }
        std::string sent = *m_postBodyFilePath;
        if (m_shouldCompressRequestBody) {
            if (!m_compressedPostBodyFilePath) {
                m_compressedPostBodyFilePath = nethttp::temporaryFilePath();
                Error failure;
                if (!NetDataCompressor::compressDataFromFile_toFile_error(*m_postBodyFilePath, *m_compressedPostBodyFilePath, &failure)) {
                    failWithError(failure);
                    return;
                }
            }
            sent = *m_compressedPostBodyFilePath;
        }
        auto size = FileManager::fileSize(sent);
        if (!size.ok()) {
            failWithError(errorWithCode(NetFileManagementError, format("Failed to get attributes for file at path '%@'", sent)));
            return;
        }
        m_postLength = size.value();
    } else if (m_shouldCompressRequestBody && !m_postBody.empty()) {
        Error failure;
        auto compressed = NetDataCompressor::compressData_error(m_postBody, &failure);
        if (!compressed) {
            failWithError(failure);
            return;
        }
        m_compressedPostBody = std::move(compressed);
        m_postLength = m_compressedPostBody->size();
    } else {
        m_postLength = m_postBody.size();
    }
    if (m_postLength > 0) {
        if (m_requestMethod == "GET" || m_requestMethod == "DELETE" || m_requestMethod == "HEAD")
            setRequestMethod("POST");
        addRequestHeader_value("Content-Length", std::to_string(m_postLength));
    }
    m_haveBuiltPostBody = true;
}
