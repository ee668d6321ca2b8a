#pragma once

// Cookie: one HTTP cookie as the shared cookie jar keeps it. A cookie is identified by
// its name, domain and path. `domain` reads as the platform showed it: a host-only
// cookie has the host ("www.example.com"), a domain cookie a leading dot
// (".example.com").

#include <optional>
#include <string>

namespace platform::net {

struct Cookie {
    std::string name;
    std::string value;
    std::string domain;
    std::string path { "/" };
    // Seconds since 1970; none for a cookie that lasts for the session only.
    std::optional<double> expires;
    bool secure { false };
    bool httpOnly { false };
    // Seconds since 1970 when the jar first stored it (orders cookies of equal path).
    double created { 0 };

    bool isSessionOnly() const { return !expires.has_value(); }
    bool isHostOnly() const { return domain.empty() || domain.front() != '.'; }
    // The domain without the leading dot.
    std::string bareDomain() const { return isHostOnly() ? domain : domain.substr(1); }
    bool sameIdentity(const Cookie& other) const { return name == other.name && domain == other.domain && path == other.path; }
};

}
