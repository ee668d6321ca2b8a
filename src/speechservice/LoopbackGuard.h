#pragma once

// LoopbackGuard: what a local service of the application checks before it reads a
// request's body. The application makes a fresh secret for each start of a service and
// hands it over on the service's standard input; every request it sends carries it in
// kSecretHeader. A request is admitted only with that secret and with a Host field that
// names the service's own loopback address and port, so neither another local process
// nor a page (which can reach loopback ports, and through DNS rebinding may even read
// the answers) can use the service.
//
// Shared by the application's local services: the service side calls admit() with the
// request's fields; the application side makes the secret with freshSecret().

#include <optional>
#include <string>
#include <string_view>

namespace speechservice {

class LoopbackGuard {
public:
    // The request field that carries the secret (as sent; servers compare names in any
    // case).
    static constexpr const char* kSecretHeader = "X-Tellora-Service-Secret";
    // Secure random bytes of a fresh secret (written as twice as many hex digits).
    static constexpr std::size_t kSecretBytes = 32;

    // Lower-case hex of kSecretBytes secure random bytes; empty when none can be had.
    static std::string freshSecret();
    // A secret as the service accepts it: hex digits, at least as long as freshSecret()'s.
    static bool isSecretForm(std::string_view secret);

    LoopbackGuard(std::string secret, int port);

    enum class Verdict { Admitted, ForeignHost, WrongSecret };
    // `host` and `secret`: the request's Host and secret fields, nothing when absent.
    Verdict admit(std::optional<std::string_view> host, std::optional<std::string_view> secret) const;

private:
    std::string m_secret;
    std::string m_host;
};

// Compares without stopping at the first difference, so timing tells nothing of a secret.
bool constantTimeEquals(std::string_view a, std::string_view b);

}
