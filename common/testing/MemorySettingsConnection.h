#pragma once
// A device service connection whose settings live in memory: the tests' stand-in for the
// service's settings store (texts, numbers and binary values). Tests derive from it to script
// what else they need (ports, receivers).

#include "common/KavroServiceConnection.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kavro::tests {

class CMemorySettingsConnection : public CKavroServiceConnection {
public:
    bool SetStringSetting(std::u16string_view name, std::u16string_view text) override
    {
        strings[std::u16string(name)] = std::u16string(text);
        return true;
    }
    bool GetStringSetting(std::u16string_view name, char16_t* buffer, std::int32_t capacity) override
    {
        auto it = strings.find(std::u16string(name));
        if (it == strings.end() || capacity <= 0)
            return false;
        const size_t n = std::min(it->second.size(), static_cast<size_t>(capacity - 1));
        std::copy_n(it->second.data(), n, buffer);
        buffer[n] = 0;
        return true;
    }
    bool SetDwordSetting(std::u16string_view name, std::uint32_t value) override
    {
        dwords[std::u16string(name)] = value;
        return true;
    }
    bool GetDwordSetting(std::u16string_view name, std::uint32_t* value) override
    {
        auto it = dwords.find(std::u16string(name));
        if (it == dwords.end())
            return false;
        *value = it->second;
        return true;
    }

    bool SetBinarySetting(std::u16string_view name, const std::uint8_t* data, std::int32_t length) override
    {
        if (length < 0 || (!data && length > 0))
            return false;
        binaries[std::u16string(name)].assign(data, data + length);
        return true;
    }
    // As the service answers: never more than the caller's buffer holds.
    bool GetBinarySetting(std::u16string_view name, std::uint8_t* buffer, std::int32_t length) override
    {
        auto it = binaries.find(std::u16string(name));
        if (it == binaries.end())
            return false;
        if (buffer && length > 0)
            std::copy_n(it->second.data(), std::min(it->second.size(), static_cast<size_t>(length)), buffer);
        return true;
    }

    std::map<std::u16string, std::u16string> strings;
    std::map<std::u16string, std::uint32_t> dwords;
    std::map<std::u16string, std::vector<std::uint8_t>> binaries;
};

} // namespace kavro::tests
