#pragma once
// Where the registry form of a calibration lives: the current user's
// Software\<registry key>\<profile name>\<section>, with string and number
// values. The registry-backed store is the default; tests give their own.

#include <cstdint>
#include <string>

class ICalibrationProfileStore {
public:
    virtual ~ICalibrationProfileStore() = default;

    // Makes registryKey and profileName the location of the next calls.
    virtual void SetLocation(const std::u16string& registryKey, const std::u16string& profileName) = 0;
    virtual bool ReadString(const std::u16string& section, const std::u16string& name, std::u16string& value) = 0;
    virtual bool ReadNumber(const std::u16string& section, const std::u16string& name, std::uint32_t& value) = 0;
    virtual bool WriteString(const std::u16string& section, const std::u16string& name, const std::u16string& value)
        = 0;
    virtual bool WriteNumber(const std::u16string& section, const std::u16string& name, std::uint32_t value) = 0;
    // Deleting a value that does not exist is not a failure.
    virtual bool DeleteValue(const std::u16string& section, const std::u16string& name) = 0;
};

// The store the calibration managers use; nullptr restores the default.
void SetCalibrationProfileStore(ICalibrationProfileStore* store);
ICalibrationProfileStore* GetCalibrationProfileStore();
