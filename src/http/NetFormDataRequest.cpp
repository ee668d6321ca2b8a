/*
 * Builds POST bodies for HTML-style forms. Text values go into m_postData and files or in-memory
 * data into m_fileData, each list in the order the entries were added. buildPostBody writes them
 * once, as either application/x-www-form-urlencoded or multipart/form-data. Any file or data entry
 * forces multipart and streaming from disk. The "add" methods keep earlier entries with the same
 * key, while the "set" methods first remove them. Text is encoded with m_stringEncoding, whose
 * IANA name is announced in the Content-Type.
 */
#include "http/NetFormDataRequest.h"

#include "platform/foundation/PercentEscape.h"

#include "http/MultipartBoundary.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/PercentEscape.h"

using namespace platform;

namespace {

// A field or file name inside its quotes: a quote or a line break would end the quoted
// name or the header line early, so they are escaped the way browsers escape them in
// form bodies.
std::string quotedFormName(const std::string& name)
{
    std::string out;
    for (char c : name) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    // For example, the name a"b becomes "a%22b", quotes included.
    return "\"" + out + "\"";
}

}

NetFormDataRequest::NetFormDataRequest(std::optional<URL> url) : NetHTTPRequest(std::move(url))
{
}

std::shared_ptr<NetFormDataRequest> NetFormDataRequest::requestWithURL(std::optional<URL> url)
{
    return std::make_shared<NetFormDataRequest>(std::move(url));
}

std::shared_ptr<NetHTTPRequest> NetFormDataRequest::copy() const
{
    auto request = requestWithURL(url());
    // The copy takes the base settings plus both entry lists, the format, the encoding and the
    // method. A path entry still refers to the same file, which is read only when the body is
    // built.
    copySettingsInto(*request);
    request->m_postData = m_postData;
    request->m_fileData = m_fileData;
    request->m_postFormat = m_postFormat;
    request->m_stringEncoding = m_stringEncoding;
    request->setRequestMethod(requestMethod());
    return request;
}

void NetFormDataRequest::addPostValue_forKey(const Value& value, const std::string& key)
{
    // The value is turned into a string when added; an existing entry with the same key is kept.
    m_postData.push_back({ key, value.toString() });
}

void NetFormDataRequest::setPostValue_forKey(const Value& value, const std::string& key)
{
    // Only text entries with this key are removed; file entries under the same key stay.
    std::erase_if(m_postData, [&](const PostValue& entry) { return entry.key == key; });
    addPostValue_forKey(value, key);
}

void NetFormDataRequest::addFile_forKey(const std::string& path, const std::string& key)
{
    addFile_withFileName_andContentType_forKey(path, std::nullopt, std::nullopt, key);
}

void NetFormDataRequest::addFile_withFileName_andContentType_forKey(
    const std::string& path, std::optional<std::string> fileName, std::optional<std::string> contentType, const std::string& key)
{
    // A missing path or a folder fails the request with the build error.
    if (!FileManager::fileExists(path) || FileManager::isDirectory(path))
        failWithError(errorWithCode(NetInternalErrorWhileBuildingRequestType, format("No file exists at %@", path)));
    if (!fileName)
        fileName = path::lastPathComponent(path);
    if (!contentType)
        contentType = mimeTypeForFileAtPath(path).value_or("application/octet-stream");
    m_fileData.push_back({ key, path, *fileName, *contentType });
}

void NetFormDataRequest::setFile_forKey(const std::string& path, const std::string& key)
{
    setFile_withFileName_andContentType_forKey(path, std::nullopt, std::nullopt, key);
}

void NetFormDataRequest::setFile_withFileName_andContentType_forKey(
    const std::string& path, std::optional<std::string> fileName, std::optional<std::string> contentType, const std::string& key)
{
    std::erase_if(m_fileData, [&](const FileValue& entry) { return entry.key == key; });
    addFile_withFileName_andContentType_forKey(path, std::move(fileName), std::move(contentType), key);
}

void NetFormDataRequest::addData_forKey(const Data& data, const std::string& key)
{
    addData_withFileName_andContentType_forKey(data, "file", std::nullopt, key);
}

void NetFormDataRequest::addData_withFileName_andContentType_forKey(
    const Data& data, std::optional<std::string> fileName, std::optional<std::string> contentType, const std::string& key)
{
    // In-memory data defaults to the file name "file" and the type application/octet-stream.
    m_fileData.push_back({ key, data, fileName.value_or("file"), contentType.value_or("application/octet-stream") });
}

void NetFormDataRequest::setData_forKey(const Data& data, const std::string& key)
{
    setData_withFileName_andContentType_forKey(data, "file", std::nullopt, key);
}

void NetFormDataRequest::setData_withFileName_andContentType_forKey(
    const Data& data, std::optional<std::string> fileName, std::optional<std::string> contentType, const std::string& key)
{
    std::erase_if(m_fileData, [&](const FileValue& entry) { return entry.key == key; });
    addData_withFileName_andContentType_forKey(data, std::move(fileName), std::move(contentType), key);
}

void NetFormDataRequest::buildPostBody()
{
    // Once the body is built, later calls do nothing, so entries added afterwards are not sent.
    if (haveBuiltPostBody())
        return;
    // With no form entries, the base class builds whatever body it already has.
    if (m_postData.empty() && m_fileData.empty()) {
        NetHTTPRequest::buildPostBody();
        return;
    }
    if (!m_fileData.empty())
        setShouldStreamPostDataFromDisk(true);
    if (m_postFormat == URLEncodedPostFormat)
        buildURLEncodedPostBody();
    else
        buildMultipartFormDataPostBody();
    NetHTTPRequest::buildPostBody();
}

void NetFormDataRequest::appendPostString(const std::string& text)
{
    // The lossy encode keeps unrepresentable characters from failing the whole string; if encoding
    // still fails, nothing is appended.
    auto bytes = encoding::encode(text, m_stringEncoding, Lossy::Yes);
    if (bytes.ok())
        appendPostData(bytes.value());
}

std::string NetFormDataRequest::encodeURL(const std::string& text) const
{
    // Here the encode is not lossy, so a key or value that cannot be encoded becomes empty,
    // leaving "=value" or "key=".
    auto bytes = encoding::encode(text, m_stringEncoding);
    if (!bytes.ok())
        return {};
    // Form values keep only letters, digits and "-._": the legal characters the form
    // encoding gives a meaning to are escaped as well.
    const auto& encoded = bytes.value();
    return platform::escapeLegacy(std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()), "!#$&'()*+,/:;=?@~");
}

void NetFormDataRequest::buildURLEncodedPostBody()
{
    if (!m_fileData.empty()) {
        // Files cannot be URL-encoded, so their presence switches the request to multipart even
        // when URL encoding was asked for.
        m_postFormat = MultipartFormDataPostFormat;
        buildMultipartFormDataPostBody();
        return;
    }
    addRequestHeader_value("Content-Type", format("application/x-www-form-urlencoded; charset=%@", encoding::ianaName(m_stringEncoding)));
    for (std::size_t i = 0; i < m_postData.size(); ++i) {
        const auto& entry = m_postData[i];
        // For example, the entries a=1 and b=2 give "a=1&b=2": "&" comes between entries, never
        // after the last one.
        appendPostString(format("%@=%@%@", encodeURL(entry.key), encodeURL(entry.value), i + 1 < m_postData.size() ? "&" : ""));
    }
}

void NetFormDataRequest::buildMultipartFormDataPostBody()
{
    // A new boundary is made for each build. Each part is its headers, a blank line and its
    // content. Parts are separated by "\r\n--boundary\r\n", and the body ends with
    // "\r\n--boundary--\r\n".
    const std::string boundary = makeMultipartBoundary();
    const std::string separator = "\r\n--" + boundary + "\r\n";
    addRequestHeader_value(
        "Content-Type", format("multipart/form-data; charset=%@; boundary=%@", encoding::ianaName(m_stringEncoding), boundary));
    appendPostString("--" + boundary + "\r\n");
    // Text fields always come before file parts, whatever order they were added in.
    for (std::size_t i = 0; i < m_postData.size(); ++i) {
        const auto& entry = m_postData[i];
        appendPostString("Content-Disposition: form-data; name=" + quotedFormName(entry.key) + "\r\n\r\n");
        appendPostString(entry.value);
        // A separator follows a text part only when another text part or any file part comes after
        // it.
        if (i + 1 < m_postData.size() || !m_fileData.empty())
            appendPostString(separator);
    }
    for (std::size_t i = 0; i < m_fileData.size(); ++i) {
        const auto& file = m_fileData[i];
        appendPostString(
            "Content-Disposition: form-data; name=" + quotedFormName(file.key) + "; filename=" + quotedFormName(file.fileName) + "\r\n");
        appendPostString("Content-Type: " + file.contentType + "\r\n\r\n");
        // A path entry is streamed from its file when the body is sent; a Data entry is appended
        // as it is.
        if (const auto* path = std::get_if<std::string>(&file.data))
            appendPostDataFromFile(*path);
        else
            appendPostData(std::get<Data>(file.data));
        if (i + 1 < m_fileData.size())
            appendPostString(separator);
    }
    appendPostString("\r\n--" + boundary + "--\r\n");
}
