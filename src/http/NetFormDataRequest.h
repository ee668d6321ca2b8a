/*
 * Declares a request subclass that gathers form fields in two lists: plain key-value pairs, and
 * file entries whose content is either a path on disk or bytes already in memory. postData and
 * fileData expose both lists read-only. The post format and the string encoding are plain stored
 * settings. buildPostBody overrides the base request's hook, and there is one private builder for
 * each format.
 */
#pragma once

// NetFormDataRequest: a request whose body is an HTML form built from name-value pairs
// and files, URL-encoded or as multipart form data. With files the whole body is written
// to a temporary file that the request deletes when it ends. Each multipart body has a
// boundary of its own (http/MultipartBoundary.h).

#include "http/NetHTTPRequest.h"

#include <variant>

class NetFormDataRequest : public NetHTTPRequest {
public:
    // These are the plain int values that setPostFormat and postFormat exchange, since the format
    // is stored as an int rather than as this enum.
    enum PostFormat { MultipartFormDataPostFormat = 0, URLEncodedPostFormat = 1 };

    // The URL may be absent.
    explicit NetFormDataRequest(std::optional<URL> url);
    static std::shared_ptr<NetFormDataRequest> requestWithURL(std::optional<URL> url);
    std::shared_ptr<NetHTTPRequest> copy() const override;

    void addPostValue_forKey(const platform::Value& value, const std::string& key);
    void setPostValue_forKey(const platform::Value& value, const std::string& key);
    void addFile_forKey(const std::string& path, const std::string& key);
    void addFile_withFileName_andContentType_forKey(
        const std::string& path, std::optional<std::string> fileName, std::optional<std::string> contentType, const std::string& key);
    void setFile_forKey(const std::string& path, const std::string& key);
    void setFile_withFileName_andContentType_forKey(
        const std::string& path, std::optional<std::string> fileName, std::optional<std::string> contentType, const std::string& key);
    void addData_forKey(const Data& data, const std::string& key);
    void addData_withFileName_andContentType_forKey(
        const Data& data, std::optional<std::string> fileName, std::optional<std::string> contentType, const std::string& key);
    void setData_forKey(const Data& data, const std::string& key);
    void setData_withFileName_andContentType_forKey(
        const Data& data, std::optional<std::string> fileName, std::optional<std::string> contentType, const std::string& key);

    void buildPostBody() override;
    void appendPostString(const std::string& text);
    std::string encodeURL(const std::string& text) const;

    int postFormat() const { return m_postFormat; }
    // Any int is stored as given, and nothing here checks it against PostFormat.
    void setPostFormat(int format) { m_postFormat = format; }
    platform::StringEncoding stringEncoding() const { return m_stringEncoding; }
    void setStringEncoding(platform::StringEncoding encoding) { m_stringEncoding = encoding; }

    struct PostValue {
        std::string key;
        std::string value;
    };
    struct FileValue {
        std::string key;
        // Index 0 (std::string) holds a path to read and index 1 (Data) holds the content itself,
        // so std::holds_alternative tells the two apart.
        std::variant<std::string, Data> data; // a path, or the bytes
        std::string fileName;
        std::string contentType;
    };
    const std::vector<PostValue>& postData() const { return m_postData; }
    const std::vector<FileValue>& fileData() const { return m_fileData; }

private:
    void buildURLEncodedPostBody();
    void buildMultipartFormDataPostBody();

    std::vector<PostValue> m_postData;
    std::vector<FileValue> m_fileData;
    // URL-encoded by default, and it stays so until setPostFormat is called.
    int m_postFormat { URLEncodedPostFormat };
    // UTF-8 unless setStringEncoding changes it.
    platform::StringEncoding m_stringEncoding { platform::StringEncoding::UTF8 };
};
