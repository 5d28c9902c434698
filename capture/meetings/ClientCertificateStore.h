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

// The work a PKCS#12 file may ask of its password: each key derivation (the integrity check, each
// encrypted part, each key) and all of them together, in iterations. Exports use a few thousand
// each; a file asking for far more only ties a processor up.
struct SPkcs12WorkLimits {
    uint64_t iterations = 1'000'000;
    uint64_t totalIterations = 4'000'000;
};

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
    using SWorkLimits = SPkcs12WorkLimits;

    // folder: empty for "Certificates" in the user's registry folder.
    explicit CClientCertificateStore(std::filesystem::path folder = {});

    // Reads a PKCS#12 file's certificate and private key with its password;
    // nullopt with `error` when it is not one, the password is wrong, or it
    // lacks either part or a common name.
    // Reading takes up to a second or two of a processor: never on the
    // user-interface thread.
    static std::optional<SIdentity> ReadPkcs12(std::span<const uint8_t> bytes, const std::u16string& password,
        std::string& error, const SWorkLimits& limits = {});
    // Keeps the PKCS#12 file's certificate and key; the common name it is
    // found by, or nullopt with `error`. The key's clear text is wiped from
    // memory as soon as it is protected.
    std::optional<std::u16string> Import(std::span<const uint8_t> pkcs12, const std::u16string& password,
        std::string& error, const SWorkLimits& limits = {});
    // The common names of the kept certificates, sorted, each once.
    std::vector<std::u16string> Names() const;
    // The first kept certificate with that common name, with its key.
    std::optional<SIdentity> Find(const std::u16string& commonName) const;

    static std::u16string CommonName(X509* certificate);

private:
    std::filesystem::path m_folder;
};

} // namespace kavro::meetings
