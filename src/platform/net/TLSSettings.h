#pragma once

// TLSSettings: how one connection checks the server and presents itself. By default the
// certificate chain is verified against the system's trust store and the name against the
// URL's host. Tests add their own certificate authority through the setting
// "tls.extraCAFile" (a PEM file), which is trusted in addition to the system store;
// verification itself is never turned off globally. A caller may turn it off for its own
// connection only (validatesCertificateChain = false), as the HTTP client's
// validatesSecureCertificate allows.

#include <optional>
#include <string>

namespace platform::net {

inline constexpr const char* kExtraCAFileSetting = "tls.extraCAFile";

struct TLSSettings {
    // Off switch for this connection: neither chain nor name is checked.
    bool validatesCertificateChain { true };
    // Client identity: a PEM certificate (chain) and its private key.
    std::string clientCertificateFile;
    std::string clientKeyFile;

    bool hasClientIdentity() const { return !clientCertificateFile.empty(); }
    // The extra trusted authority from the settings, when one is configured.
    static std::optional<std::string> extraAuthorityFile();
};

}
