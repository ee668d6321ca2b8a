/*
 * Builds CSMetadata records from the service's JSON dictionaries and converts them to and from the
 * property-list archive dictionary. Both readers fill each field on its own: a missing or mistyped
 * key gives an empty string, zero or false. Both recurse into "contents", so a folder listing
 * becomes a nested vector of records. Dates are parsed by one formatter per thread, built once
 * with a fixed POSIX locale.
 */
#include "cloudstore/CSMetadata.h"

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/PathString.h"

using platform::Value;

namespace {

std::string metadataString(const Value& value)
{
    // Anything that is not a string becomes the empty string.
    return value.isString() ? value.asString() : std::string();
}

}

CSMetadata::CSMetadata(const platform::Dictionary& dictionary)
{
    Value object(dictionary);
    // The service reader converts with toBool and toInteger. initWithCoder instead checks isBool
    // and isInteger first, and otherwise uses false or 0.
    m_thumbnailExists = object["thumb_exists"].toBool();
    m_totalBytes = object["bytes"].toInteger();
    // A "modified" text that fails to parse leaves the date empty, the same as a missing key.
    if (object["modified"].isString())
        m_lastModifiedDate = dateFromServiceText(object["modified"].asString());
    m_path = metadataString(object["path"]);
    m_isDirectory = object["is_dir"].toBool();
    if (object["contents"].isArray()) {
        // emplace makes contents present even for an empty array. This tells an empty folder
        // listing apart from no listing at all.
        m_contents.emplace();
        // A non-dictionary element still takes a slot as a default record, so the list keeps the
        // array's length and order.
        for (const auto& element : object["contents"].asArray())
            m_contents->push_back(element.isDictionary() ? CSMetadata(element.asDictionary()) : CSMetadata());
    }
    m_hash = metadataString(object["hash"]);
    m_humanReadableSize = metadataString(object["size"]);
    m_root = metadataString(object["root"]);
    m_icon = metadataString(object["icon"]);
    m_rev = metadataString(object["rev"]);
    m_revision = object["revision"].toInteger();
    m_isDeleted = object["is_deleted"].toBool();
}

std::string CSMetadata::filename() const
{
    return platform::path::lastPathComponent(m_path);
}

std::optional<platform::Date> CSMetadata::dateFromServiceText(const std::string& text)
{
    // thread_local gives each thread its own formatter, built once by the lambda. en_US_POSIX
    // fixes the English day and month abbreviations whatever the device's locale is.
    thread_local platform::DateFormatter formatter = [] {
        platform::DateFormatter made;
        made.setLocale("en_US_POSIX");
        made.setDateFormat("EEE, dd MMM yyyy HH:mm:ss Z");
        return made;
    }();
    return formatter.dateFromString(text);
}

platform::Dictionary CSMetadata::encodeWithCoder() const
{
    // lastModifiedDate and contents are added below only when present. This lets initWithCoder
    // tell absent apart from empty.
    platform::Dictionary archive {
        { "$class", "CSMetadata" },
        { "thumbnailExists", m_thumbnailExists },
        { "totalBytes", static_cast<long long>(m_totalBytes) },
        { "path", m_path },
        { "isDirectory", m_isDirectory },
        { "hash", m_hash },
        { "humanReadableSize", m_humanReadableSize },
        { "root", m_root },
        { "icon", m_icon },
        { "rev", m_rev },
        { "revision", static_cast<long long>(m_revision) },
        { "isDeleted", m_isDeleted },
    };
    if (m_lastModifiedDate)
        archive["lastModifiedDate"] = *m_lastModifiedDate;
    if (m_contents) {
        platform::Array contents;
        for (const auto& entry : *m_contents)
            contents.emplace_back(entry.encodeWithCoder());
        archive["contents"] = std::move(contents);
    }
    return archive;
}

std::optional<CSMetadata> CSMetadata::initWithCoder(const platform::Dictionary& archive)
{
    Value object(archive);
    // An archive naming another record type yields nothing rather than a partly filled CSMetadata.
    if (object["$class"] != Value("CSMetadata"))
        return std::nullopt;
    CSMetadata record;
    record.m_thumbnailExists = object["thumbnailExists"].isBool() && object["thumbnailExists"].asBool();
    record.m_totalBytes = object["totalBytes"].isInteger() ? object["totalBytes"].asInteger() : 0;
    if (object["lastModifiedDate"].isDate())
        record.m_lastModifiedDate = object["lastModifiedDate"].asDate();
    record.m_path = metadataString(object["path"]);
    record.m_isDirectory = object["isDirectory"].isBool() && object["isDirectory"].asBool();
    if (object["contents"].isArray()) {
        record.m_contents.emplace();
        for (const auto& element : object["contents"].asArray()) {
            // A nested entry that is not a dictionary, or that names another class, becomes a
            // default record. This keeps the list's positions.
            auto entry = element.isDictionary() ? initWithCoder(element.asDictionary()) : std::nullopt;
            record.m_contents->push_back(entry.value_or(CSMetadata()));
        }
    }
    record.m_hash = metadataString(object["hash"]);
    record.m_humanReadableSize = metadataString(object["humanReadableSize"]);
    record.m_root = metadataString(object["root"]);
    record.m_icon = metadataString(object["icon"]);
    record.m_rev = metadataString(object["rev"]);
    record.m_revision = object["revision"].isInteger() ? object["revision"].asInteger() : 0;
    record.m_isDeleted = object["isDeleted"].isBool() && object["isDeleted"].asBool();
    return record;
}
