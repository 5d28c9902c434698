/*
 * Maps each read, write or delete to one registry value under a path that KeyOf builds anew for
 * every call. SetLocation must therefore come first, and a location set between two calls applies
 * to the second.
 */
#include "calibration/RegistryProfileStore.h"

#include "platform/system/RegistryStore.h"

namespace {

// Looked up on every call, so a redirected registry folder takes effect at once.
kavro::CRegistryStore UserHive() { return kavro::CRegistryStore(kavro::RegistryRoot::CurrentUser); }

} // namespace

void CRegistryProfileStore::SetLocation(const std::u16string& registryKey, const std::u16string& profileName)
{
    std::lock_guard lock(m_lock);
    m_registryKey = registryKey;
    m_profileName = profileName;
}

// Takes the same lock as SetLocation, so a path never joins an old registry key with a new profile
// name. Key "A", profile "B" and section "C" give Software\A\B\C.
std::u16string CRegistryProfileStore::KeyOf(const std::u16string& section)
{
    std::lock_guard lock(m_lock);
    return u"Software\\" + m_registryKey + u"\\" + m_profileName + u"\\" + section;
}

bool CRegistryProfileStore::ReadString(const std::u16string& section, const std::u16string& name, std::u16string& value)
{
    // When the value cannot be read, the caller's variable keeps what it held; ReadNumber does the
    // same.
    auto text = UserHive().GetString(KeyOf(section), name);
    if (!text)
        return false;
    value = std::move(*text);
    return true;
}

bool CRegistryProfileStore::ReadNumber(const std::u16string& section, const std::u16string& name, std::uint32_t& value)
{
    auto number = UserHive().GetDword(KeyOf(section), name);
    if (!number)
        return false;
    value = *number;
    return true;
}

bool CRegistryProfileStore::WriteString(
    const std::u16string& section, const std::u16string& name, const std::u16string& value)
{
    return UserHive().SetString(KeyOf(section), name, value);
}

bool CRegistryProfileStore::WriteNumber(const std::u16string& section, const std::u16string& name, std::uint32_t value)
{
    return UserHive().SetDword(KeyOf(section), name, value);
}

bool CRegistryProfileStore::DeleteValue(const std::u16string& section, const std::u16string& name)
{
    UserHive().DeleteValue(KeyOf(section), name);
    return true;
}
