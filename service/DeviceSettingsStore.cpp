/*
 * Maps setting names onto registry keys and values and passes reads, writes and deletions to the
 * registry store. The three setters encode their data and meet in SetBounded, which checks the
 * size limits and writes within one Modify call. The getters return nullopt when nothing suitable
 * is stored, and the string and binary ones also when it would not fit the caller's capacity.
 * Sizes are counted afresh from the hive, so there is no running total to keep in step.
 */
#include "service/DeviceSettingsStore.h"

#include <algorithm>

namespace kavro::service {

CDeviceSettingsStore::CDeviceSettingsStore()
    : m_store(RegistryRoot::LocalMachine)
{
}

CDeviceSettingsStore::CDeviceSettingsStore(CRegistryStore store)
    : m_store(std::move(store))
{
}

std::pair<std::u16string, std::u16string> CDeviceSettingsStore::SplitName(std::u16string_view name)
{
    std::u16string key(kSettingsRoot);
    auto cut = name.rfind(u'\\');
    // Without a backslash the value lies directly under the root. With one,
    // "PortSettings\App3_PortNumber" gives the root plus "\PortSettings" and the value
    // "App3_PortNumber".
    if (cut == std::u16string_view::npos)
        return { key, std::u16string(name) };
    key += u'\\';
    key += name.substr(0, cut);
    return { key, std::u16string(name.substr(cut + 1)) };
}

namespace {

    size_t BytesBelow(const CRegistryHive& hive, const std::u16string& key)
    {
        // Names are UTF-16, two bytes a unit. The key counts with its full path, so a subkey
        // counts its parents' names again: a path of 10 units with a value "ab" of 4 data bytes
        // makes 20 + 4 + 4 = 28.
        size_t total = 2 * key.size();
        for (const std::u16string& name : hive.ValueNames(key)) {
            total += 2 * name.size();
            if (const RegistryValue* value = hive.FindValue(key, name))
                total += value->data.size();
        }
        for (const std::u16string& sub : hive.SubKeyNames(key))
            total += BytesBelow(hive, key + u'\\' + sub);
        return total;
    }

} // namespace

size_t CDeviceSettingsStore::StoredBytes() const
{
    const CRegistryHive hive = m_store.Load();
    return hive.HasKey(kSettingsRoot) ? BytesBelow(hive, std::u16string(kSettingsRoot)) : 0;
}

bool CDeviceSettingsStore::SetBounded(std::u16string_view name, RegistryValue value)
{
    // Checked before the store is touched; exactly 4096 bytes still pass.
    if (value.data.size() > kMaxValueBytes)
        return false;
    // Plain names, not structured bindings: lambdas capture these.
    const auto split = SplitName(name);
    const std::u16string& key = split.first;
    const std::u16string& valueName = split.second;
    return m_store.Modify([&](CRegistryHive& hive) {
        // Counted on the same hive the value is then set in, so the total matches what the write
        // will change.
        size_t total = hive.HasKey(kSettingsRoot) ? BytesBelow(hive, std::u16string(kSettingsRoot)) : 0;
        // A replaced value is taken off first, or rewriting a setting would count it twice; min
        // keeps the unsigned total from wrapping below zero. With a total of 1000, an old "Mode"
        // of 4 bytes leaves 988; 100 new bytes under a 40-unit key add 88 + 100, giving 1176.
        if (const RegistryValue* old = hive.FindValue(key, valueName))
            total -= std::min(total, old->data.size() + 2 * valueName.size());
        // A new key's name counts too; an upper bound is enough here.
        total += 2 * (key.size() + valueName.size()) + value.data.size();
        // Past the limit the hive is left as it was, since SetValue is not reached.
        return total <= kMaxStoreBytes && hive.SetValue(key, valueName, std::move(value));
    });
}

bool CDeviceSettingsStore::SetSettingString(std::u16string_view name, std::u16string_view text)
{
    return SetBounded(name, RegistryValue { REG_SZ, EncodeRegistryString(text) });
}

bool CDeviceSettingsStore::SetSettingDword(std::u16string_view name, std::uint32_t value)
{
    std::vector<std::uint8_t> bytes(4);
    // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    return SetBounded(name, RegistryValue { REG_DWORD, std::move(bytes) });
}

bool CDeviceSettingsStore::SetSettingBinary(std::u16string_view name, std::span<const std::uint8_t> bytes)
{
    return SetBounded(name, RegistryValue { REG_BINARY, std::vector<std::uint8_t>(bytes.begin(), bytes.end()) });
}

std::optional<std::u16string> CDeviceSettingsStore::GetSettingString(std::u16string_view name, size_t capacity)
{
    auto [key, valueName] = SplitName(name);
    auto value = m_store.GetValue(key, valueName);
    // The stored bytes (with their NUL) must fit the caller's buffer.
    if (!value || value->type != REG_SZ || value->data.size() > 2 * capacity)
        return std::nullopt;
    auto text = DecodeRegistryString(value->data);
    // Data stored without a NUL can pass the byte check: with capacity 8, eight characters take 16
    // bytes but need nine places with the terminator.
    if (text.size() + 1 > capacity)
        return std::nullopt;
    return text;
}

std::optional<std::uint32_t> CDeviceSettingsStore::GetSettingDword(std::u16string_view name)
{
    auto [key, value] = SplitName(name);
    return m_store.GetDword(key, value);
}

std::optional<std::vector<std::uint8_t>> CDeviceSettingsStore::GetSettingBinary(
    std::u16string_view name, size_t capacity)
{
    auto [key, valueName] = SplitName(name);
    auto bytes = m_store.GetBinary(key, valueName);
    if (!bytes || bytes->size() > capacity)
        return std::nullopt;
    return bytes;
}

bool CDeviceSettingsStore::DeleteSettingKey(std::u16string_view name)
{
    std::u16string key(kSettingsRoot);
    key += u'\\';
    key += name;
    // An empty name would name the root itself: that is DeleteAllSettings, not a client's request.
    if (!CRegistryHive::NormalizePath(name).value_or(u"").size())
        return false;
    return m_store.DeleteKey(key);
}

bool CDeviceSettingsStore::DeleteSettingValue(std::u16string_view name)
{
    auto [key, value] = SplitName(name);
    return m_store.DeleteValue(key, value);
}

bool CDeviceSettingsStore::DeleteAllSettings() { return m_store.DeleteKey(kSettingsRoot); }

} // namespace kavro::service
