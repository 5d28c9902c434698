#pragma once
// Secrets the person enters (meeting and proxy passwords) as the settings keep
// them: AES-256-GCM under a per-user key in a file only the user can read,
// written as Base64. A stored value that does not decode, was made with
// another key or was changed reads as empty, never as plain text.

#include <filesystem>
#include <optional>
#include <string>

namespace kavro::meetings {

class CSecretProtector {
public:
    // keyFile: empty for "secret.key" in the user's registry folder.
    explicit CSecretProtector(std::filesystem::path keyFile = {});

    // The stored form; empty when no key can be made or read.
    std::string Protect(const std::u16string& secret) const;
    // The secret of a stored form; empty when it does not unprotect.
    std::u16string Unprotect(const std::string& stored) const;

private:
    // The 32-byte key, made on first use; nullopt when the file is not the
    // user's own and private.
    std::optional<std::string> Key(bool create) const;

    std::filesystem::path m_keyFile;
};

} // namespace kavro::meetings
