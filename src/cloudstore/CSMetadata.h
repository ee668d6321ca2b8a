#pragma once

// CSMetadata: one file or folder of the cloud store as the service describes it in JSON
// ("path", "bytes", "modified", "is_dir", "contents", ...). Absent keys leave their field
// empty. Two records are equal when their revision texts ("rev") are equal.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CSMetadata {
public:
    CSMetadata() = default;
    explicit CSMetadata(const platform::Dictionary& dictionary);

    bool thumbnailExists() const { return m_thumbnailExists; }
    std::int64_t totalBytes() const { return m_totalBytes; }
    const std::optional<platform::Date>& lastModifiedDate() const { return m_lastModifiedDate; }
    const std::string& path() const { return m_path; }
    bool isDirectory() const { return m_isDirectory; }
    const std::optional<std::vector<CSMetadata>>& contents() const { return m_contents; }
    const std::string& hash() const { return m_hash; }
    const std::string& humanReadableSize() const { return m_humanReadableSize; }
    const std::string& root() const { return m_root; }
    const std::string& icon() const { return m_icon; }
    const std::string& rev() const { return m_rev; }
    std::int64_t revision() const { return m_revision; }
    bool isDeleted() const { return m_isDeleted; }
    // The last component of the path.
    std::string filename() const;

    bool operator==(const CSMetadata& other) const { return m_rev == other.m_rev; }

    // "EEE, dd MMM yyyy HH:mm:ss Z" in en_US_POSIX; one parser per thread.
    static std::optional<platform::Date> dateFromServiceText(const std::string& text);

private:
    bool m_thumbnailExists { false };
    std::int64_t m_totalBytes { 0 };
    std::optional<platform::Date> m_lastModifiedDate;
    std::string m_path;
    bool m_isDirectory { false };
    std::optional<std::vector<CSMetadata>> m_contents;
    std::string m_hash;
    std::string m_humanReadableSize;
    std::string m_root;
    std::string m_icon;
    std::string m_rev;
    std::int64_t m_revision { 0 };
    bool m_isDeleted { false };
};
