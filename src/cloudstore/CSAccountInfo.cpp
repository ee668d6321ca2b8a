#include "cloudstore/CSAccountInfo.h"

using platform::Value;

CSQuota::CSQuota(const platform::Dictionary& dictionary)
{
    Value object(dictionary);
    m_normalConsumedBytes = object["normal"].toInteger();
    m_sharedConsumedBytes = object["shared"].toInteger();
    m_totalBytes = object["quota"].toInteger();
}

CSAccountInfo::CSAccountInfo(const platform::Dictionary& dictionary)
{
    Value object(dictionary);
    m_email = object["email"].toString();
    m_country = object["country"].toString();
    m_displayName = object["display_name"].toString();
    if (object["quota_info"].isDictionary())
        m_quota = CSQuota(object["quota_info"].asDictionary());
    if (!object["uid"].isNull())
        m_userId = std::to_string(object["uid"].toInteger());
    m_referralLink = object["referral_link"].toString();
}
