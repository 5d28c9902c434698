#pragma once
// Certificates made at run time for the TLS tests: a private certificate
// authority and server certificates it signs, with the names and validity a
// test asks for. Keys are P-256. Nothing is read from or written to the
// system's trust store.

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <string>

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
};

inline void AddExtension(X509* x, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, x, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (ext) {
        X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

// Signed by `issuer`, or by itself when there is none.
inline SCertificate MakeCertificate(const SCertificateRequest& request, const SCertificate* issuer = nullptr)
{
    static long serial = 1000;
    SCertificate made;
    made.key.reset(EVP_EC_gen("P-256"));
    made.certificate.reset(X509_new());
    X509* x = made.certificate.get();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), ++serial);
    X509_gmtime_adj(X509_getm_notBefore(x), request.validFromDays * 86400L);
    X509_gmtime_adj(X509_getm_notAfter(x), request.validToDays * 86400L);
    X509_set_pubkey(x, made.key.get());
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(request.commonName.c_str()), -1, -1, 0);
    X509* signer = issuer ? issuer->certificate.get() : x;
    X509_set_issuer_name(x, X509_get_subject_name(signer));
    if (request.authority) {
        AddExtension(x, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(x, signer, NID_basic_constraints, "CA:FALSE");
        AddExtension(x, signer, NID_ext_key_usage, "serverAuth");
        if (!request.altNames.empty())
            AddExtension(x, signer, NID_subject_alt_name, request.altNames);
    }
    AddExtension(x, signer, NID_subject_key_identifier, "hash");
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

inline bool WritePem(const std::string& path, X509* certificate, EVP_PKEY* key = nullptr)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = certificate ? PEM_write_X509(f, certificate) == 1
                          : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    return std::fclose(f) == 0 && ok;
}

} // namespace kavro::meetings::testing
