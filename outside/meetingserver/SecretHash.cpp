/*
 * Turns a secret into a text that carries its own iteration count and salt, and checks secrets
 * against such texts. HashSecret draws a new salt on each call, so one secret gives differing
 * texts; CheckSecret takes count and salt back out of the text and repeats the same derivation
 * over the secret's UTF-8 bytes. The default count can therefore change while older texts still
 * check.
 */
#include "outside/meetingserver/SecretHash.h"

#include "platform/base/CodePage.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <vector>

namespace kavro::meetingserver {

namespace {

    constexpr size_t kSaltBytes = 16;
    constexpr size_t kHashBytes = 32;
    // Bounds the work a stored text can ask of one check. A count passed to HashSecret must stay
    // within it, or CheckSecret refuses the result.
    constexpr int kMaxIterations = 10'000'000;

    std::string Hex(const unsigned char* data, size_t n)
    {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (size_t i = 0; i < n; ++i) {
            out += digits[data[i] >> 4];
            out += digits[data[i] & 15];
        }
        return out;
    }

    // Accepts just the lower-case form Hex writes: "a3" gives 10 * 16 + 3 = 163. After a failure,
    // out may hold the bytes read so far.
    bool Unhex(const std::string& text, std::vector<unsigned char>& out)
    {
        if (text.size() % 2)
            return false;
        out.clear();
        for (size_t i = 0; i < text.size(); i += 2) {
            auto digit = [](char c) -> int {
                if (c >= '0' && c <= '9')
                    return c - '0';
                if (c >= 'a' && c <= 'f')
                    return c - 'a' + 10;
                return -1;
            };
            const int hi = digit(text[i]);
            const int lo = digit(text[i + 1]);
            if (hi < 0 || lo < 0)
                return false;
            out.push_back(static_cast<unsigned char>(hi * 16 + lo));
        }
        return true;
    }

    bool Derive(const std::string& secret, const std::vector<unsigned char>& salt, int iterations,
        unsigned char (&hash)[kHashBytes])
    {
        return PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()), salt.data(),
                   static_cast<int>(salt.size()), iterations, EVP_sha256(), kHashBytes, hash)
            == 1;
    }

} // namespace

std::string HashSecret(const std::u16string& secret, int iterations)
{
    if (secret.empty())
        return {};
    std::vector<unsigned char> salt(kSaltBytes);
    unsigned char hash[kHashBytes];
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1
        || !Derive(Utf16ToUtf8(secret), salt, iterations, hash))
        std::abort(); // no randomness or no hash: never store a secret unprotected
    return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + Hex(salt.data(), salt.size()) + "$"
        + Hex(hash, kHashBytes);
}

bool CheckSecret(const std::u16string& secret, const std::string& stored)
{
    if (stored.empty())
        return secret.empty();
    const std::string prefix = "pbkdf2-sha256$";
    if (stored.compare(0, prefix.size(), prefix) != 0)
        return false;
    const size_t a = prefix.size();
    const size_t b = stored.find('$', a);
    // A missing first separator makes c npos as well, so the one test below covers both.
    const size_t c = b == std::string::npos ? b : stored.find('$', b + 1);
    if (c == std::string::npos)
        return false;
    const std::string count = stored.substr(a, b - a);
    char* end = nullptr;
    const long iterations = std::strtol(count.c_str(), &end, 10);
    std::vector<unsigned char> salt;
    std::vector<unsigned char> expected;
    // *end catches trailing text such as "60000x", and an overflowing count comes back from strtol
    // as LONG_MAX or LONG_MIN, outside the range. The hash length must be checked here because the
    // comparison below reads kHashBytes from it.
    if (count.empty() || *end || iterations < 1 || iterations > kMaxIterations
        || !Unhex(stored.substr(b + 1, c - b - 1), salt) || !Unhex(stored.substr(c + 1), expected)
        || expected.size() != kHashBytes)
        return false;
    unsigned char hash[kHashBytes];
    if (!Derive(Utf16ToUtf8(secret), salt, static_cast<int>(iterations), hash))
        return false;
    return CRYPTO_memcmp(hash, expected.data(), kHashBytes) == 0;
}

} // namespace kavro::meetingserver
