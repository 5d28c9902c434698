#pragma once
// CClientCertificateStore: the person's own certificates, for meeting servers
// that ask a client to prove who it is. Each is kept as two files in a
// folder only the user can read: "<fingerprint>.pem", the certificate, and
// "<fingerprint>.key", its private key protected by CSecretProtector, never
// in clear. Certificates come in as PKCS#12 files (the usual export of a
// certificate with its key), opened with their password; a certificate is
// found again by its subject's common name.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kavro::meetings {

class CClientCertificateStore {
public:
    struct X509Free {
        void operator()(X509* x) const { X509_free(x); }
    };
    struct KeyFree {
        void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    };
    struct SIdentity {
        std::unique_ptr<X509, X509Free> certificate;
        std::unique_ptr<EVP_PKEY, KeyFree> key;
        std::u16string name; // the subject's common name
    };
    // A PKCS#12 file larger than this is not a certificate of a person.
    static constexpr size_t kMaxImportSize = 1 << 20;

    // folder: empty for "Certificates" in the user's registry folder.
    explicit CClientCertificateStore(std::filesystem::path folder = {});

    // Reads a PKCS#12 file's certificate and private key with its password;
    // nullopt with `error` when it is not one, the password is wrong, or it
    // lacks either part or a common name.
    static std::optional<SIdentity> ReadPkcs12(
        std::span<const uint8_t> bytes, const std::u16string& password, std::string& error);
    // Keeps the PKCS#12 file's certificate and key; the common name it is
    // found by, or nullopt with `error`.
    std::optional<std::u16string> Import(
        std::span<const uint8_t> pkcs12, const std::u16string& password, std::string& error);
    // The common names of the kept certificates, sorted, each once.
    std::vector<std::u16string> Names() const;
    // The first kept certificate with that common name, with its key.
    std::optional<SIdentity> Find(const std::u16string& commonName) const;

    static std::u16string CommonName(X509* certificate);

private:
    std::filesystem::path m_folder;
};

} // namespace kavro::meetings
