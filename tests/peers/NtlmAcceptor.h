#pragma once

// NtlmAcceptor: the server side of one NTLM handshake, for the loopback peers. It answers
// a negotiate message with a challenge asking for extended session security and carrying
// target information (so that the client answers with NTLMv2), and checks the client's
// authenticate message against one account: the user name (any case), the domain (any
// case) and the NTLMv2 proof computed from the password. One acceptor serves one
// connection: NTLM authenticates connections.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace peers {

struct NtlmAccount {
    std::string user;
    std::string domain;
    std::string password;
};

class NtlmAcceptor {
public:
    explicit NtlmAcceptor(NtlmAccount account);

    enum class Step {
        Challenge, // `challengeField` holds the "NTLM <base64>" value to send with 401/407
        Accepted,
        Rejected, // wrong user, domain or password, or no negotiate message before
        Malformed,
    };
    // Takes the value of an "Authorization" or "Proxy-Authorization" field.
    Step take(const std::string& authorization, std::string& challengeField);

    // What the last authenticate message named.
    const std::string& lastUser() const { return m_lastUser; }
    const std::string& lastDomain() const { return m_lastDomain; }

private:
    NtlmAccount m_account;
    std::optional<std::array<std::uint8_t, 8>> m_serverChallenge;
    std::string m_lastUser;
    std::string m_lastDomain;
};

}
