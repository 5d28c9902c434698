/*
 * Runs the client side of TLS without touching a socket: received bytes go into one memory BIO,
 * and what OpenSSL wants to send is collected from another into the caller's buffer.
 * BeginHandshake builds the state and yields the first message, ContinueHandshake is fed until it
 * reports Done, and only then do EncryptToQueue and DecryptInPlace work. The caller must send
 * whatever these calls append to its output. Server certificates are judged in VerifyServer, which
 * leaves its findings in the connection object for ContinueHandshake to turn into an error. The
 * public steps take m_lock, while Release, Fail and DrainOutput rely on their caller for it.
 */
#include "capture/meetings/SSLConnection.h"

#include "capture/meetings/ClientCertificateStore.h"
#include "platform/base/CodePage.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

namespace kavro::meetings {

namespace {

    constexpr size_t kReadChunk = 16384;

    bool IsAddress(const std::string& name)
    {
        // 16 bytes hold an IPv6 address, the larger of the two forms.
        unsigned char scratch[16];
        return inet_pton(AF_INET, name.c_str(), scratch) == 1 || inet_pton(AF_INET6, name.c_str(), scratch) == 1;
    }

    std::string OpenSslErrorText()
    {
        std::string text;
        // ERR_get_error removes each entry it returns, so this also empties the thread's error
        // queue and a later failure does not repeat old text.
        while (unsigned long code = ERR_get_error()) {
            char line[256] = {};
            ERR_error_string_n(code, line, sizeof line);
            if (!text.empty())
                text += "; ";
            text += line;
        }
        return text;
    }

    // A file as it was on disk (path, size, time).
    std::string FileKey(const std::string& path)
    {
        if (path.empty())
            return {};
        struct stat info { };
        // A file that cannot be examined is known by its path alone, so the key changes as soon as
        // the file appears.
        if (::stat(path.c_str(), &info) != 0)
            return path;
        return path + '\n' + std::to_string(info.st_size) + '\n' + std::to_string(info.st_mtim.tv_sec) + '.'
            + std::to_string(info.st_mtim.tv_nsec);
    }

    // The SSL's connection object, for the certificate check.
    int ConnectionIndex()
    {
        // The index is reserved once for the process; the initialisation of a local static is
        // thread-safe.
        static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        return index;
    }

    // These errors say that no usable revocation list was at hand, not that the certificate was
    // found revoked.
    bool RevocationUnknown(int error)
    {
        switch (error) {
        case X509_V_ERR_UNABLE_TO_GET_CRL:
        case X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER:
        case X509_V_ERR_CRL_HAS_EXPIRED:
        case X509_V_ERR_CRL_NOT_YET_VALID:
            return true;
        default:
            return false;
        }
    }

    // A client context trusting the system's store and caFile, with the
    // revocation lists of crlFile. Reading the system's store takes a
    // noticeable while, so the context is kept for the next connection while
    // the files are the same. A new reference.
    SSL_CTX* ClientContext(const std::string& caFile, const std::string& crlFile, std::string& why)
    {
        static std::mutex lock;
        static SSL_CTX* kept = nullptr;
        static std::string keptKey;
        // A path cannot contain a zero character, so the two halves cannot run into each other and
        // make different file pairs look equal.
        const std::string key = FileKey(caFile) + '\0' + FileKey(crlFile);
        std::lock_guard guard(lock);
        if (kept && keptKey == key) {
            // The static variable keeps its own reference, and the caller gets another one to
            // free.
            SSL_CTX_up_ref(kept);
            return kept;
        }
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        if (!ctx) {
            why = OpenSslErrorText();
            return nullptr;
        }
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        if (SSL_CTX_set_default_verify_paths(ctx) != 1) {
            why = "the system's trusted certificates cannot be read: " + OpenSslErrorText();
            SSL_CTX_free(ctx);
            return nullptr;
        }
        if (!caFile.empty() && SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr) != 1) {
            why = "the private certificate authority file \"" + caFile + "\" cannot be read";
            SSL_CTX_free(ctx);
            return nullptr;
        }
        // This only loads the lists; checking against them is switched on for each connection in
        // BeginHandshake.
        if (!crlFile.empty()) {
            X509_LOOKUP* lookup = X509_STORE_add_lookup(SSL_CTX_get_cert_store(ctx), X509_LOOKUP_file());
            if (!lookup || X509_load_crl_file(lookup, crlFile.c_str(), X509_FILETYPE_PEM) <= 0) {
                why = "the revocation list file \"" + crlFile + "\" cannot be read";
                SSL_CTX_free(ctx);
                return nullptr;
            }
        }
        // Connections made from the old context hold references of their own, so it lives until
        // the last of them is gone. The kept context is replaced only after the new one loaded
        // completely; a failure above leaves it in place.
        if (kept)
            SSL_CTX_free(kept);
        kept = ctx;
        keptKey = key;
        SSL_CTX_up_ref(ctx);
        return ctx;
    }

} // namespace

struct CSSLConnection::SState {
    // Members of the state, not of the file's anonymous namespace: a field of an unnamed type
    // would give this class a subobject of internal linkage in a unity batch.
    struct SContextFree {
        void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
    };
    struct SSslFree {
        void operator()(SSL* s) const { SSL_free(s); }
    };
    std::unique_ptr<SSL_CTX, SContextFree> context;
    std::unique_ptr<SSL, SSslFree> ssl;
    BIO* input = nullptr; // owned by ssl: what the server sent
    BIO* output = nullptr; // owned by ssl: what goes to the server
};

CSSLConnection::CSSLConnection() = default;

CSSLConnection::~CSSLConnection() { Release(); }

bool CSSLConnection::Init(const std::u16string& certificateName, int, int)
{
    // OpenSSL is linked in, so TLS is always there to be tried.
    m_certificateName = certificateName;
    return true;
}

void CSSLConnection::Release()
{
    // Freeing the SSL frees both BIOs with it. The error text, the fingerprint and the flags about
    // the last attempt stay readable until the next BeginHandshake.
    m_state.reset();
    m_tlsUp = false;
    m_handshaking = false;
}

// Leaves m_state alive, because an alert for the server may still be waiting in the output BIO;
// the flags alone make later calls refuse to work.
void CSSLConnection::Fail(const std::string& why)
{
    m_errorText = why.empty() ? std::string("TLS failure") : why;
    m_failed = true;
    m_handshaking = false;
    m_tlsUp = false;
}

void CSSLConnection::DrainOutput(std::vector<uint8_t>& out)
{
    // Straight into the caller's buffer: no second copy of the records.
    while (size_t pending = BIO_ctrl_pending(m_state->output)) {
        const size_t at = out.size();
        out.resize(at + pending);
        const int n = BIO_read(m_state->output, out.data() + at, static_cast<int>(pending));
        // Trims the buffer to what was really read; a failed read returns 0 or less and then adds
        // nothing.
        out.resize(at + static_cast<size_t>(std::max(n, 0)));
        if (n <= 0)
            break;
    }
}

std::string CSSLConnection::Fingerprint(const void* x509)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!x509 || X509_digest(static_cast<const X509*>(x509), EVP_sha256(), digest, &length) != 1)
        return {};
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    // Each byte becomes two capital hex digits, high half first, with colons between: the 32 bytes
    // of SHA-256 give 32 * 2 + 31 = 95 characters. Trusted fingerprints are compared as text, so
    // they must have exactly this form.
    for (unsigned int i = 0; i < length; ++i) {
        if (i)
            text += ':';
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

// OpenSSL calls this while it checks the chain, possibly several times in one handshake, and a
// return of 1 lets the check go on. It runs inside SSL_do_handshake, so m_lock is already held by
// the calling thread and must not be taken here.
int CSSLConnection::VerifyServer(int preverified, void* storeContext)
{
    auto* store = static_cast<X509_STORE_CTX*>(storeContext);
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* self = ssl ? static_cast<CSSLConnection*>(SSL_get_ex_data(ssl, ConnectionIndex())) : nullptr;
    if (!self)
        return preverified;
    // The server's own certificate is recorded, not the one of the chain being looked at, so that
    // even a refused server's fingerprint can be shown.
    if (X509* leaf = X509_STORE_CTX_get0_cert(store))
        self->m_peerFingerprint = Fingerprint(leaf);
    if (preverified)
        return 1;
    const int error = X509_STORE_CTX_get_error(store);
    // A status nobody can tell does not refuse the server; a revoked
    // certificate does, even one the person trusted.
    if (RevocationUnknown(error)) {
        self->m_revocationUnknown = true;
        return 1;
    }
    const auto& trusted = self->m_trustedFingerprints;
    if (error != X509_V_ERR_CERT_REVOKED && !self->m_peerFingerprint.empty()
        && std::find(trusted.begin(), trusted.end(), self->m_peerFingerprint) != trusted.end())
        return 1;
    // Kept because OpenSSL's own error queue would only say that verification failed, not why.
    self->m_refusal = error;
    return 0;
}

bool CSSLConnection::BeginHandshake(const std::u16string& targetName, std::vector<uint8_t>& out)
{
    std::lock_guard lock(m_lock);
    // Everything of an earlier attempt is cleared first, so an object can be used for another
    // connection and its results never mix with old ones.
    Release();
    m_failed = false;
    m_endedByServer = false;
    m_cameUp = false;
    m_certificateRefused = false;
    m_refusal = X509_V_OK;
    m_revocationUnknown = false;
    m_peerFingerprint.clear();
    m_errorText.clear();
    ERR_clear_error();
    std::optional<CClientCertificateStore::SIdentity> identity;
    // Without a certificate name the connection goes on with no client certificate; a name that is
    // not found is an error.
    if (!m_certificateName.empty()) {
        identity = CClientCertificateStore().Find(m_certificateName);
        if (!identity) {
            Fail("no client certificate named \"" + Utf16ToUtf8(m_certificateName) + "\" is available");
            return false;
        }
    }
    const std::string name = Utf16ToUtf8(targetName);
    if (name.empty()) {
        Fail("no server name to check the certificate against");
        return false;
    }
    // Built in a local variable and moved to m_state only when complete, so an early return frees
    // everything and leaves no half-made connection behind.
    auto state = std::make_unique<SState>();
    std::string why;
    state->context.reset(ClientContext(m_privateCaFile, m_revocationFile, why));
    if (!state->context) {
        Fail(why);
        return false;
    }
    state->ssl.reset(SSL_new(state->context.get()));
    if (!state->ssl) {
        Fail(OpenSslErrorText());
        return false;
    }
    SSL* ssl = state->ssl.get();
    // VerifyServer finds the object through this pointer, so the object must stay at the same
    // address as long as the SSL exists.
    SSL_set_ex_data(ssl, ConnectionIndex(), this);
    SSL_set_verify(ssl, SSL_VERIFY_PEER,
        [](int preverified, X509_STORE_CTX* store) { return CSSLConnection::VerifyServer(preverified, store); });
    // CRL_CHECK alone looks at the server's certificate only; CRL_CHECK_ALL extends the check to
    // the whole chain.
    if (!m_revocationFile.empty())
        X509_VERIFY_PARAM_set_flags(SSL_get0_param(ssl), X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    // The last call makes sure that the private key belongs to the certificate.
    if (identity
        && (SSL_use_certificate(ssl, identity->certificate.get()) != 1
            || SSL_use_PrivateKey(ssl, identity->key.get()) != 1 || SSL_check_private_key(ssl) != 1)) {
        Fail("the client certificate \"" + Utf16ToUtf8(m_certificateName) + "\" cannot be used");
        return false;
    }
    // The certificate must name the server we meant to reach: a host name
    // is matched against its names, an address against its addresses.
    if (IsAddress(name)) {
        if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str()) != 1) {
            Fail("not a server address: " + name);
            return false;
        }
    } else {
        // Wildcards that stand for only part of a label, as in "w*.lab.test", do not match. The
        // same name is also sent to the server in the handshake, so that one with several
        // certificates can choose the right one.
        SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (SSL_set1_host(ssl, name.c_str()) != 1 || SSL_set_tlsext_host_name(ssl, name.c_str()) != 1) {
            Fail("not a server name: " + name);
            return false;
        }
    }
    state->input = BIO_new(BIO_s_mem());
    state->output = BIO_new(BIO_s_mem());
    if (!state->input || !state->output) {
        // One of the two may exist, and the SSL does not own them yet, so both are freed by hand;
        // BIO_free accepts null.
        BIO_free(state->input);
        BIO_free(state->output);
        Fail(OpenSslErrorText());
        return false;
    }
    // An empty memory source means "wait for more", not the end.
    BIO_set_mem_eof_return(state->input, -1);
    // From here on the SSL owns both BIOs, and the pointers in the state are only borrowed.
    SSL_set_bio(ssl, state->input, state->output);
    SSL_set_connect_state(ssl);
    m_state = std::move(state);
    m_handshaking = true;
    const int r = SSL_do_handshake(ssl);
    // The first call writes the client's opening message and then finds no input, so WANT_READ is
    // the expected result and anything else a failure.
    if (r != 1 && SSL_get_error(ssl, r) != SSL_ERROR_WANT_READ) {
        Fail(OpenSslErrorText());
        m_state.reset();
        return false;
    }
    DrainOutput(out);
    return true;
}

CSSLConnection::EHandshake CSSLConnection::ContinueHandshake(
    std::span<const uint8_t> received, std::vector<uint8_t>& out)
{
    std::lock_guard lock(m_lock);
    if (!m_handshaking || !m_state)
        return EHandshake::Failed;
    ERR_clear_error();
    SSL* ssl = m_state->ssl.get();
    // An empty receive is allowed and merely tries the handshake again with what is already there.
    if (!received.empty() && BIO_write(m_state->input, received.data(), static_cast<int>(received.size())) <= 0) {
        Fail(OpenSslErrorText());
        return EHandshake::Failed;
    }
    const int r = SSL_do_handshake(ssl);
    // Alerts for the server go out even when the handshake failed.
    DrainOutput(out);
    if (r == 1) {
        m_handshaking = false;
        m_tlsUp = true;
        m_cameUp = true;
        return EHandshake::Done;
    }
    const int error = SSL_get_error(ssl, r);
    // The server's message is not complete yet; the caller comes back with the next bytes it
    // receives.
    if (error == SSL_ERROR_WANT_READ)
        return EHandshake::InProgress;
    // The stored refusal is tested first, as it names the exact reason.
    if (m_refusal != X509_V_OK) {
        Fail(std::string("the server's certificate was refused: ") + X509_verify_cert_error_string(m_refusal));
        // A revoked certificate is not the person's to trust.
        m_certificateRefused = m_refusal != X509_V_ERR_CERT_REVOKED;
    } else
        Fail(OpenSslErrorText());
    return EHandshake::Failed;
}

bool CSSLConnection::EncryptToQueue(std::span<const uint8_t> frame, std::vector<uint8_t>& queue)
{
    std::lock_guard lock(m_lock);
    if (!m_tlsUp || !m_state)
        return false;
    size_t written = 0;
    while (written < frame.size()) {
        // At most 1 MiB goes into one call: a frame of 2.5 MiB takes three, the last with half a
        // MiB. An empty frame skips the loop and succeeds.
        size_t chunk = std::min(frame.size() - written, size_t { 1 } << 20);
        size_t done = 0;
        if (SSL_write_ex(m_state->ssl.get(), frame.data() + written, chunk, &done) != 1 || done == 0) {
            Fail(OpenSslErrorText());
            // Records encrypted before the failure, and an alert if there is one, still reach the
            // queue although the call reports false.
            DrainOutput(queue);
            return false;
        }
        written += done;
    }
    DrainOutput(queue);
    return true;
}

size_t CSSLConnection::DecryptInPlace(std::vector<uint8_t>& buffer, size_t length)
{
    std::lock_guard lock(m_lock);
    if (!m_tlsUp || !m_state)
        return 0;
    length = std::min(length, buffer.size());
    ERR_clear_error();
    // A length of 0 is no error: bytes that arrived together with the end of the handshake already
    // wait in the input BIO, and the loop below reads them.
    if (length && BIO_write(m_state->input, buffer.data(), static_cast<int>(length)) <= 0) {
        Fail(OpenSslErrorText());
        return 0;
    }
    // What is held is at most one unfinished record plus this receive, so
    // the plaintext stays within that too.
    m_plaintext.clear();
    SSL* ssl = m_state->ssl.get();
    // Reads until OpenSSL asks for more input, because one receive can hold several records. Room
    // for a chunk is added before each read and cut back to what arrived, so a failed read leaves
    // nothing extra.
    for (;;) {
        const size_t at = m_plaintext.size();
        m_plaintext.resize(at + kReadChunk);
        size_t got = 0;
        const int r = SSL_read_ex(ssl, m_plaintext.data() + at, kReadChunk, &got);
        m_plaintext.resize(at + got);
        if (r == 1)
            continue;
        const int error = SSL_get_error(ssl, 0);
        if (error == SSL_ERROR_WANT_READ)
            break;
        // The server closed the TLS session in the regular way. Data decrypted before that is
        // still returned below; the next call returns 0 because Fail cleared m_tlsUp.
        if (error == SSL_ERROR_ZERO_RETURN) {
            Fail("the server ended the secure connection");
            m_endedByServer = true;
        } else {
            Fail(OpenSslErrorText());
        }
        break;
    }
    // The plaintext can be longer than this receive when it completes a record begun earlier. The
    // buffer grows to the next full KiB above: 5000 bytes give (4 + 1) * 1024 = 5120.
    if (buffer.size() < m_plaintext.size())
        buffer.resize((m_plaintext.size() / 1024 + 1) * 1024);
    std::copy(m_plaintext.begin(), m_plaintext.end(), buffer.begin());
    return m_plaintext.size();
}

// Reading can also produce output, such as the answer to a TLS 1.3 key update, which would stay in
// the BIO if nobody collected it.
void CSSLConnection::TakeTlsOutput(std::vector<uint8_t>& queue)
{
    std::lock_guard lock(m_lock);
    if (m_state)
        DrainOutput(queue);
}

std::vector<uint8_t> CSSLConnection::ShutdownTls()
{
    std::lock_guard lock(m_lock);
    std::vector<uint8_t> closeNotify;
    if (m_state && m_tlsUp) {
        // Called once, this only writes the closing alert and does not wait for the server's. It
        // must be drained before Release, which frees the BIO that holds it.
        SSL_shutdown(m_state->ssl.get());
        DrainOutput(closeNotify);
    }
    Release();
    return closeNotify;
}

} // namespace kavro::meetings
