/*
 * Reads and writes settings in one hive file through a store object made by Configure. Configure
 * also tests the file once, and that result decides for the reads and writes that follow whether
 * the store is used. Each access builds its key path from the current registry key and profile
 * name, so a new profile name counts from the next call.
 */
#include "capture/app/ProfileStore.h"

#include "platform/system/RegistryStore.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

CProfileStore::CProfileStore() = default;
CProfileStore::~CProfileStore() = default;

bool CProfileStore::IsDamagedHive(const std::filesystem::path& hiveFile)
{
    // With an error code passed in, exists does not throw; a file that is plainly absent gives no
    // error and counts as undamaged, so a first run is not made read-only.
    std::error_code error;
    // A file whose presence cannot even be checked counts as damaged: hands off.
    if (!std::filesystem::exists(hiveFile, error))
        return bool(error);
    std::ifstream in(hiveFile, std::ios::binary);
    if (!in)
        return true;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return true;
    return !kavro::CRegistryHive::Parse(bytes.data(), bytes.size()).has_value();
}

void CProfileStore::Configure(
    const CString& registryKey, const CString& profileName, const std::filesystem::path& hiveFile)
{
    m_registryKey = registryKey;
    m_profileName = profileName;
    m_store = std::make_unique<kavro::CRegistryStore>(hiveFile);
    m_readOnly = IsDamagedHive(hiveFile);
    if (m_readOnly)
        std::fprintf(stderr, "settings: %s cannot be read; using defaults and leaving the file untouched\n",
            hiveFile.string().c_str());
}

std::u16string CProfileStore::SectionKey(const char16_t* section) const
{
    std::u16string key = u"Software\\";
    key += m_registryKey.str();
    key += u'\\';
    key += m_profileName.str();
    if (section) {
        key += u'\\';
        key += section;
    }
    return key;
}

int CProfileStore::ReadInt(const char16_t* section, const char16_t* name, int& value) const
{
    if (m_store && !m_readOnly && section && name) {
        // The cast restores negative numbers: WriteInt stores -1 as 0xFFFFFFFF, and this gives -1
        // again.
        if (auto stored = m_store->GetDword(SectionKey(section), name))
            value = int(*stored);
    }
    return value;
}

bool CProfileStore::WriteInt(const char16_t* section, const char16_t* name, int value)
{
    if (!m_store || m_readOnly || !section || !name)
        return false;
    return m_store->SetDword(SectionKey(section), name, std::uint32_t(value));
}

void CProfileStore::ReadString(const char16_t* section, const char16_t* name, CString& value) const
{
    if (!m_store || m_readOnly || !section || !name)
        return;
    if (auto stored = m_store->GetString(SectionKey(section), name))
        value = CString(std::move(*stored));
}

bool CProfileStore::WriteString(const char16_t* section, const char16_t* name, const char16_t* text)
{
    if (!m_store || m_readOnly || !section)
        return false;
    // The name is tested before the text: a null name deletes the section even when a text is
    // given.
    if (!name)
        return m_store->DeleteKey(SectionKey(section));
    if (!text)
        return m_store->DeleteValue(SectionKey(section), name);
    return m_store->SetString(SectionKey(section), name, text);
}
