#pragma once

// Certificates made at test time with OpenSSL, written as PEM files into the test's
// temporary folder: a test certificate authority, a leaf for "localhost" and 127.0.0.1
// signed by it, a self-signed leaf for the same names, and a leaf signed by the test
// authority for a name that is not localhost. Made once per test process.

#include <string>

namespace peers {

struct CertificateFiles {
    std::string certificate;
    std::string key;
};

class TestCertificates {
public:
    static const TestCertificates& shared();

    const std::string& authorityFile() const { return m_authority; }
    const CertificateFiles& localhost() const { return m_localhost; }
    const CertificateFiles& selfSigned() const { return m_selfSigned; }
    const CertificateFiles& wrongName() const { return m_wrongName; }
    // A client identity signed by the test authority (for servers that ask for one).
    const CertificateFiles& client() const { return m_client; }

private:
    TestCertificates();
    std::string m_authority;
    CertificateFiles m_localhost;
    CertificateFiles m_selfSigned;
    CertificateFiles m_wrongName;
    CertificateFiles m_client;
};

}
