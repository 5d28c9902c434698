/*
 * Builds X.509 certificates, revocation lists and PKCS#12 bundles with OpenSSL. MakeAuthority
 * gives a self-signed SCertificate, which MakeCertificate then takes as the issuer of leaves; the
 * other functions turn the results into PEM files or bytes that the code under test can load. An
 * SCertificate owns its certificate and private key, so it can be moved but not copied. An issuer
 * is only borrowed and must stay alive during the call that signs with it.
 */
#pragma once
// Certificates made at run time for the TLS tests: a private certificate
// authority and server certificates it signs, with the names and validity a
// test asks for. Keys are P-256. Nothing is read from or written to the
// system's trust store.

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kavro::meetings::testing {

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

struct SCertificate {
    X509Ptr certificate;
    KeyPtr key;
};

struct SCertificateRequest {
    std::string commonName = "Kavro test server";
    std::string altNames = "DNS:localhost,IP:127.0.0.1"; // empty: none
    long validFromDays = -1; // relative to now
    long validToDays = 30;
    bool authority = false;
    const char* usage = "serverAuth"; // extended key usage of a leaf
};

// Adds one extension from OpenSSL's text form of its value, such as "CA:FALSE". The context lets
// OpenSSL look at both certificates: the "hash" form of the subject key identifier is computed
// from x's public key, so that key must be set before.
inline void AddExtension(X509* x, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, x, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (ext) {
        // X509_add_ext stores a copy, so ext still has to be freed here.
        X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

// Signed by `issuer`, or by itself when there is none.
inline SCertificate MakeCertificate(const SCertificateRequest& request, const SCertificate* issuer = nullptr)
{
    // Serial numbers start at 1001 and rise with every certificate. A revocation list names
    // certificates by serial number, so two leaves of one authority must not share one.
    static long serial = 1000;
    SCertificate made;
    made.key.reset(EVP_EC_gen("P-256"));
    made.certificate.reset(X509_new());
    X509* x = made.certificate.get();
    // The version is encoded from zero: 2 stands for X.509 v3, which extensions need.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), ++serial);
    X509_gmtime_adj(X509_getm_notBefore(x), request.validFromDays * 86400L);
    X509_gmtime_adj(X509_getm_notAfter(x), request.validToDays * 86400L);
    X509_set_pubkey(x, made.key.get());
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(request.commonName.c_str()), -1, -1, 0);
    // Without an issuer the certificate is its own signer. Its subject name must therefore be
    // filled in before it is copied as the issuer name.
    X509* signer = issuer ? issuer->certificate.get() : x;
    X509_set_issuer_name(x, X509_get_subject_name(signer));
    if (request.authority) {
        AddExtension(x, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(x, signer, NID_basic_constraints, "CA:FALSE");
        AddExtension(x, signer, NID_ext_key_usage, request.usage);
        if (!request.altNames.empty())
            AddExtension(x, signer, NID_subject_alt_name, request.altNames);
    }
    AddExtension(x, signer, NID_subject_key_identifier, "hash");
    // The signature covers everything set above, so signing has to come last.
    X509_sign(x, issuer ? issuer->key.get() : made.key.get(), EVP_sha256());
    return made;
}

inline SCertificate MakeAuthority(const std::string& name = "Kavro test authority")
{
    SCertificateRequest request;
    request.commonName = name;
    request.authority = true;
    request.validToDays = 365;
    return MakeCertificate(request);
}

// Writes the certificate if one is given, otherwise the private key.
inline bool WritePem(const std::string& path, X509* certificate, EVP_PKEY* key = nullptr)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = certificate ? PEM_write_X509(f, certificate) == 1
                          : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // fclose comes first in the condition, so the file is closed even after a failed write, and an
    // error while flushing counts as a failure too.
    return std::fclose(f) == 0 && ok;
}

// A revocation list of `issuer` naming `revoked`, valid from yesterday
// for a month, written as PEM.
inline bool WriteRevocationList(
    const std::string& path, const SCertificate& issuer, std::initializer_list<X509*> revoked)
{
    X509_CRL* crl = X509_CRL_new();
    // Revocation list versions also count from zero: 1 means v2.
    X509_CRL_set_version(crl, 1);
    X509_CRL_set_issuer_name(crl, X509_get_subject_name(issuer.certificate.get()));
    ASN1_TIME* from = X509_gmtime_adj(nullptr, -86400L);
    ASN1_TIME* to = X509_gmtime_adj(nullptr, 30 * 86400L);
    X509_CRL_set1_lastUpdate(crl, from);
    X509_CRL_set1_nextUpdate(crl, to);
    // The set1 calls copied both times, so the originals are freed here.
    ASN1_TIME_free(from);
    ASN1_TIME_free(to);
    for (X509* certificate : revoked) {
        X509_REVOKED* entry = X509_REVOKED_new();
        X509_REVOKED_set_serialNumber(entry, X509_get_serialNumber(certificate));
        ASN1_TIME* when = X509_gmtime_adj(nullptr, -3600L);
        X509_REVOKED_set_revocationDate(entry, when);
        ASN1_TIME_free(when);
        // add0 hands the entry over to the list, which frees it along with itself. Freeing it here
        // as well would free it twice.
        X509_CRL_add0_revoked(crl, entry);
    }
    // Sorting reorders the entries that the signature covers, so it must happen before signing.
    X509_CRL_sort(crl);
    X509_CRL_sign(crl, issuer.key.get(), EVP_sha256());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && PEM_write_X509_CRL(f, crl) == 1;
    ok = f && std::fclose(f) == 0 && ok;
    X509_CRL_free(crl);
    return ok;
}

// A PKCS#12 file of the certificate and its key under `password`.
// keyIterations and macIterations: the key derivations' counts (0: OpenSSL's default).
inline std::vector<uint8_t> MakePkcs12(
    const SCertificate& made, const char* password, int keyIterations = 0, int macIterations = 0)
{
    PKCS12* p12 = PKCS12_create(
        password, "Kavro test", made.key.get(), made.certificate.get(), nullptr, 0, 0, keyIterations, macIterations, 0);
    std::vector<uint8_t> bytes;
    if (!p12)
        return bytes;
    unsigned char* der = nullptr;
    // Given a null pointer, i2d_PKCS12 allocates the buffer itself, which is why it is released
    // with OPENSSL_free.
    const int length = i2d_PKCS12(p12, &der);
    if (length > 0)
        bytes.assign(der, der + length);
    OPENSSL_free(der);
    PKCS12_free(p12);
    return bytes;
}

} // namespace kavro::meetings::testing
