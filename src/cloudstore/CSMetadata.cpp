#include "cloudstore/CSMetadata.h"

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/PathString.h"

using platform::Value;

namespace {

std::string stringOf(const Value& value)
{
    return value.isString() ? value.asString() : std::string();
}

}

CSMetadata::CSMetadata(const platform::Dictionary& dictionary)
{
    Value object(dictionary);
    m_thumbnailExists = object["thumb_exists"].toBool();
    m_totalBytes = object["bytes"].toInteger();
    if (object["modified"].isString())
        m_lastModifiedDate = dateFromServiceText(object["modified"].asString());
    m_path = stringOf(object["path"]);
    m_isDirectory = object["is_dir"].toBool();
    if (object["contents"].isArray()) {
        m_contents.emplace();
        for (const auto& element : object["contents"].asArray())
            m_contents->push_back(element.isDictionary() ? CSMetadata(element.asDictionary()) : CSMetadata());
    }
    m_hash = stringOf(object["hash"]);
    m_humanReadableSize = stringOf(object["size"]);
    m_root = stringOf(object["root"]);
    m_icon = stringOf(object["icon"]);
    m_rev = stringOf(object["rev"]);
    m_revision = object["revision"].toInteger();
    m_isDeleted = object["is_deleted"].toBool();
}

std::string CSMetadata::filename() const
{
    return platform::path::lastPathComponent(m_path);
}

std::optional<platform::Date> CSMetadata::dateFromServiceText(const std::string& text)
{
    thread_local platform::DateFormatter formatter = [] {
        platform::DateFormatter made;
        made.setLocale("en_US_POSIX");
        made.setDateFormat("EEE, dd MMM yyyy HH:mm:ss Z");
        return made;
    }();
    return formatter.dateFromString(text);
}
