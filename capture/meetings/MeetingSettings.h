#pragma once
// What the session reads of the program's settings ("Board Options" and
// friends). The application implements it over its settings store; tests
// give a map.

#include <string>

namespace kavro::meetings {

class IMeetingSettings {
public:
    virtual ~IMeetingSettings() = default;
    // The value leaves `value` unchanged when it is absent.
    virtual void ReadInt(const std::u16string& section, const std::u16string& name, int& value) = 0;
    virtual void ReadString(const std::u16string& section, const std::u16string& name, std::u16string& value) = 0;
    // A stored secret, unprotected; empty when absent or unreadable.
    virtual std::u16string ReadProtectedString(const std::u16string& section, const std::u16string& name) = 0;
    // Stores a value; settings made only for reading ignore it.
    virtual void WriteInt(const std::u16string& section, const std::u16string& name, int value)
    {
        (void)section, (void)name, (void)value;
    }
    virtual void WriteString(const std::u16string& section, const std::u16string& name, const std::u16string& value)
    {
        (void)section, (void)name, (void)value;
    }
};

} // namespace kavro::meetings
