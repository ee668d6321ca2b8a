/*
 * Holds the linked account and its storage quota as values filled once, from the service's
 * dictionary or from an archive dictionary, and read through accessors afterwards. The quota is
 * optional within the account and is archived nested inside it.
 */
#pragma once

// CSAccountInfo and CSQuota: the account of the linked user as the service describes it
// ("email", "country", "display_name", "uid", "referral_link", "quota_info"). Both are
// archived as CSMetadata.h describes.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

class CSQuota {
public:
    CSQuota() = default;
    explicit CSQuota(const platform::Dictionary& dictionary);

    std::int64_t normalConsumedBytes() const { return m_normalConsumedBytes; }
    std::int64_t sharedConsumedBytes() const { return m_sharedConsumedBytes; }
    std::int64_t totalBytes() const { return m_totalBytes; }
    // The normal and shared counts added together, held at the limits of the 64-bit type rather
    // than wrapping.
    std::int64_t totalConsumedBytes() const;

    platform::Dictionary encodeWithCoder() const;
    static std::optional<CSQuota> initWithCoder(const platform::Dictionary& archive);

private:
    std::int64_t m_normalConsumedBytes { 0 };
    std::int64_t m_sharedConsumedBytes { 0 };
    std::int64_t m_totalBytes { 0 };
};

class CSAccountInfo {
public:
    CSAccountInfo() = default;
    explicit CSAccountInfo(const platform::Dictionary& dictionary);

    const std::string& email() const { return m_email; }
    const std::string& country() const { return m_country; }
    const std::string& displayName() const { return m_displayName; }
    const std::optional<CSQuota>& quota() const { return m_quota; }
    // The numeric "uid" as decimal text.
    const std::string& userId() const { return m_userId; }
    const std::string& referralLink() const { return m_referralLink; }

    platform::Dictionary encodeWithCoder() const;
    static std::optional<CSAccountInfo> initWithCoder(const platform::Dictionary& archive);

private:
    std::string m_email;
    std::string m_country;
    std::string m_displayName;
    // Empty, not zeroed, when the service sent no quota dictionary or an archive held none.
    std::optional<CSQuota> m_quota;
    // Empty when the service sent no uid.
    std::string m_userId;
    std::string m_referralLink;
};
