/*
 * Declares a store that remembers only a location, not the values: SetLocation fills in the two
 * names, and the other calls combine them with their section to reach the registry.
 */
#pragma once
// The calibration profile store on the current user's registry hive:
// Software\<registry key>\<profile name>\<section>.

#include "calibration/CalibrationProfileStore.h"

#include <mutex>

class CRegistryProfileStore : public ICalibrationProfileStore {
public:
    void SetLocation(const std::u16string& registryKey, const std::u16string& profileName) override;
    bool ReadString(const std::u16string& section, const std::u16string& name, std::u16string& value) override;
    bool ReadNumber(const std::u16string& section, const std::u16string& name, std::uint32_t& value) override;
    bool WriteString(const std::u16string& section, const std::u16string& name, const std::u16string& value) override;
    bool WriteNumber(const std::u16string& section, const std::u16string& name, std::uint32_t value) override;
    bool DeleteValue(const std::u16string& section, const std::u16string& name) override;

private:
    std::u16string KeyOf(const std::u16string& section);

    // Guards the two names below, which must change together; KeyOf copies them out under it, so
    // the registry access itself runs unlocked.
    std::mutex m_lock;
    std::u16string m_registryKey;
    std::u16string m_profileName;
};
