#pragma once
// Passwords and security codes of archived meetings are kept only as salted
// PBKDF2-HMAC-SHA256 hashes and compared in constant time.

#include <string>

namespace kavro::meetingserver {

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>"; empty for an empty secret.
std::string HashSecret(const std::u16string& secret, int iterations = 60000);
// True when the secret matches the stored hash; an empty hash matches only an
// empty secret. A malformed hash matches nothing.
bool CheckSecret(const std::u16string& secret, const std::string& stored);

} // namespace kavro::meetingserver
