#pragma once
// The program's settings in the current user's registry hive, laid out as
// Software\<registry key>\<profile name>\<section>\<value>; integers are
// REG_DWORD, texts REG_SZ.
//
// A hive file that exists but cannot be read or parsed is left exactly as it
// is: reads give the callers' defaults and writes are refused for the rest of
// the run, so a damaged settings file is never replaced by a fresh one.

#include "platform/base/String.h"

#include <filesystem>
#include <memory>

namespace kavro {
class CRegistryStore;
}

class CProfileStore {
public:
    CProfileStore();
    ~CProfileStore();

    // Until configured, reads give the defaults and writes fail.
    void Configure(const CString& registryKey, const CString& profileName, const std::filesystem::path& hiveFile);
    bool IsConfigured() const { return m_store != nullptr; }
    bool IsReadOnly() const { return m_readOnly; }

    const CString& RegistryKey() const { return m_registryKey; }
    const CString& ProfileName() const { return m_profileName; }
    // The gallery reads and writes its lists under a second profile name.
    void SetProfileName(const CString& profileName) { m_profileName = profileName; }

    // value brings the default in; a stored 32-bit number replaces it. Returns
    // the resulting value.
    int ReadInt(const char16_t* section, const char16_t* name, int& value) const;
    bool WriteInt(const char16_t* section, const char16_t* name, int value);
    // value brings the default in; a stored text replaces it.
    void ReadString(const char16_t* section, const char16_t* name, CString& value) const;
    // A null text deletes the value; a null name deletes the whole section.
    bool WriteString(const char16_t* section, const char16_t* name, const char16_t* text);

    // True when the file exists and does not hold a readable hive.
    static bool IsDamagedHive(const std::filesystem::path& hiveFile);

private:
    std::u16string SectionKey(const char16_t* section) const;
    std::unique_ptr<kavro::CRegistryStore> m_store;
    CString m_registryKey;
    CString m_profileName;
    bool m_readOnly = false;
};
