#pragma once
// Settings kept in memory for the meeting tests.

#include "capture/meetings/MeetingSettings.h"

#include <map>
#include <string>

namespace kavro::meetings::testing {

class CMemoryMeetingSettings : public IMeetingSettings {
public:
    void ReadInt(const std::u16string&, const std::u16string& name, int& value) override
    {
        if (auto it = ints.find(name); it != ints.end())
            value = it->second;
    }
    void ReadString(const std::u16string&, const std::u16string& name, std::u16string& value) override
    {
        if (auto it = strings.find(name); it != strings.end())
            value = it->second;
    }
    std::u16string ReadProtectedString(const std::u16string&, const std::u16string&) override { return {}; }
    void WriteInt(const std::u16string& section, const std::u16string& name, int value) override
    {
        ints[name] = value;
        written[section + u"/" + name] = value;
    }
    void WriteString(const std::u16string&, const std::u16string& name, const std::u16string& value) override
    {
        strings[name] = value;
    }
    std::map<std::u16string, int> written; // section/name
    std::map<std::u16string, int> ints;
    std::map<std::u16string, std::u16string> strings;
};

} // namespace kavro::meetings::testing
