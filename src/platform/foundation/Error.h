#pragma once

// An error as the system reports it: a domain, a code, a user-info dictionary and an
// optional underlying error. The stand-in layer converts errno, curl, SQLite and library
// failures into one of these at the boundary, once.

#include "platform/foundation/Value.h"

#include <memory>
#include <string>

namespace platform {

inline constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* kTelloraErrorDomain = "TelloraErrorDomain";

// User-info keys with their given names.
inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* kLocalizedFailureReasonKey = "NSLocalizedFailureReason";
inline constexpr const char* kURLErrorFailingURLStringKey = "NSErrorFailingURLStringKey";

class Error {
public:
    Error() = default;
    Error(std::string domain, long code, Dictionary userInfo = {});

    // A plain error in our own domain with a description.
    static Error withDescription(std::string description, long code = -1);
    // An error for the current errno (or the one given), naming what failed.
    static Error fromErrno(const std::string& what, int errnum);

    const std::string& domain() const { return m_domain; }
    long code() const { return m_code; }
    const Dictionary& userInfo() const { return m_userInfo; }
    const Error* underlying() const { return m_underlying.get(); }
    void setUnderlying(const Error& error) { m_underlying = std::make_shared<Error>(error); }

    // The description from the user info, or "The operation couldn't be completed.
    // (<domain> error <code>.)" the way the original platform phrased it.
    std::string localizedDescription() const;

private:
    std::string m_domain;
    long m_code { 0 };
    Dictionary m_userInfo;
    std::shared_ptr<const Error> m_underlying;
};

}
