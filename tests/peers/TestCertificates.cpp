/*
 * Builds a small set of P-256 certificates with OpenSSL once per process and writes each as a PEM
 * certificate and key pair into a folder under the platform temporary folder. makeKey and
 * makeCertificate create the objects in memory, owned through unique_ptr aliases whose deleters
 * call the OpenSSL free functions. writeFiles turns them into files and records the paths. The
 * constructor makes the authority first, because three of the leaves are signed with its
 * certificate and key, while the self-signed leaf signs itself.
 */
#include "peers/TestCertificates.h"

#include "platform/foundation/Folders.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include <sys/stat.h>

namespace peers {

namespace {

// Deleters let Key and Cert release their OpenSSL objects with the matching free function when
// they go out of scope.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

Key makeKey()
{
    // EVP_EC_gen returns null on failure, which leaves the returned Key empty.
    return Key(EVP_EC_gen("P-256"));
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    // Turns one extension from OpenSSL's config-string form into an X509_EXTENSION and appends it.
    // The context names issuer and subject so that values such as "hash" can be computed from the
    // certificates. If the string can't be converted, nothing is added.
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension) {
        X509_add_ext(cert, extension, -1);
        X509_EXTENSION_free(extension);
    }
}

Cert makeCertificate(
    EVP_PKEY* key, const char* commonName, const char* altNames, X509* issuer, EVP_PKEY* issuerKey, bool isAuthority, long serial)
{
    Cert cert(X509_new());
    // The version field counts from zero, so 2 makes an X.509 v3 certificate, which is the version
    // that carries extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from one hour back until thirty days ahead (60 × 60 × 24 × 30 = 2,592,000 seconds), so
    // a clock slightly behind still accepts a certificate made just now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 30);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Tellora Tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // With no issuer the certificate is its own signer: its issuer name copies its own subject,
    // and it is signed with its own key below.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (isAuthority) {
        // An authority gets CA:TRUE with certificate and CRL signing. A leaf gets CA:FALSE, server
        // and client use, and subject alternative names only when some are given.
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth,clientAuth");
        if (altNames)
            addExtension(cert.get(), signer, NID_subject_alt_name, altNames);
    }
    // "hash" derives the identifier from the public key, so this must follow X509_set_pubkey.
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

void writeFiles(const std::string& base, X509* cert, EVP_PKEY* key, CertificateFiles& files)
{
    files.certificate = base + ".crt";
    files.key = base + ".key";
    if (FILE* out = std::fopen(files.certificate.c_str(), "w")) {
        PEM_write_X509(out, cert);
        std::fclose(out);
    }
    if (FILE* out = std::fopen(files.key.c_str(), "w")) {
        // The private key is written unencrypted (no cipher, no passphrase). A file that can't be
        // opened is skipped, but its path is still recorded.
        PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(out);
    }
}

}

const TestCertificates& TestCertificates::shared()
{
    // A function-local static is built on the first call, with initialization made thread-safe by
    // the language, and is reused for the rest of the process.
    static TestCertificates certificates;
    return certificates;
}

TestCertificates::TestCertificates()
{
    // mkdir's result is ignored, so a folder left by an earlier run is reused and its files are
    // overwritten.
    std::string folder = platform::Folders::temporary() + "/test-certificates";
    ::mkdir(folder.c_str(), 0700);

    Key authorityKey = makeKey();
    Cert authority = makeCertificate(authorityKey.get(), "Tellora Test Authority", nullptr, nullptr, nullptr, true, 1);
    CertificateFiles authorityFiles;
    writeFiles(folder + "/authority", authority.get(), authorityKey.get(), authorityFiles);
    // Only the authority's certificate path is kept; its key file is written but not exposed.
    m_authority = authorityFiles.certificate;

    Key leafKey = makeKey();
    // Serials 1 to 5 keep each certificate distinct under the one issuer. This leaf names
    // localhost and both IPv4 and IPv6 loopback.
    Cert leaf
        = makeCertificate(leafKey.get(), "localhost", "DNS:localhost,IP:127.0.0.1,IP:::1", authority.get(), authorityKey.get(), false, 2);
    writeFiles(folder + "/localhost", leaf.get(), leafKey.get(), m_localhost);

    Key selfKey = makeKey();
    // Same names as the authority-signed leaf, except ::1, but with no issuer, so nothing chains
    // it to the test authority.
    Cert self = makeCertificate(selfKey.get(), "localhost", "DNS:localhost,IP:127.0.0.1", nullptr, nullptr, false, 3);
    writeFiles(folder + "/self-signed", self.get(), selfKey.get(), m_selfSigned);

    Key wrongKey = makeKey();
    // This one chains to the test authority but names only wrong.tellora.test, so a chain check
    // passes while a host name check for localhost fails.
    Cert wrong
        = makeCertificate(wrongKey.get(), "wrong.tellora.test", "DNS:wrong.tellora.test", authority.get(), authorityKey.get(), false, 4);
    writeFiles(folder + "/wrong-name", wrong.get(), wrongKey.get(), m_wrongName);

    Key clientKey = makeKey();
    // Carries no alternative names. It relies on the clientAuth usage set for every leaf.
    Cert client = makeCertificate(clientKey.get(), "Tellora Test Client", nullptr, authority.get(), authorityKey.get(), false, 5);
    writeFiles(folder + "/client", client.get(), clientKey.get(), m_client);
}

}
