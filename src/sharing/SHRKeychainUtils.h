#pragma once

// SHRKeychainUtils: the generic-password store behind every stored sharer credential.
// Items carry the user name as account, the service name as service and label, and the
// password as UTF-8 bytes. Errors are in "SHRKeychainUtilsErrorDomain": -2000 for a
// missing argument, -1999 for an item that exists without readable data, otherwise the
// keychain's own status. The error holder may be left out; a failure still answers
// false (or nothing) then.

#include "platform/foundation/Error.h"

#include <optional>
#include <string>

inline constexpr const char* kSHRKeychainUtilsErrorDomain = "SHRKeychainUtilsErrorDomain";

class SHRKeychainUtils {
public:
    using ErrorHolder = std::optional<platform::Error>*;

    static std::optional<std::string> getPasswordForUsername_andServiceName_error(
        const std::string& username, const std::string& serviceName, ErrorHolder error = nullptr);
    static bool storeUsername_andPassword_forServiceName_updateExisting_error(const std::string& username, const std::string& password,
        const std::string& serviceName, bool updateExisting, ErrorHolder error = nullptr);
    static bool deleteItemForUsername_andServiceName_error(
        const std::string& username, const std::string& serviceName, ErrorHolder error = nullptr);
};
