#pragma once

// The two signature methods of the OAuth consumer: HMAC-SHA1 signs the base string with
// the signing key; PLAINTEXT sends the signing key itself (only ever over https).

#include <string>

class OCSignatureProvider {
public:
    virtual ~OCSignatureProvider() = default;
    virtual std::string name() const = 0;
    virtual std::string signClearText_withSecret(const std::string& text, const std::string& secret) const = 0;
};

class OCHMAC_SHA1SignatureProvider final : public OCSignatureProvider {
public:
    std::string name() const override { return "HMAC-SHA1"; }
    std::string signClearText_withSecret(const std::string& text, const std::string& secret) const override;
};

class OCPlaintextSignatureProvider final : public OCSignatureProvider {
public:
    std::string name() const override { return "PLAINTEXT"; }
    std::string signClearText_withSecret(const std::string&, const std::string& secret) const override { return secret; }
};
