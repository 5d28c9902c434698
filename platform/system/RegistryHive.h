#pragma once
// One registry hive in memory: keys addressed by backslash paths, each with
// typed values, and the hive file's byte form. Key and value names compare
// without regard to ASCII case, as the suite's settings code expects; the case
// a name was first written with is kept for enumeration.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavro {

enum RegistryValueType : std::uint32_t {
    REG_SZ = 1,
    REG_BINARY = 3,
    REG_DWORD = 4,
};

struct RegistryValue {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data; // REG_SZ: UTF-16LE with its NUL; REG_DWORD: 4 bytes little-endian

    bool operator==(const RegistryValue&) const = default;
};

class CRegistryHive {
public:
    static constexpr size_t kMaxKeyNameLength = 255; // one path component, in UTF-16 units
    static constexpr size_t kMaxPathLength = 2048;
    static constexpr size_t kMaxValueNameLength = 16383;
    static constexpr size_t kMaxValueSize = 1 << 20;

    // A path with its empty components dropped ("\A\\B\" is "A\B"); nullopt when
    // a component or the whole path is too long. The empty path is the hive root.
    static std::optional<std::u16string> NormalizePath(std::u16string_view path);

    bool HasKey(std::u16string_view path) const;
    // Creates the key and every missing key above it.
    bool CreateKey(std::u16string_view path);
    // Deletes the key with every subkey and value; the root cannot be deleted.
    bool DeleteKey(std::u16string_view path);
    std::vector<std::u16string> SubKeyNames(std::u16string_view path) const;

    const RegistryValue* FindValue(std::u16string_view path, std::u16string_view name) const;
    // Creates the key path when missing.
    bool SetValue(std::u16string_view path, std::u16string_view name, RegistryValue value);
    bool DeleteValue(std::u16string_view path, std::u16string_view name);
    std::vector<std::u16string> ValueNames(std::u16string_view path) const;

    bool operator==(const CRegistryHive&) const = default;

    // The hive file: "KVRHIVE1", u32 record count, records, u32 CRC-32 of all
    // bytes before it. A record is u8 kind (0 key, 1 value), u16 path length and
    // the path in UTF-16LE; a value adds u16 name length, the name, u32 type,
    // u32 data length and the data. nullopt for anything malformed, truncated or
    // failing its checksum.
    static std::optional<CRegistryHive> Parse(const std::uint8_t* bytes, size_t size);
    std::vector<std::uint8_t> Serialize() const;

private:
    struct Value {
        std::u16string name;
        RegistryValue value;
        bool operator==(const Value&) const = default;
    };
    struct Key {
        std::u16string path;
        std::map<std::u16string, Value> values; // by folded name
        bool operator==(const Key&) const = default;
    };
    std::map<std::u16string, Key> m_keys; // by folded path; the root "" is implicit
};

// UTF-16 ASCII case folding used for every name comparison.
std::u16string FoldRegistryName(std::u16string_view name);

} // namespace kavro
