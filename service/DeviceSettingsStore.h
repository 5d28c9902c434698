#pragma once
// Device settings of the whole suite, kept by the service and addressed by
// name ("PortSettings\App3_PortNumber"): everything before the last
// backslash names a key below the settings root, the rest the value. The
// values live in the machine hive of the registry store, so every user session
// and client program sees the same settings and they survive a restart.

#include "platform/system/RegistryStore.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavro::service {

inline constexpr std::u16string_view kSettingsRoot = u"Software\\Varnok\\KavroDeviceService";

// Any client of the service may write settings, so the store is bounded: a
// value holds at most kMaxValueBytes and all settings together (names and
// data) at most kMaxStoreBytes; a write past either limit is refused.
class CDeviceSettingsStore {
public:
    static constexpr size_t kMaxValueBytes = 4096;
    static constexpr size_t kMaxStoreBytes = 256 * 1024;

    // The machine hive of RegistryDirectory().
    CDeviceSettingsStore();
    explicit CDeviceSettingsStore(CRegistryStore store);

    bool SetSettingString(std::u16string_view name, std::u16string_view text);
    bool SetSettingDword(std::u16string_view name, std::uint32_t value);
    bool SetSettingBinary(std::u16string_view name, std::span<const std::uint8_t> bytes);
    // capacity in characters including the NUL: a longer text fails to read.
    std::optional<std::u16string> GetSettingString(std::u16string_view name, size_t capacity);
    std::optional<std::uint32_t> GetSettingDword(std::u16string_view name);
    // capacity in bytes: a larger block fails to read.
    std::optional<std::vector<std::uint8_t>> GetSettingBinary(std::u16string_view name, size_t capacity);
    // The whole name as a key path, with everything below it.
    bool DeleteSettingKey(std::u16string_view name);
    bool DeleteSettingValue(std::u16string_view name);
    bool DeleteAllSettings();

    // The key below the root and the value name of a setting name.
    static std::pair<std::u16string, std::u16string> SplitName(std::u16string_view name);

    // Bytes the settings take now: every key's and value's name and every value's data.
    size_t StoredBytes() const;

private:
    bool SetBounded(std::u16string_view name, RegistryValue value);

    CRegistryStore m_store;
};

} // namespace kavro::service
