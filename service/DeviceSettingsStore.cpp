#include "service/DeviceSettingsStore.h"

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
    if (cut == std::u16string_view::npos)
        return { key, std::u16string(name) };
    key += u'\\';
    key += name.substr(0, cut);
    return { key, std::u16string(name.substr(cut + 1)) };
}

bool CDeviceSettingsStore::SetSettingString(std::u16string_view name, std::u16string_view text)
{
    auto [key, value] = SplitName(name);
    return m_store.SetString(key, value, text);
}

bool CDeviceSettingsStore::SetSettingDword(std::u16string_view name, std::uint32_t value)
{
    auto [key, valueName] = SplitName(name);
    return m_store.SetDword(key, valueName, value);
}

bool CDeviceSettingsStore::SetSettingBinary(std::u16string_view name, std::span<const std::uint8_t> bytes)
{
    auto [key, value] = SplitName(name);
    return m_store.SetBinary(key, value, bytes);
}

std::optional<std::u16string> CDeviceSettingsStore::GetSettingString(std::u16string_view name, size_t capacity)
{
    auto [key, valueName] = SplitName(name);
    auto value = m_store.GetValue(key, valueName);
    // The stored bytes (with their NUL) must fit the caller's buffer.
    if (!value || value->type != REG_SZ || value->data.size() > 2 * capacity)
        return std::nullopt;
    auto text = DecodeRegistryString(value->data);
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
