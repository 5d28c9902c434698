#pragma once
// The registry: a typed hierarchical store of settings in hive files. Two
// hives exist, the machine hive (shared settings such as the device service's)
// and the current user's hive, both in RegistryDirectory() (KAVRO_REGISTRY_DIR).
//
// Every call reads the hive file afresh, so values written by another process
// are seen at once. A change runs under an exclusive lock on "<hive>.lock":
// re-read, modify, write a temporary file in the same folder, fsync, rename it
// over the hive. Two processes writing at once therefore never lose each other's
// values, and a crash leaves either the old or the new hive, never half of one.
//
// A hive file that cannot be parsed reads as empty. The first change after that
// keeps the damaged file as "<hive>.corrupt" and starts a fresh hive with the
// change; it never writes into the damaged bytes.

#include "platform/system/RegistryHive.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavro {

enum class RegistryRoot {
    LocalMachine, // "machine.hive"
    CurrentUser, // "user.hive"
};

class CRegistryStore {
public:
    explicit CRegistryStore(RegistryRoot root);
    explicit CRegistryStore(std::filesystem::path hiveFile);

    static std::filesystem::path HiveFileOf(RegistryRoot root);
    const std::filesystem::path& HiveFile() const { return m_file; }

    // Reads: nullopt when the key or value is missing or the value has another type.
    std::optional<RegistryValue> GetValue(std::u16string_view key, std::u16string_view name) const;
    std::optional<std::u16string> GetString(std::u16string_view key, std::u16string_view name) const;
    std::optional<std::uint32_t> GetDword(std::u16string_view key, std::u16string_view name) const;
    std::optional<std::vector<std::uint8_t>> GetBinary(std::u16string_view key, std::u16string_view name) const;
    bool KeyExists(std::u16string_view key) const;
    std::vector<std::u16string> SubKeyNames(std::u16string_view key) const;
    std::vector<std::u16string> ValueNames(std::u16string_view key) const;

    // Writes create the key path when missing; false when nothing was stored.
    bool SetValue(std::u16string_view key, std::u16string_view name, RegistryValue value);
    bool SetString(std::u16string_view key, std::u16string_view name, std::u16string_view text);
    bool SetDword(std::u16string_view key, std::u16string_view name, std::uint32_t value);
    bool SetBinary(std::u16string_view key, std::u16string_view name, std::span<const std::uint8_t> bytes);
    bool CreateKey(std::u16string_view key);
    // False when the key or value did not exist.
    bool DeleteKey(std::u16string_view key);
    bool DeleteValue(std::u16string_view key, std::u16string_view name);

    // Whole-hive access for callers that read many values at once.
    CRegistryHive Load() const;
    // Runs change on the current hive under the lock and writes the result when
    // change returns true. False when change declined or the write failed.
    bool Modify(const std::function<bool(CRegistryHive&)>& change);

private:
    std::filesystem::path m_file;
};

// REG_SZ bytes of a text (UTF-16LE with its NUL), and back. A stored string
// without its NUL, or with an odd byte, is still read up to the first NUL.
std::vector<std::uint8_t> EncodeRegistryString(std::u16string_view text);
std::u16string DecodeRegistryString(const std::vector<std::uint8_t>& bytes);

} // namespace kavro
