/*
 * Builds the account and its quota from the service's dictionary, and archives both to and from
 * dictionaries tagged with a "$class" name. The service keys and the archive keys differ
 * ("display_name" against "displayName"), so a service dictionary is no archive and the two
 * readers cannot stand in for each other.
 */
#include "cloudstore/CSAccountInfo.h"

#include <limits>

using platform::Value;

CSQuota::CSQuota(const platform::Dictionary& dictionary)
{
    Value object(dictionary);
    m_normalConsumedBytes = object["normal"].toInteger();
    m_sharedConsumedBytes = object["shared"].toInteger();
    m_totalBytes = object["quota"].toInteger();
}

// The counts come from the service as they stand; a sum past the range of the type
// stops at its end rather than wrapping round to a nonsense figure.
std::int64_t CSQuota::totalConsumedBytes() const
{
    std::int64_t total = 0;
    // Two signed values can only overflow when both share a sign, so the sign of the shared count
    // tells which end to stop at: two counts near the maximum give the maximum.
    if (__builtin_add_overflow(m_normalConsumedBytes, m_sharedConsumedBytes, &total))
        return m_sharedConsumedBytes > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return total;
}

CSAccountInfo::CSAccountInfo(const platform::Dictionary& dictionary)
{
    Value object(dictionary);
    m_email = object["email"].toString();
    m_country = object["country"].toString();
    m_displayName = object["display_name"].toString();
    if (object["quota_info"].isDictionary())
        m_quota = CSQuota(object["quota_info"].asDictionary());
    // With no "uid", or a null one, the user id stays an empty string.
    if (!object["uid"].isNull())
        m_userId = std::to_string(object["uid"].toInteger());
    m_referralLink = object["referral_link"].toString();
}

namespace {

std::int64_t integerOf(const Value& value)
{
    // A value that is not an integer reads as 0, and stringOf gives an empty string for a
    // non-string, so a damaged field decodes as empty rather than failing the whole archive.
    return value.isInteger() ? value.asInteger() : 0;
}

std::string stringOf(const Value& value)
{
    return value.isString() ? value.asString() : std::string();
}

}

platform::Dictionary CSQuota::encodeWithCoder() const
{
    return {
        { "$class", "CSQuota" },
        { "normalConsumedBytes", static_cast<long long>(m_normalConsumedBytes) },
        { "sharedConsumedBytes", static_cast<long long>(m_sharedConsumedBytes) },
        { "totalBytes", static_cast<long long>(m_totalBytes) },
    };
}

std::optional<CSQuota> CSQuota::initWithCoder(const platform::Dictionary& archive)
{
    Value object(archive);
    // An archive tagged with another class decodes to nothing.
    if (object["$class"] != Value("CSQuota"))
        return std::nullopt;
    CSQuota quota;
    quota.m_normalConsumedBytes = integerOf(object["normalConsumedBytes"]);
    quota.m_sharedConsumedBytes = integerOf(object["sharedConsumedBytes"]);
    quota.m_totalBytes = integerOf(object["totalBytes"]);
    return quota;
}

platform::Dictionary CSAccountInfo::encodeWithCoder() const
{
    platform::Dictionary archive {
        { "$class", "CSAccountInfo" },
        { "email", m_email },
        { "country", m_country },
        { "displayName", m_displayName },
        { "userId", m_userId },
        { "referralLink", m_referralLink },
    };
    // The quota key is written only when there is a quota, so decoding gives an empty quota back.
    if (m_quota)
        archive["quota"] = m_quota->encodeWithCoder();
    return archive;
}

std::optional<CSAccountInfo> CSAccountInfo::initWithCoder(const platform::Dictionary& archive)
{
    Value object(archive);
    if (object["$class"] != Value("CSAccountInfo"))
        return std::nullopt;
    CSAccountInfo info;
    info.m_email = stringOf(object["email"]);
    info.m_country = stringOf(object["country"]);
    info.m_displayName = stringOf(object["displayName"]);
    if (object["quota"].isDictionary())
        info.m_quota = CSQuota::initWithCoder(object["quota"].asDictionary());
    info.m_userId = stringOf(object["userId"]);
    info.m_referralLink = stringOf(object["referralLink"]);
    return info;
}
