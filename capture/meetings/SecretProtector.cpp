/*
 * Turns a secret into printable text and back, sealed with a key kept in a file on disk. Protect
 * and Unprotect both get the key from Key, but only Protect lets it make one. The sealed bytes are
 * nonce, cipher text and tag, in that order, and both methods work out their offsets from the same
 * sizes, so a change of layout has to reach both. The object holds only the path: the file is
 * opened and checked again whenever a key is needed.
 */
#include "capture/meetings/SecretProtector.h"

#include "platform/base/CodePage.h"
#include "platform/system/SystemPaths.h"

#include <QByteArray>

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace kavro::meetings {

namespace {
    constexpr size_t kKeySize = 32;
    constexpr int kNonceSize = 12;
    constexpr int kTagSize = 16;
    constexpr char kPrefix[] = "v1:";

    // Wipes a secret's clear bytes when it goes out of scope.
    struct SSecretWipe {
        // Points into memory it does not own, so the buffer must neither move nor be freed before
        // this object goes.
        void* bytes;
        size_t size;
        ~SSecretWipe() { OPENSSL_cleanse(bytes, size); }
    };

    using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

    // The checks run on the open descriptor, not the path, so the file checked is the file read.
    // Mode 0600 passes; 0640 fails on the 0077 mask.
    bool ReadKey(int fd, std::string& key)
    {
        struct stat info { };
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
            || (info.st_mode & 0077) != 0 || info.st_size != static_cast<off_t>(kKeySize))
            return false;
        key.resize(kKeySize);
        return ::pread(fd, key.data(), kKeySize, 0) == static_cast<ssize_t>(kKeySize);
    }
} // namespace

CSecretProtector::CSecretProtector(std::filesystem::path keyFile)
    : m_keyFile(keyFile.empty() ? RegistryDirectory() / "secret.key" : std::move(keyFile))
{
}

std::optional<std::string> CSecretProtector::Key(bool create) const
{
    std::string key;
    int fd = ::open(m_keyFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        const bool ok = ReadKey(fd, key);
        ::close(fd);
        return ok ? std::optional(key) : std::nullopt;
    }
    // errno is still the one open left. Only a missing file leads to a new key: one that exists
    // but was refused is never replaced, since values sealed with it would no longer open.
    if (!create || errno != ENOENT || !EnsurePrivateDirectory(m_keyFile.parent_path()))
        return std::nullopt;
    key.resize(kKeySize);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(kKeySize)) != 1)
        return std::nullopt;
    // Made whole under a temporary name, so no reader sees half a key.
    const auto temporary = m_keyFile.string() + ".new";
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::nullopt;
    // The bytes are flushed to disk before the file gets its final name.
    bool ok = ::write(fd, key.data(), kKeySize) == static_cast<ssize_t>(kKeySize) && ::fsync(fd) == 0;
    // close comes first in the expression so the descriptor is released even when the write
    // failed.
    ok = ::close(fd) == 0 && ok;
    // Another program may have made the key meanwhile: its key wins.
    if (!ok || ::link(temporary.c_str(), m_keyFile.c_str()) != 0) {
        ::unlink(temporary.c_str());
        // link fails when the name is already taken, which is how the other key wins. Passing
        // false reads that key and keeps this from recursing further.
        return ok ? Key(false) : std::nullopt;
    }
    ::unlink(temporary.c_str());
    return key;
}

std::string CSecretProtector::Protect(const std::u16string& secret) const
{
    auto key = Key(true);
    if (!key)
        return {};
    // The secret in clear is wiped from memory when the sealing is done.
    std::string plain = Utf16ToUtf8(secret);
    const SSecretWipe wipe { plain.data(), plain.size() };
    // GCM does not pad, so the cipher text is as long as the UTF-8 text: 5 bytes give 12 + 5 + 16
    // = 33, or 44 Base64 characters after the prefix.
    QByteArray sealed(static_cast<qsizetype>(kNonceSize + plain.size() + kTagSize), '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    if (RAND_bytes(out, kNonceSize) != 1)
        return {};
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    int finalLength = 0;
    // The 12-byte nonce is GCM's default length, so none is set here. The tag can be fetched only
    // after the final step.
    if (!context
        || EVP_EncryptInit_ex(
               context.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key->data()), out)
            != 1
        || EVP_EncryptUpdate(context.get(), out + kNonceSize, &length,
               reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()))
            != 1
        || EVP_EncryptFinal_ex(context.get(), out + kNonceSize + length, &finalLength) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + kNonceSize + plain.size()) != 1)
        return {};
    return kPrefix + sealed.toBase64().toStdString();
}

std::u16string CSecretProtector::Unprotect(const std::string& stored) const
{
    if (stored.rfind(kPrefix, 0) != 0)
        return {};
    const auto result = QByteArray::fromBase64Encoding(
        QByteArray::fromStdString(stored.substr(sizeof kPrefix - 1)), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return {};
    const QByteArray* decoded = &result.decoded;
    // Exactly 28 bytes is allowed: nonce and tag around an empty cipher text.
    if (decoded->size() < kNonceSize + kTagSize)
        return {};
    auto key = Key(false);
    if (!key)
        return {};
    const auto* in = reinterpret_cast<const unsigned char*>(decoded->constData());
    const int cipherLength = static_cast<int>(decoded->size()) - kNonceSize - kTagSize;
    std::string plain(static_cast<size_t>(cipherLength), '\0');
    const SSecretWipe wipe { plain.data(), plain.size() };
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    int finalLength = 0;
    // The tag must be set before the final step, which checks it. Until that succeeds the
    // decrypted bytes are unverified, so no failure path returns them.
    if (!context
        || EVP_DecryptInit_ex(
               context.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key->data()), in)
            != 1
        || EVP_DecryptUpdate(context.get(), out, &length, in + kNonceSize, cipherLength) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize,
               const_cast<unsigned char*>(in + kNonceSize + cipherLength))
            != 1
        || EVP_DecryptFinal_ex(context.get(), out + length, &finalLength) != 1)
        return {};
    return Utf8ToUtf16(plain);
}

} // namespace kavro::meetings
