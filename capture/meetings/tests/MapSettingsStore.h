#pragma once
// A settings store in memory for tests: "section/name" keys, protected strings kept apart.

#include "capture/meetings/ServerList.h"

#include <map>
#include <optional>
#include <string>

class CMapStore : public kavro::meetings::IServerSettingsStore {
public:
    void ReadInt(const std::u16string& section, const std::u16string& name, int& value) override
    {
        if (auto it = ints.find(section + u"/" + name); it != ints.end())
            value = it->second;
    }
    void ReadString(const std::u16string& section, const std::u16string& name, std::u16string& value) override
    {
        if (auto it = strings.find(section + u"/" + name); it != strings.end())
            value = it->second;
    }
    std::u16string ReadProtectedString(const std::u16string&, const std::u16string&) override { return {}; }
    void WriteString(const std::u16string& section, const std::u16string& name, const std::u16string& value) override
    {
        strings[section + u"/" + name] = value;
    }
    void WriteInt(const std::u16string& section, const std::u16string& name, int value) override
    {
        ints[section + u"/" + name] = value;
    }
    void WriteProtectedString(
        const std::u16string& section, const std::u16string& name, const std::u16string& secret) override
    {
        secrets[section + u"/" + name] = secret;
    }
    void DeleteSection(const std::u16string& section) override
    {
        std::erase_if(strings, [&](const auto& v) { return v.first.starts_with(section + u"/"); });
        std::erase_if(ints, [&](const auto& v) { return v.first.starts_with(section + u"/"); });
    }
    // The stored integer under "section/name", if any.
    std::optional<int> Int(const std::u16string& key) const
    {
        auto it = ints.find(key);
        return it == ints.end() ? std::nullopt : std::optional<int>(it->second);
    }

    std::map<std::u16string, std::u16string> strings;
    std::map<std::u16string, int> ints;
    std::map<std::u16string, std::u16string> secrets; // stored protected
};
