/*
 * Keeps personal certificates with their private keys as pairs of files in one folder and finds
 * them again by common name. An import decodes the PKCS#12 data, bounds the key derivation work it
 * asks for, opens it with the password, checks that key and certificate belong together, and
 * writes the protected key and then the certificate. Listing and finding hold nothing in memory:
 * they read the folder anew on each call, start from the certificate files and look for the key
 * beside them.
 */
#include "capture/meetings/ClientCertificateStore.h"

#include "capture/meetings/SSLConnection.h"
#include "capture/meetings/SecretProtector.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/CodePage.h"
#include "platform/system/SystemPaths.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <algorithm>
#include <fstream>

namespace kavro::meetings {

namespace {

    // A kept certificate or protected key is far smaller than this.
    constexpr size_t kMaxKeptFile = 64 * 1024;

    struct BioFree {
        void operator()(BIO* b) const { BIO_free(b); }
    };
    using BioPtr = std::unique_ptr<BIO, BioFree>;

    // The size is checked before the buffer is allocated, so an oversized file costs no memory. A
    // missing file, a failed open and a short read all give nullopt.
    std::optional<std::string> ReadSmallFile(const std::filesystem::path& path)
    {
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        if (error || size > kMaxKeptFile)
            return std::nullopt;
        std::ifstream in(path, std::ios::binary);
        std::string bytes(static_cast<size_t>(size), '\0');
        if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
            return std::nullopt;
        return bytes;
    }

    // Turns a CException from the file calls into false, so the caller has one kind of failure to
    // handle.
    bool WriteCrashSafe(const std::filesystem::path& path, const std::string& bytes)
    {
        try {
            CAtomicFile file;
            // Only the owner may read or write the file; the mode is set before the file is
            // opened.
            file.SetMode(0600);
            if (!file.Open(CString(path.u16string()), CFile::modeCreate | CFile::modeWrite))
                return false;
            file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
            file.Commit();
            return true;
        } catch (const CException&) {
            return false;
        }
    }

    // Runs an OpenSSL PEM writer against a memory buffer and returns its text, or an empty string
    // on failure. The void pointer lets the caller's lambda restore the object's real type.
    std::string Pem(int (*write)(BIO*, void*), void* object)
    {
        BioPtr bio(BIO_new(BIO_s_mem()));
        if (!bio || write(bio.get(), object) != 1)
            return {};
        char* data = nullptr;
        // The data still belongs to the BIO, so it is copied into the string before the BIO is
        // freed.
        const long length = BIO_get_mem_data(bio.get(), &data);
        return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
    }

    // Wipes a secret's clear bytes when it goes out of scope.
    struct SKeyWipe {
        // Address and size are taken once, so the owning string must not reallocate or move
        // afterwards. It must also be declared before the wiper: locals are destroyed in reverse
        // order, and the bytes must still exist when they are wiped.
        void* bytes;
        size_t size;
        ~SKeyWipe() { OPENSSL_cleanse(bytes, size); }
    };

    template <class T, void (*Free)(T*)> struct SAsn1Free {
        void operator()(T* object) const { Free(object); }
    };
    using Pbe2Param = std::unique_ptr<PBE2PARAM, SAsn1Free<PBE2PARAM, PBE2PARAM_free>>;
    using Pbkdf2Param = std::unique_ptr<PBKDF2PARAM, SAsn1Free<PBKDF2PARAM, PBKDF2PARAM_free>>;
    using PbeParam = std::unique_ptr<PBEPARAM, SAsn1Free<PBEPARAM, PBEPARAM_free>>;

    // An absent, negative or more than 64-bit number gives nullopt, which CIterationBudget::Take
    // refuses.
    std::optional<uint64_t> Count(const ASN1_INTEGER* value)
    {
        uint64_t count = 0;
        if (!value || ASN1_INTEGER_get_uint64(&count, value) != 1)
            return std::nullopt;
        return count;
    }

    // The iterations a password-based encryption asks for: PBKDF2 under PBES2, or the count of
    // the older PKCS#12 and PKCS#5 schemes; nullopt for any other key derivation (a costly one
    // such as scrypt included), which is refused.
    std::optional<uint64_t> DerivationIterations(const X509_ALGOR* algorithm)
    {
        if (!algorithm || !algorithm->parameter)
            return std::nullopt;
        if (OBJ_obj2nid(algorithm->algorithm) == NID_pbes2) {
            const Pbe2Param scheme(
                static_cast<PBE2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), algorithm->parameter)));
            // PBES2 nests its key derivation as an algorithm of its own, so the count lies one
            // level deeper than in the older schemes.
            if (!scheme || !scheme->keyfunc || !scheme->keyfunc->parameter
                || OBJ_obj2nid(scheme->keyfunc->algorithm) != NID_id_pbkdf2)
                return std::nullopt;
            const Pbkdf2Param derivation(static_cast<PBKDF2PARAM*>(
                ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), scheme->keyfunc->parameter)));
            return derivation ? Count(derivation->iter) : std::nullopt;
        }
        // The older schemes carry just a salt and a count directly in their parameter. Any other
        // layout fails to unpack and gives nullopt.
        const PbeParam scheme(
            static_cast<PBEPARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), algorithm->parameter)));
        return scheme ? Count(scheme->iter) : std::nullopt;
    }

    // Adds up the iterations a file's key derivations ask for, within the limits.
    class CIterationBudget {
    public:
        explicit CIterationBudget(const CClientCertificateStore::SWorkLimits& limits)
            : m_limits(limits)
        {
        }
        bool Take(std::optional<uint64_t> count)
        {
            // Accepted counts keep m_total at or below the total limit, so the subtraction cannot
            // go below zero, while adding first could overflow. With a total limit of 100 and 70
            // taken, a count of 40 exceeds the remaining 30 and is refused, and m_total stays 70.
            if (!count || *count > m_limits.iterations || *count > m_limits.totalIterations - m_total)
                return false;
            m_total += *count;
            return true;
        }
        // Charges every encrypted key bag, since each has a derivation of its own, and descends
        // into bags that hold other bags. Certificates and other kinds cost nothing here, and a
        // null list passes.
        bool TakeBags(const STACK_OF(PKCS12_SAFEBAG) * bags, int depth = 0)
        {
            for (int i = 0; bags && i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
                const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
                const int kind = PKCS12_SAFEBAG_get_nid(bag);
                if (kind == NID_pkcs8ShroudedKeyBag) {
                    const X509_ALGOR* algorithm = nullptr;
                    X509_SIG_get0(PKCS12_SAFEBAG_get0_pkcs8(bag), &algorithm, nullptr);
                    // X509_SIG_get0 hands out a pointer into the bag, so the algorithm is not
                    // freed here.
                    if (!Take(DerivationIterations(algorithm)))
                        return false;
                } else if (kind == NID_safeContentsBag
                    && (depth >= 4 || !TakeBags(PKCS12_SAFEBAG_get0_safes(bag), depth + 1))) {
                    // The outermost list has depth 0, so four levels of nesting are followed and a
                    // fifth is refused, which bounds the recursion.
                    return false;
                }
            }
            return true;
        }

    private:
        // A reference, not a copy: the limits must outlive the budget.
        const CClientCertificateStore::SWorkLimits& m_limits;
        uint64_t m_total = 0;
    };

    // Whether opening the file with the password stays within the work limits: every count is
    // looked at before the derivation that uses it runs (an encrypted part's contents only
    // after its own, bounded, derivation).
    bool WithinWorkLimits(PKCS12* file, const std::string& password, const CClientCertificateStore::SWorkLimits& limits)
    {
        CIterationBudget budget(limits);
        if (PKCS12_mac_present(file)) {
            const ASN1_INTEGER* iterations = nullptr;
            PKCS12_get0_mac(nullptr, nullptr, nullptr, &iterations, file);
            // PKCS#12 leaves the MAC's count out when it is 1, so an absent number is charged as 1
            // and not refused.
            if (!budget.Take(iterations ? Count(iterations) : std::optional<uint64_t>(1)))
                return false;
        }
        // If the parts cannot be unpacked the loop does not run and the result is true;
        // PKCS12_parse then meets the same damage and reports it.
        std::unique_ptr<STACK_OF(PKCS7), void (*)(STACK_OF(PKCS7)*)> parts(
            PKCS12_unpack_authsafes(file), [](STACK_OF(PKCS7) * p) { sk_PKCS7_pop_free(p, PKCS7_free); });
        const auto freeBags = [](STACK_OF(PKCS12_SAFEBAG) * b) { sk_PKCS12_SAFEBAG_pop_free(b, PKCS12_SAFEBAG_free); };
        for (int i = 0; parts && i < sk_PKCS7_num(parts.get()); ++i) {
            PKCS7* part = sk_PKCS7_value(parts.get(), i);
            std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), decltype(freeBags)> bags(nullptr, freeBags);
            if (PKCS7_type_is_data(part)) {
                bags.reset(PKCS12_unpack_p7data(part));
            } else if (OBJ_obj2nid(part->type) == NID_pkcs7_encrypted) {
                // Each pointer on the way is checked, as a malformed part may lack any of them. A
                // null algorithm has no count and is refused.
                const X509_ALGOR* algorithm = part->d.encrypted && part->d.encrypted->enc_data
                    ? part->d.encrypted->enc_data->algorithm
                    : nullptr;
                // Charged before the decryption below, which runs this very derivation.
                if (!budget.Take(DerivationIterations(algorithm)))
                    return false;
                // A wrong password gives null here, which TakeBags lets pass, so ReadPkcs12 can
                // report it as a password error and not as too much work.
                bags.reset(PKCS12_unpack_p7encdata(part, password.c_str(), -1));
            }
            if (!budget.TakeBags(bags.get()))
                return false;
        }
        // The trial unpacking may have queued errors, which must not turn up as the reason for a
        // later failure.
        ERR_clear_error();
        return true;
    }

    // Takes the most recent entry and then empties the queue. The reason text is a static string
    // of the library, so it outlives the clearing; an empty result means there was no error or no
    // text for it.
    std::string OpenSslReason()
    {
        const unsigned long code = ERR_peek_last_error();
        ERR_clear_error();
        const char* reason = code ? ERR_reason_error_string(code) : nullptr;
        return reason ? reason : "";
    }

} // namespace

CClientCertificateStore::CClientCertificateStore(std::filesystem::path folder)
    : m_folder(folder.empty() ? RegistryDirectory() / "Certificates" : std::move(folder))
{
}

// Takes the first common name of the subject. A null certificate, a subject without one and a
// failed conversion all give an empty string, so callers can pass the result of a failed PEM read
// directly.
std::u16string CClientCertificateStore::CommonName(X509* certificate)
{
    X509_NAME* subject = certificate ? X509_get_subject_name(certificate) : nullptr;
    const int at = subject ? X509_NAME_get_index_by_NID(subject, NID_commonName, -1) : -1;
    if (at < 0)
        return {};
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
    if (length < 0)
        return {};
    std::string text(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
    // The conversion allocated this buffer, unlike the subject and its entry, which stay owned by
    // the certificate.
    OPENSSL_free(utf8);
    return Utf8ToUtf16(text);
}

// Goes from cheap checks to costly ones and stops at the first that fails, with its text in error.
// An identity is returned only with a certificate, its matching key and a name that is not empty.
std::optional<CClientCertificateStore::SIdentity> CClientCertificateStore::ReadPkcs12(
    std::span<const uint8_t> bytes, const std::u16string& password, std::string& error, const SWorkLimits& limits)
{
    ERR_clear_error();
    if (bytes.empty() || bytes.size() > kMaxImportSize) {
        error = "the file is not a certificate file of a person";
        return std::nullopt;
    }
    // d2i_PKCS12 moves the pointer it is given past what it has read, so it gets a variable of its
    // own.
    const unsigned char* at = bytes.data();
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> file(
        d2i_PKCS12(nullptr, &at, static_cast<long>(bytes.size())), &PKCS12_free);
    if (!file) {
        ERR_clear_error();
        error = "the file is not a PKCS#12 certificate file";
        return std::nullopt;
    }
    std::string secret = Utf16ToUtf8(password);
    const SKeyWipe wipeSecret { secret.data(), secret.size() };
    // Must come before PKCS12_parse, which runs the derivations with whatever counts the file
    // names.
    if (!WithinWorkLimits(file.get(), secret, limits)) {
        error = "the file asks for more work to open than a certificate file needs";
        return std::nullopt;
    }
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* chain = nullptr;
    if (PKCS12_parse(file.get(), secret.c_str(), &key, &certificate, &chain) != 1) {
        const std::string reason = OpenSslReason();
        error = "the password is wrong or the file is damaged" + (reason.empty() ? "" : " (" + reason + ")");
        return std::nullopt;
    }
    // Further certificates in the file are not kept. The list may be null, which the call accepts.
    sk_X509_pop_free(chain, X509_free);
    SIdentity identity;
    // Ownership passes on before the checks, so each early return below frees both objects.
    identity.certificate.reset(certificate);
    identity.key.reset(key);
    // PKCS12_parse also succeeds for a file that holds just a certificate or just a key, and
    // leaves the other pointer null.
    if (!certificate || !key) {
        error = "the file holds no certificate with its private key";
        return std::nullopt;
    }
    if (X509_check_private_key(certificate, key) != 1) {
        ERR_clear_error();
        error = "the private key does not belong to the certificate";
        return std::nullopt;
    }
    identity.name = CommonName(certificate);
    if (identity.name.empty()) {
        error = "the certificate has no common name to find it by";
        return std::nullopt;
    }
    return identity;
}

// Returns the common name under which Find will look the identity up, or nullopt with the reason
// in error. The folder is not touched until the key has been protected.
std::optional<std::u16string> CClientCertificateStore::Import(
    std::span<const uint8_t> pkcs12, const std::u16string& password, std::string& error, const SWorkLimits& limits)
{
    auto identity = ReadPkcs12(pkcs12, password, error, limits);
    if (!identity)
        return std::nullopt;
    const std::string certificatePem = Pem(
        [](BIO* b, void* x) { return PEM_write_bio_X509(b, static_cast<X509*>(x)); }, identity->certificate.get());
    // The key in clear lives in memory that is wiped when it is freed, and in copies wiped
    // once it is protected.
    std::string protectedKey;
    bool keyWritten = false;
    {
        BioPtr bio(BIO_new(BIO_s_secmem()));
        char* data = nullptr;
        // No cipher is given, so the PEM text holds the key in clear; the protection is added by
        // CSecretProtector below.
        const long length = bio
                && PEM_write_bio_PrivateKey(bio.get(), identity->key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1
            ? BIO_get_mem_data(bio.get(), &data)
            : 0;
        if (length > 0) {
            keyWritten = true;
            // PEM is ASCII, so each byte becomes one 16-bit unit, and Find can narrow the text
            // again without loss.
            std::u16string keyText(data, data + length);
            const SKeyWipe wipeText { keyText.data(), keyText.size() * sizeof(char16_t) };
            protectedKey = CSecretProtector().Protect(keyText);
        }
    }
    if (certificatePem.empty() || !keyWritten || protectedKey.empty()) {
        error = "the private key cannot be protected";
        return std::nullopt;
    }
    if (!EnsurePrivateDirectory(m_folder)) {
        error = "the folder \"" + m_folder.string() + "\" cannot be made private";
        return std::nullopt;
    }
    // Naming the files by fingerprint lets certificates with the same common name lie side by
    // side, while importing one again replaces its own pair. The colons are dropped, so "AB:CD"
    // becomes "ABCD".
    std::string stem = CSSLConnection::Fingerprint(identity->certificate.get());
    stem.erase(std::remove(stem.begin(), stem.end(), ':'), stem.end());
    // The key first: a certificate is only listed once its key is there.
    if (!WriteCrashSafe(m_folder / (stem + ".key"), protectedKey)
        || !WriteCrashSafe(m_folder / (stem + ".pem"), certificatePem)) {
        // If only the second write failed, the key file stays behind. Without its certificate file
        // neither Names nor Find takes notice of it.
        error = "the certificate cannot be written to \"" + m_folder.string() + "\"";
        return std::nullopt;
    }
    return identity->name;
}

// Lists what the certificate files say and does not open the keys, so a listed name may still give
// nothing in Find. Files that are too large, unreadable or without a common name are skipped.
std::vector<std::u16string> CClientCertificateStore::Names() const
{
    std::vector<std::u16string> names;
    std::error_code error;
    // With the error code given, a missing folder yields no entries and so an empty list, not an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, error)) {
        if (entry.path().extension() != ".pem")
            continue;
        const auto pem = ReadSmallFile(entry.path());
        if (!pem)
            continue;
        // The BIO reads from the string without copying it, so pem must outlive it.
        BioPtr bio(BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size())));
        std::unique_ptr<X509, X509Free> certificate(
            bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
        std::u16string name = CommonName(certificate.get());
        if (!name.empty())
            names.push_back(std::move(name));
    }
    ERR_clear_error();
    std::sort(names.begin(), names.end());
    // Removes only neighbouring duplicates and so depends on the sort. Certificates that share a
    // common name appear once.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Returns the first identity in path order that has the name and a usable key. A match whose key
// is missing, unreadable or foreign does not end the search: another certificate of the same name
// may still serve.
std::optional<CClientCertificateStore::SIdentity> CClientCertificateStore::Find(const std::u16string& commonName) const
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, error))
        if (entry.path().extension() == ".pem")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end()); // the same choice every time
    for (const auto& path : files) {
        const auto pem = ReadSmallFile(path);
        auto keyPath = path;
        // replace_extension changes keyPath itself, which is why it is a copy: path belongs to the
        // list.
        const auto protectedKey = pem ? ReadSmallFile(keyPath.replace_extension(".key")) : std::nullopt;
        if (!protectedKey)
            continue;
        BioPtr bio(BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size())));
        SIdentity identity;
        identity.certificate.reset(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
        identity.name = CommonName(identity.certificate.get());
        // Compared before the key is unprotected, so the secrets of other certificates are not
        // brought into memory.
        if (identity.name != commonName)
            continue;
        std::u16string keyText = CSecretProtector().Unprotect(*protectedKey);
        const SKeyWipe wipeText { keyText.data(), keyText.size() * sizeof(char16_t) };
        // Undoes the widening done in Import. This is a second clear copy of the key and needs a
        // wiper of its own.
        std::string keyPem(keyText.begin(), keyText.end());
        const SKeyWipe wipePem { keyPem.data(), keyPem.size() };
        // Declared last of these, so the BIO goes before the bytes it points into are wiped and
        // freed.
        BioPtr keyBio(BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())));
        identity.key.reset(keyBio ? PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr) : nullptr);
        // Text that is not a PEM key leaves a null key, and the two files could have been mixed
        // up, so the pair is checked again on each load.
        if (identity.key && X509_check_private_key(identity.certificate.get(), identity.key.get()) == 1) {
            ERR_clear_error();
            return identity;
        }
    }
    ERR_clear_error();
    return std::nullopt;
}

} // namespace kavro::meetings
