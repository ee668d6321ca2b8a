/*
 * Builds Error values for the program's own domain and for errno failures, and produces the text
 * shown for an error.
 */
#include "platform/foundation/Error.h"

#include <cstring>

namespace platform {

Error::Error(std::string domain, long code, Dictionary userInfo)
    : m_domain(std::move(domain)),
      m_code(code),
      m_userInfo(std::move(userInfo))
{
}

Error Error::withDescription(std::string description, long code)
{
    Dictionary info;
    info[kLocalizedDescriptionKey] = Value(std::move(description));
    return Error(kTelloraErrorDomain, code, std::move(info));
}

// The code is the errno value itself; the description appends strerror's text to what failed, for
// example "read 'a.txt': No such file or directory".
Error Error::fromErrno(const std::string& what, int errnum)
{
    Dictionary info;
    info[kLocalizedDescriptionKey] = Value(what + ": " + std::strerror(errnum));
    return Error(kPOSIXErrorDomain, errnum, std::move(info));
}

// A description entry that is missing or not a string falls back to the generic sentence, which
// includes the domain and numeric code.
std::string Error::localizedDescription() const
{
    auto it = m_userInfo.find(kLocalizedDescriptionKey);
    if (it != m_userInfo.end() && it->second.isString())
        return it->second.asString();
    return "The operation couldn\u2019t be completed. (" + m_domain + " error " + std::to_string(m_code) + ".)";
}

}
