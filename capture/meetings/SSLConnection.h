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
    // asks for a client certificate, which this platform does not keep: the
    // next handshake then fails. The other two values are kept, unused.
    bool Init(const std::u16string& certificateName, int option, int enabledProtocols);
    // A PEM file of certificate authorities trusted besides the system's;
    // empty for none. Read at the next handshake.
    void SetPrivateCaFile(const std::string& path) { m_privateCaFile = path; }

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
    // Ends TLS: the close notification to send, when TLS was up.
    std::vector<uint8_t> ShutdownTls();

    // Why the last handshake or decryption failed, for the person.
    const std::string& TlsErrorText() const { return m_errorText; }

private:
    struct SState;

    void Fail(const std::string& why);
    void DrainOutput(std::vector<uint8_t>& out);
    void Release();

    std::unique_ptr<SState> m_state;
    std::mutex m_lock;
    std::string m_privateCaFile;
    std::u16string m_certificateName;
    std::vector<uint8_t> m_plaintext;
    std::string m_errorText;
    // Read by sends on other threads.
    std::atomic<bool> m_tlsUp = false;
    std::atomic<bool> m_handshaking = false;
    std::atomic<bool> m_noClearText = false;
    bool m_failed = false;
};

} // namespace kavro::meetings
