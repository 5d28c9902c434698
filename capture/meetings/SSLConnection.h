#pragma once
// The session's TLS side, on OpenSSL. It owns no socket: the session hands
// it the bytes it received and sends the bytes it is given, so the handshake
// runs on the session's event loop without blocking it. The server's
// certificate is checked against the name the session connected to (host
// name or address) and the system's trust store, plus one private CA file
// when the settings name one.
//
// Encryption and decryption may be entered from different threads (the
// session sends from any thread); the layer's own lock serialises them.
// Lock order: the session's send lock, its queue lock, then this lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace kavro::meetings {

class CSSLConnection {
public:
    enum class EHandshake { InProgress, Done, Failed };

    CSSLConnection();
    virtual ~CSSLConnection();
    CSSLConnection(const CSSLConnection&) = delete;
    CSSLConnection& operator=(const CSSLConnection&) = delete;

    // True when TLS can be tried on the next connection. A certificate name
    // asks for the client certificate of that common name from the personal
    // store (CClientCertificateStore); without one the next handshake fails.
    // The other two values are kept, unused.
    bool Init(const std::u16string& certificateName, int option, int enabledProtocols);
    // A PEM file of certificate authorities trusted besides the system's;
    // empty for none. Read at the next handshake.
    void SetPrivateCaFile(const std::string& path) { m_privateCaFile = path; }
    // A PEM file of certificate revocation lists; empty for none. With one,
    // a server certificate its issuer revoked is refused; one whose issuer
    // has no list in the file is accepted, its status unknown.
    void SetRevocationListFile(const std::string& path) { m_revocationFile = path; }
    // SHA-256 fingerprints ("AB:CD:..") of server certificates the person
    // chose to trust for the next server: such a certificate is accepted
    // whoever issued it and whatever names it holds.
    void SetTrustedFingerprints(std::vector<std::string> fingerprints)
    {
        m_trustedFingerprints = std::move(fingerprints);
    }

    bool IsTlsUp() const { return m_tlsUp; }
    // From the switch to TLS until the next connection nothing may leave in
    // clear: frames are encrypted or not sent at all.
    void ForbidClearText() { m_noClearText = true; }
    void AllowClearText() { m_noClearText = false; }
    bool IsClearTextAllowed() const { return !m_noClearText; }
    bool IsHandshakeInProgress() const { return m_handshaking; }

    // Starts the client handshake towards targetName; `out` receives the
    // first bytes to send as they are. False when it cannot start.
    bool BeginHandshake(const std::u16string& targetName, std::vector<uint8_t>& out);
    // Takes bytes the server sent during the handshake; `out` receives what
    // must go back as it is. Bytes that follow the server's last handshake
    // message are kept for the first DecryptInPlace.
    EHandshake ContinueHandshake(std::span<const uint8_t> received, std::vector<uint8_t>& out);

    // Appends one frame, encrypted, to the queue.
    bool EncryptToQueue(std::span<const uint8_t> frame, std::vector<uint8_t>& queue);
    // Decrypts the first `length` received bytes of `buffer` together with
    // any bytes kept from before, and puts the plaintext at its start (the
    // buffer grows when the plaintext is longer). Returns the plaintext
    // length, 0 while a record is incomplete. After a fault HasTlsFailed.
    size_t DecryptInPlace(std::vector<uint8_t>& buffer, size_t length);
    // What the layer produced on its own while decrypting (answers the
    // protocol asks for); goes to the socket after what is queued.
    void TakeTlsOutput(std::vector<uint8_t>& queue);
    bool HasTlsFailed() const { return m_failed; }
    // The server ended the secure connection as the protocol asks (its close notification): the
    // end of a connection, not a fault of it.
    bool WasEndedByServer() const { return m_endedByServer; }
    // TLS came up on this connection (since the last BeginHandshake).
    bool CameUp() const { return m_cameUp; }
    // Ends TLS: the close notification to send, when TLS was up.
    std::vector<uint8_t> ShutdownTls();

    // Why the last handshake or decryption failed, for the person.
    const std::string& TlsErrorText() const { return m_errorText; }
    // The last handshake failed on the server's certificate, which the
    // person may choose to trust; its fingerprint is PeerFingerprint.
    bool IsCertificateRefused() const { return m_certificateRefused; }
    // SHA-256 of the server certificate of the last handshake, even a
    // refused one; empty when none came.
    const std::string& PeerFingerprint() const { return m_peerFingerprint; }
    // The last handshake could not tell whether the server's certificate
    // was revoked (no list from its issuer).
    bool IsRevocationUnknown() const { return m_revocationUnknown; }

    // "AB:CD:.." of the SHA-256 of a certificate's DER bytes.
    static std::string Fingerprint(const void* x509);

private:
    struct SState;

    void Fail(const std::string& why);
    static int VerifyServer(int preverified, void* storeContext);
    void DrainOutput(std::vector<uint8_t>& out);
    void Release();

    std::unique_ptr<SState> m_state;
    std::mutex m_lock;
    std::string m_privateCaFile;
    std::string m_revocationFile;
    std::vector<std::string> m_trustedFingerprints;
    std::string m_peerFingerprint;
    bool m_certificateRefused = false;
    int m_refusal = 0; // the check's error that refused the server's certificate
    bool m_revocationUnknown = false;
    std::u16string m_certificateName;
    std::vector<uint8_t> m_plaintext;
    std::string m_errorText;
    // Read by sends on other threads.
    std::atomic<bool> m_tlsUp = false;
    std::atomic<bool> m_handshaking = false;
    std::atomic<bool> m_noClearText = false;
    bool m_failed = false;
    bool m_endedByServer = false;
    bool m_cameUp = false;
};

} // namespace kavro::meetings
