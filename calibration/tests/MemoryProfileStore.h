/*
 * Stores profile values in one public map under the joined location, section and name, so tests
 * can preset or inspect entries directly. SetLocation changes the prefix for later calls and
 * leaves values under earlier prefixes in place. Both typed writers pass through one function that
 * holds the failure countdown.
 */
#pragma once
// An in-memory profile store whose writes can be made to fail.

#include "calibration/CalibrationProfileStore.h"

#include <map>
#include <variant>

class MemoryProfileStore : public ICalibrationProfileStore {
public:
    using Value = std::variant<std::u16string, std::uint32_t>;
    std::map<std::u16string, Value> values; // "<location>\<section>\<name>"
    // With 2, two writes succeed and later ones fail, because the counter then stays at 0. Deletes
    // do not count.
    int writesBeforeFailure = -1; // -1: never fail

    void SetLocation(const std::u16string& registryKey, const std::u16string& profileName) override
    {
        m_location = registryKey + u"\\" + profileName;
    }
    bool ReadString(const std::u16string& s, const std::u16string& n, std::u16string& v) override
    {
        auto it = values.find(Path(s, n));
        // A value of the other type counts as missing: nothing is converted, and v keeps its old
        // content.
        if (it == values.end() || !std::holds_alternative<std::u16string>(it->second))
            return false;
        v = std::get<std::u16string>(it->second);
        return true;
    }
    bool ReadNumber(const std::u16string& s, const std::u16string& n, std::uint32_t& v) override
    {
        auto it = values.find(Path(s, n));
        if (it == values.end() || !std::holds_alternative<std::uint32_t>(it->second))
            return false;
        v = std::get<std::uint32_t>(it->second);
        return true;
    }
    bool WriteString(const std::u16string& s, const std::u16string& n, const std::u16string& v) override
    {
        return Write(Path(s, n), v);
    }
    bool WriteNumber(const std::u16string& s, const std::u16string& n, std::uint32_t v) override
    {
        return Write(Path(s, n), v);
    }
    bool DeleteValue(const std::u16string& s, const std::u16string& n) override
    {
        // Deleting an absent value succeeds too, as erase simply finds nothing.
        values.erase(Path(s, n));
        return true;
    }
    std::u16string Path(const std::u16string& section, const std::u16string& name) const
    {
        return m_location + u"\\" + section + u"\\" + name;
    }

private:
    bool Write(const std::u16string& path, Value v)
    {
        // A refused write leaves any earlier value at the path unchanged.
        if (writesBeforeFailure == 0)
            return false;
        if (writesBeforeFailure > 0)
            --writesBeforeFailure;
        values[path] = std::move(v);
        return true;
    }
    std::u16string m_location;
};
