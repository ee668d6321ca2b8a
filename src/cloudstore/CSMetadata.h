#pragma once

// CSMetadata: one file or folder of the cloud store as the service describes it in JSON
// ("path", "bytes", "modified", "is_dir", "contents", ...). Absent keys leave their field
// empty. Two records are equal when their revision texts ("rev") are equal.
//
// Archived form (encodeWithCoder / initWithCoder), shared by the cloud store's records:
// a property-list dictionary whose "$class" names the record ("CSMetadata", "CSQuota",
// "CSAccountInfo") and whose other keys are the fields' archive names, holding booleans,
// 64-bit integers, texts and dates as property-list values of those kinds; a nested
// record ("contents", "quota") is archived the same way, a list as an array. A field
// that is absent is left out. Reading refuses a dictionary of another "$class" and takes
// a missing or mistyped key as an empty field; "filename" is not archived (it follows
// from "path").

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

    platform::Dictionary encodeWithCoder() const;
    static std::optional<CSMetadata> initWithCoder(const platform::Dictionary& archive);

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
