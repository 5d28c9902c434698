#pragma once
// The session's TLS side. The in-band TLS layer is not part of this build
// yet: Init reports the security interface unusable, so every connection
// takes the plain road, while the session already runs the steps around it
// (probe 178, reply 179, the 176 switch and the fallbacks).

#include <cstdint>
#include <string>
#include <vector>

namespace kavro::meetings {

class CSSLConnection {
public:
    virtual ~CSSLConnection() = default;

    // True when TLS can be tried on the next connection.
    bool Init(const std::u16string& certificateName, int, int) { return false; }
    bool IsTlsUp() const { return false; }
    bool IsHandshakeInProgress() const { return false; }
    // The client handshake with the server address as target name.
    bool Handshake(const std::u16string& targetName) { return false; }
    void ShutdownTls() { }
    bool EncryptToQueue(const std::vector<uint8_t>& frame, std::vector<uint8_t>& queue) { return false; }
    // Decrypts in place; the plaintext length.
    size_t DecryptInPlace(uint8_t* data, size_t length) { return length; }
};

} // namespace kavro::meetings
