/*
 * Reads, writes and removes one generic-password keychain item per user name and service name, all
 * three through the same account-and-service match. Storing reads first: an absent item is added,
 * a readable one is updated only when allowed and changed, and one that exists without readable
 * data is deleted and added again. Each public call clears the caller's error holder before it
 * starts, so a set holder afterwards comes from that call.
 */
#include "sharing/SHRKeychainUtils.h"

#include "platform/security/Keychain.h"

using namespace platform;

namespace {

constexpr long kKeychainMissingArgument = -2000;
constexpr long kNoReadableData = -1999;

// Writes only when a holder was given; without one the failure shows only in the return value.
void report(SHRKeychainUtils::ErrorHolder holder, long code)
{
    if (holder)
        *holder = Error(kSHRKeychainUtilsErrorDomain, code);
}

KeychainQuery queryFor(const std::string& username, const std::string& serviceName)
{
    KeychainQuery query;
    query.itemClass = KeychainItemClass::GenericPassword;
    query.match.account = username;
    query.match.service = serviceName;
    return query;
}

}

// Looks up twice: first without data, so a missing item answers nothing with no error while any
// other status is reported, then with data to read the password.
std::optional<std::string> SHRKeychainUtils::getPasswordForUsername_andServiceName_error(
    const std::string& username, const std::string& serviceName, ErrorHolder error)
{
    if (error)
        error->reset();
    if (username.empty() || serviceName.empty()) {
        report(error, kKeychainMissingArgument);
        return std::nullopt;
    }
    auto query = queryFor(username, serviceName);
    auto attributes = Keychain::find(query);
    if (attributes.status == errSecItemNotFound)
        return std::nullopt;
    if (attributes.status != errSecSuccess) {
        report(error, attributes.status);
        return std::nullopt;
    }
    query.returnData = true;
    auto withData = Keychain::find(query);
    if (withData.status == errSecSuccess) {
        if (!withData.items.empty() && withData.items.front().data) {
            auto& bytes = *withData.items.front().data;
            return std::string(bytes.begin(), bytes.end());
        }
        report(error, kNoReadableData);
        return std::nullopt;
    }
    // A not-found on the data lookup is reported as -1999, the same as an item without data, so
    // storing treats it like one and replaces it.
    report(error, withData.status == errSecItemNotFound ? kNoReadableData : withData.status);
    return std::nullopt;
}

bool SHRKeychainUtils::storeUsername_andPassword_forServiceName_updateExisting_error(
    const std::string& username, const std::string& password, const std::string& serviceName, bool updateExisting, ErrorHolder error)
{
    if (error)
        error->reset();
    if (username.empty() || serviceName.empty()) {
        report(error, kKeychainMissingArgument);
        return false;
    }
    std::optional<Error> readError;
    auto existing = getPasswordForUsername_andServiceName_error(username, serviceName, &readError);
    if (readError) {
        // Every read error other than -1999 stops the store and is handed on unchanged.
        if (readError->code() != kNoReadableData) {
            if (error)
                *error = readError;
            return false;
        }
        // An item without readable data is replaced by a fresh one.
        if (!deleteItemForUsername_andServiceName_error(username, serviceName, error))
            return false;
        existing.reset();
    }

    Data bytes(password.begin(), password.end());
    OSStatus status = errSecSuccess;
    if (existing) {
        // Same password, or updating not allowed: nothing is written and the call still succeeds.
        if (*existing == password || !updateExisting)
            return true;
        // Empty attributes: only the data of the matched item changes.
        status = Keychain::update(queryFor(username, serviceName), KeychainAttributes {}, bytes);
    } else {
        KeychainItem item;
        item.itemClass = KeychainItemClass::GenericPassword;
        item.attributes.account = username;
        item.attributes.service = serviceName;
        item.attributes.label = serviceName;
        item.data = std::move(bytes);
        status = Keychain::add(item);
    }
    if (status != errSecSuccess) {
        report(error, status);
        return false;
    }
    return true;
}

bool SHRKeychainUtils::deleteItemForUsername_andServiceName_error(
    const std::string& username, const std::string& serviceName, ErrorHolder error)
{
    if (error)
        error->reset();
    if (username.empty() || serviceName.empty()) {
        report(error, kKeychainMissingArgument);
        return false;
    }
    OSStatus status = Keychain::remove(queryFor(username, serviceName));
    if (status != errSecSuccess) {
        report(error, status);
        return false;
    }
    return true;
}
